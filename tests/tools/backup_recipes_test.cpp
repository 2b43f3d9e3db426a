// The daily backup as shipped (packaging/cron/zeb-backup and packaging/systemd/
// zeb-backup.service.in), run as written by a backup account that is not root,
// on a store that zeb-setup gave to the store's group in a folder only root may
// write: the archives land in the folder beside the store, the log is written, a
// failure says when, why and what to do, and --status tells a monitor the age.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/temp_store.h"

namespace {

namespace fs = std::filesystem;

using Result = testing_support::ToolResult;
using testing_support::RunCommand;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The value of the unit's first line KEY=...
std::string UnitSetting(const std::string& unit, const std::string& key) {
  std::istringstream lines(unit);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

// A group and an account in it, of names no other test uses, removed at the end.
class Account {
 public:
  explicit Account(const std::string& home) {
    std::string suffix = std::to_string(getpid());
    name_ = "zbk" + suffix;
    group_ = "zbkg" + suffix;
    Result group = RunCommand("groupadd " + group_);
    Result user =
        group.status == 0
            ? RunCommand("useradd -m -d " + home + " -g " + group_ + " -s /bin/sh " + name_)
            : group;
    made_ = user.status == 0;
    why_ = made_ ? "" : user.output;
  }
  ~Account() {
    RunCommand("userdel -r " + name_);
    RunCommand("groupdel " + group_);
  }
  // The command run by the account, as cron or systemd would: its own home and a
  // plain path, nothing of this process's environment.
  std::string As(const std::string& home, const std::string& command) const {
    return "runuser -u " + name_ + " -- env -i HOME=" + home + " LOGNAME=" + name_ +
           " PATH=/usr/bin:/bin ASAN_OPTIONS=verify_asan_link_order=0 " + command;
  }
  bool made() const { return made_; }
  const std::string& why() const { return why_; }
  const std::string& name() const { return name_; }
  const std::string& group() const { return group_; }

 private:
  std::string name_;
  std::string group_;
  bool made_ = false;
  std::string why_;
};

TEST(BackupRecipes, RunAsWrittenByABackupAccountThatIsNotRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: adding a backup account takes root";
  testing_support::TempStore temp;
  // A folder like /srv: root's, which the backup account may not write.
  fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
  std::string home = temp.path() + "/home";
  Account account(home);
  if (!account.made()) GTEST_SKIP() << "skipped: cannot add an account: " << account.why();
  std::string bin = ZEB_BIN_DIR;
  std::string store = temp.path() + "/store";
  std::string folder = temp.path() + "/backups";

  Result made = RunCommand(bin + "/zeb-setup --demo --group " + account.group() + " " + store);
  ASSERT_EQ(made.status, 0) << made.output;
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0) << made.output;
  EXPECT_EQ(st.st_mode & 07777, 03770u);
  EXPECT_EQ(st.st_gid, getgrnam(account.group().c_str())->gr_gid);
  // A backup run by root first, into the folder it makes itself when it is missing.
  fs::remove(folder);
  Result by_root = RunCommand(bin + "/zeb-backup " + store);
  ASSERT_EQ(by_root.status, 0) << by_root.output;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 03770u);
  struct stat store_st;
  ASSERT_EQ(stat(store.c_str(), &store_st), 0);
  EXPECT_EQ(st.st_gid, store_st.st_gid);

  // The account's archives, each readable by the store's group only.
  auto account_archives = [&] {
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      struct stat file;
      if (stat(entry.path().c_str(), &file) == 0 && file.st_uid != 0) {
        EXPECT_EQ(file.st_mode & 07777, 0640u) << entry.path();
        ++count;
      }
    }
    return count;
  };

  // cron: the line of packaging/cron/zeb-backup, its program and store put here.
  std::string cron = ReadFile(std::string(ZEB_SOURCE_DIR) + "/packaging/cron/zeb-backup");
  std::string line = cron.substr(cron.rfind("\n", cron.size() - 2) + 1);
  std::istringstream fields(line);
  std::vector<std::string> words;
  for (std::string word; fields >> word && words.size() < 6;) words.push_back(word);
  ASSERT_EQ(words.size(), 6u) << line;
  EXPECT_EQ(words[5], "zebadmin");
  std::string command = line.substr(line.find("zebadmin") + 8);
  command = Replaced(Replaced(command, "/usr/bin/", bin + "/"), "/srv/store", store);
  Result by_cron = RunCommand(account.As(home, "/bin/sh -c '" + command + "'"));
  EXPECT_EQ(by_cron.status, 0) << by_cron.output;
  std::string log = ReadFile(home + "/zeb-backup.log");
  EXPECT_NE(log.find("Backed up " + store + " to " + folder + "/store-"), std::string::npos) << log;
  EXPECT_EQ(account_archives(), 1);

  // systemd: the unit's ExecStart with its Environment, as its User.
  std::string unit =
      ReadFile(std::string(ZEB_SOURCE_DIR) + "/packaging/systemd/zeb-backup.service.in");
  EXPECT_EQ(UnitSetting(unit, "User"), "zebadmin");
  EXPECT_EQ(UnitSetting(unit, "StandardOutput"), "journal");
  std::string exec = Replaced(UnitSetting(unit, "ExecStart"), "@ZEB_BINDIR@", bin);
  std::istringstream settings(UnitSetting(unit, "Environment"));
  for (std::string setting; settings >> setting;) {
    std::string key = setting.substr(0, setting.find('='));
    std::string value = Replaced(setting.substr(setting.find('=') + 1), "/srv/store", store);
    exec = Replaced(exec, "${" + key + "}", value);
  }
  Result by_timer = RunCommand(account.As(home, exec));
  EXPECT_EQ(by_timer.status, 0) << by_timer.output;
  EXPECT_NE(by_timer.output.find("Backed up " + store), std::string::npos) << by_timer.output;
  EXPECT_EQ(account_archives(), 2);

  // A folder the account may not write: the line says when, why and what to do.
  std::string root_only = temp.path() + "/root-only";
  fs::create_directory(root_only);
  Result refused = RunCommand(account.As(home, bin + "/zeb-backup " + store + " " + root_only));
  EXPECT_EQ(refused.status, 1) << refused.output;
  std::string said = testing_support::AfterBackupDate(refused.output);
  EXPECT_EQ(said.rfind("Cannot write " + root_only + "/store-", 0), 0u) << refused.output;
  EXPECT_NE(said.find(".tar.zst: Permission denied; the folder belongs to root:root with mode "
                      "0755: as root, give it to " +
                      account.name() + " (chown "),
            std::string::npos)
      << refused.output;

  // For monitoring: the age of the newest archive the account made.
  Result status = RunCommand(account.As(home, bin + "/zeb-backup --status " + store));
  EXPECT_EQ(status.status, 0) << status.output;
  EXPECT_NE(status.output.find("Newest sound archive of store: " + folder + "/store-"),
            std::string::npos)
      << status.output;
  if (RunCommand("command -v faketime").status == 0) {
    Result late =
        RunCommand(account.As(home, "faketime -f +2d " + bin + "/zeb-backup --status " + store));
    EXPECT_EQ(late.status, 1) << late.output;
    EXPECT_NE(late.output.find("old, more than 26 h"), std::string::npos) << late.output;
  }
}

}  // namespace
