/*
 * Makes a group with two accounts through the system's account tools and runs work as either of
 * them in a child process. Make must succeed before GiveToGroup or RunAs is used, as both take
 * group_id_, which is 0 until the group is found. A name is recorded only after the tool that
 * makes it has succeeded, so the destructor also tidies up after a Make that stopped halfway.
 */
#include "tests/support/store_accounts.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/child_process.h"

namespace testing_support {
namespace {

bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The account tools lock the account files for their change, and refuse while
// another test's tool holds them: a few tries, a moment apart.
bool RunAccountTool(const std::string& command) {
  // A command that fails for some lasting reason is tried as often, so false comes after about
  // five seconds of waiting (50 times 100 ms).
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (Run(command)) return true;
    usleep(100 * 1000);
  }
  return false;
}

bool ToolThere(const char* tool) {
  return Run(std::string("command -v ") + tool);
}

}  // namespace

bool StoreAccounts::MakeAccount(const std::string& name, Account* account, std::string* why) {
  std::string home = "/tmp/" + name + "-home";
  if (!RunAccountTool("useradd -M -N -g " + group_ + " -d " + home + " -s /bin/sh " + name)) {
    *why = "useradd " + name + " failed";
    return false;
  }
  // Recorded before the steps below that can fail, so that the destructor removes the account even
  // when its home cannot be set up.
  for (std::string& made : made_users_) {
    if (made.empty()) {
      made = name;
      break;
    }
  }
  struct passwd* entry = getpwnam(name.c_str());
  if (entry == nullptr) {
    *why = "the new account " + name + " cannot be found";
    return false;
  }
  account->name = name;
  account->uid = entry->pw_uid;
  account->home = home;
  std::filesystem::create_directories(home);
  if (chown(home.c_str(), account->uid, group_id_) != 0 || chmod(home.c_str(), 0755) != 0) {
    *why = "cannot give " + home + " to " + name;
    return false;
  }
  return true;
}

bool StoreAccounts::Make(std::string* why) {
  if (geteuid() != 0) {
    *why = "only the superuser can make the test's accounts";
    return false;
  }
  for (const char* tool : {"useradd", "userdel", "groupadd", "groupdel"}) {
    if (!ToolThere(tool)) {
      *why = std::string(tool) + " is not installed";
      return false;
    }
  }
  // The process id keeps test processes that run at once apart: process 1234 makes the group
  // zt1234g and the accounts zt1234s and zt1234c.
  std::string stem = "zt" + std::to_string(getpid());
  group_ = stem + "g";
  if (!RunAccountTool("groupadd " + group_)) {
    *why = "groupadd " + group_ + " failed";
    return false;
  }
  made_group_ = group_;
  struct group* entry = getgrnam(group_.c_str());
  if (entry == nullptr) {
    *why = "the new group " + group_ + " cannot be found";
    return false;
  }
  group_id_ = entry->gr_gid;
  // The shared group is each account's own, as a counter account's often is.
  return MakeAccount(stem + "s", &station_, why) && MakeAccount(stem + "c", &clerk_, why);
}

StoreAccounts::~StoreAccounts() {
  for (const std::string& name : made_users_) {
    if (name.empty()) continue;
    RunAccountTool("userdel " + name);
    std::error_code ignored;
    std::filesystem::remove_all("/tmp/" + name + "-home", ignored);
  }
  // This comes after the users, because groupdel refuses a group that is still the primary group
  // of an account.
  if (!made_group_.empty()) RunAccountTool("groupdel " + made_group_);
}

void StoreAccounts::GiveToGroup(const std::string& directory) const {
  auto give = [this](const std::filesystem::path& path, bool folder) {
    struct stat st;
    bool runs = stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
    lchown(path.c_str(), static_cast<uid_t>(-1), group_id_);
    // The set-group-ID bit in 02770 makes entries created later in the folder take its group. A
    // file counts as a program when its owner could execute it before this change.
    chmod(path.c_str(), folder ? 02770 : runs ? 0770 : 0660);
  };
  give(directory, true);
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory, ignored)) {
    // chmod follows links, so giving a link would change the mode of its target, which may lie
    // outside the directory.
    if (entry.is_symlink()) continue;
    give(entry.path(), entry.is_directory());
  }
}

std::string StoreAccounts::RunAs(const Account& account,
                                 const std::function<std::string()>& work) const {
  ChildProcess child([&](const ChildProcess::Channel& test) {
    std::string said = "cannot become " + account.name;
    // The groups are set while the process is still root, since setresuid gives up the right to
    // change them. Setting the saved user id too leaves no way back to root.
    if (setgroups(1, &group_id_) == 0 && setresgid(group_id_, group_id_, group_id_) == 0 &&
        setresuid(account.uid, account.uid, account.uid) == 0) {
      said = work();
    }
    test.Say(said);
    return 0;
  });
  std::string said = child.ReadToEnd();
  if (child.Wait() != 0) return "the process of " + account.name + " did not end by itself";
  return said;
}

std::string BytesOf(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "";
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof(buffer))) > 0) bytes.append(buffer, n);
  close(fd);
  return bytes;
}

}  // namespace testing_support
