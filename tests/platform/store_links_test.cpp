// Whatever an account of the store's group puts at a store file's name (a link to
// another account's file, a link to nothing, a pipe, a folder) is refused with one
// message naming the file, nothing is written through it, and no open waits or
// goes round for ever.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/files/block_file.h"
#include "platform/files/files.h"
#include "platform/files/shared_files.h"
#include "platform/locks/locks.h"
#include "tests/support/child_process.h"
#include "tests/support/store_accounts.h"
#include "tests/support/temp_store.h"

namespace {

using testing_support::BytesOf;

// Has to stay above kPlanted, which copies it while the program starts: objects at this level are
// initialised in the order they are written.
const std::string kLinkWords = "Is a symbolic link, which is never followed";

// One thing put at a store file's name. plant makes it at name, victim is the file a link may lead
// to, and words is the end of the message every opening must then give.
struct Planted {
  const char* what;
  std::function<void(const std::string& name, const std::string& victim)> plant;
  std::string words;
};

// A link to no file matters apart from the first case, because an open that creates files would
// follow it and make the missing target. A pipe matters because a plain open for reading waits
// until somebody opens it for writing.
const Planted kPlanted[] = {
    {"a link to another file",
     [](const std::string& name, const std::string& victim) {
       ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
     },
     kLinkWords},
    {"a link to no file",
     [](const std::string& name, const std::string& victim) {
       ASSERT_EQ(symlink((victim + ".none").c_str(), name.c_str()), 0);
     },
     kLinkWords},
    {"a pipe",
     [](const std::string& name, const std::string&) { ASSERT_EQ(mkfifo(name.c_str(), 0660), 0); },
     "Not a regular file"},
};

// One way the programs reach a file by name. verb begins the expected message, so "Cannot open"
// with a planted link gives "Cannot open TCall.1: Is a symbolic link, which is never followed".
struct Opening {
  const char* what;
  const char* verb;  // of the message
  std::function<platform::Status(const std::string& name)> open;
};

const Opening kOpenings[] = {
    {"a random file, made when missing", "Cannot open",
     [](const std::string& name) {
       platform::RandomFile file;
       platform::Status status = file.Open(name, 32);
       // Writes only after a successful open, so a link followed by mistake would show up as
       // changed bytes in the victim.
       if (status.ok()) status = file.Write(1, "written");
       return status;
     }},
    {"a random file that must be there", "Cannot open",
     [](const std::string& name) {
       platform::RandomFile file;
       return file.OpenExisting(name, 32);
     }},
    {"a settings file read", "Cannot read",
     [](const std::string& name) {
       // found is not looked at: what counts is that a link to no file comes back as an error and
       // is not passed off as a file that is simply absent.
       std::string content;
       bool found = false;
       return platform::ReadFileIfThere(name, &content, &found);
     }},
    {"a settings file saved", "Cannot write",
     [](const std::string& name) { return platform::ReplaceFile(name, "saved\r\n"); }},
    {"a file read whole", "Cannot read",
     [](const std::string& name) {
       std::string content;
       return platform::ReadWholeFile(name, &content);
     }},
};

// Tries each of the three planted things against each of the five openings, fifteen rounds in all.
// Every round writes the victim anew, plants, opens, and then checks the message, the victim and
// the planted thing itself.
TEST(StoreFiles, NothingPlantedAtANameIsOpenedWrittenThroughOrWaitedFor) {
  testing_support::TempStore store;
  const std::string victim = store.path() + "/elsewhere";
  const std::string kept = "another account's file\n";
  for (const Planted& planted : kPlanted) {
    for (const Opening& opening : kOpenings) {
      SCOPED_TRACE(std::string(planted.what) + ", " + opening.what);
      store.Write("elsewhere", kept);
      planted.plant("TCall.1", victim);
      platform::Status status = opening.open("TCall.1");
      EXPECT_EQ(status.message(), std::string(opening.verb) + " TCall.1: " + planted.words);
      EXPECT_EQ(BytesOf(victim), kept);
      // The second plant links to this name, so its existence would mean that an opening created a
      // file through the link.
      EXPECT_FALSE(std::filesystem::exists(victim + ".none"));
      EXPECT_TRUE(std::filesystem::is_symlink(store.path() + "/TCall.1") ||
                  std::filesystem::is_fifo(store.path() + "/TCall.1"))
          << "what was planted stays for the administrator to see";
      // Removes the link itself and not its target. Without this the next round's symlink or
      // mkfifo would fail because the name is taken.
      std::filesystem::remove(store.path() + "/TCall.1");
    }
  }
}

TEST(StoreFiles, IndexFilesAndLockFilesRefuseALinkToo) {
  testing_support::TempStore store;
  const std::string victim = store.path() + "/elsewhere";
  store.Write("elsewhere", "kept");
  ASSERT_EQ(symlink(victim.c_str(), "ZbTran.IDX"), 0);
  platform::BlockFile file;
  EXPECT_EQ(file.Open("ZbTran.IDX").message(),
            "Cannot open " + store.path() + "/ZbTran.IDX: " + kLinkWords);
  platform::Directory directory;
  // Takes the path of a file and opens the folder around it, so this succeeds although the file's
  // own name is a link. The refusal comes only when OpenFile is asked for that name.
  ASSERT_TRUE(directory.OpenAround(store.path() + "/ZbTran.IDX").ok());
  EXPECT_EQ(directory.OpenFile("ZbTran.IDX", platform::Directory::Make::kExisting, &file).message(),
            "Cannot open " + store.path() + "/ZbTran.IDX: " + kLinkWords);
  // kEmpty is the dangerous mode here: followed through the link, it could leave the victim empty,
  // which the check of its bytes below would show.
  EXPECT_EQ(directory.OpenFile("ZbTran.IDX", platform::Directory::Make::kEmpty, &file).message(),
            "Cannot make " + store.path() + "/ZbTran.IDX: " + kLinkWords);
  EXPECT_EQ(BytesOf(victim), "kept");

  // The lock folder, and a lock file in it.
  platform::LockSet locks;
  // Starts as true so that the check at the end shows Lock itself clearing it when it fails.
  bool granted = true;
  ASSERT_EQ(symlink(victim.c_str(), ".locks"), 0);
  EXPECT_EQ(locks.Lock({{store.path(), "REC1"}}, false, &granted).message(),
            "the lock folder " + store.path() + "/.locks cannot be made: " + kLinkWords);
  // The link has to go before a real folder can take its name; only then can the lock file inside
  // be the thing that is refused.
  std::filesystem::remove(".locks");
  ASSERT_EQ(mkdir(".locks", 0770), 0);
  ASSERT_EQ(symlink(victim.c_str(), ".locks/REC1"), 0);
  EXPECT_EQ(locks.Lock({{store.path(), "REC1"}}, false, &granted).message(),
            "the lock file " + store.path() + "/.locks/REC1 cannot be opened: " + kLinkWords);
  EXPECT_FALSE(granted);
  EXPECT_EQ(BytesOf(victim), "kept");
}

// Two accounts of one group: the clerk plants, the station's account works.
class StoreAccountsTest : public ::testing::Test {
 protected:
  // Skips the test when the accounts cannot be made. The store is handed to the group here, before
  // either account works in it.
  void SetUp() override {
    std::string why;
    if (!accounts_.Make(&why)) GTEST_SKIP() << "skipped: " << why;
    accounts_.GiveToGroup(store_.path());
  }

  // Runs work as the account and returns the message of its status ("" when ok).
  std::string As(const testing_support::Account& account,
                 const std::function<platform::Status()>& work) {
    // Only the text of the status comes back, so tests compare messages and an empty one stands
    // for success.
    return accounts_.RunAs(account, [&work] { return work().message(); });
  }
  // Makes the link as the clerk, so that it belongs to another account than the one that later
  // opens it. A failed symlink returns "no link" and fails the comparison with the empty text.
  void Plant(const std::string& target, const std::string& name) {
    EXPECT_EQ(accounts_.RunAs(
                  accounts_.clerk(),
                  [&] { return symlink(target.c_str(), name.c_str()) == 0 ? "" : "no link"; }),
              "");
  }

  // Declared before accounts_ and so destroyed after it: the store's folder outlives the accounts.
  testing_support::TempStore store_;
  testing_support::StoreAccounts accounts_;
};

// The normal path of a settings save by an account that does not own the file is
// the write into the file itself; a link to another store's file is refused there.
TEST_F(StoreAccountsTest, ASettingsSaveInPlaceNeverReachesAnotherStoresFile) {
  testing_support::TempStore other;
  accounts_.GiveToGroup(other.path());
  other.Write("ZbArct.Ctl", "the other store's controls\r\n");
  // Gives the group write permission, so that the file's mode is not what keeps the station from
  // writing to it.
  chmod((other.path() + "/ZbArct.Ctl").c_str(), 0660);
  // The relative names below are meant for store_, so the working folder is set to it after the
  // second store is made.
  ASSERT_EQ(chdir(store_.path().c_str()), 0);
  store_.Write("ZbRetl.Ctl", "old\r\n");
  // Repeated because ZbRetl.Ctl was written after SetUp had handed the store over.
  accounts_.GiveToGroup(store_.path());

  // An ordinary save comes first, to show that this account can write here and that the refusal
  // further down is due to the link.
  EXPECT_EQ(As(accounts_.station(), [] { return platform::ReplaceFile("ZbRetl.Ctl", "new\r\n"); }),
            "");
  EXPECT_EQ(store_.Read("ZbRetl.Ctl"), "new\r\n") << "written in place, the file still the owner's";

  Plant(other.path() + "/ZbArct.Ctl", "ZbArct.Ctl");
  EXPECT_EQ(As(accounts_.station(), [] { return platform::ReplaceFile("ZbArct.Ctl", "mine\r\n"); }),
            "Cannot write ZbArct.Ctl: " + kLinkWords);
  EXPECT_EQ(BytesOf(other.path() + "/ZbArct.Ctl"), "the other store's controls\r\n");
  // A refused save leaves no half-made new file beside the name either.
  EXPECT_FALSE(std::filesystem::exists(store_.path() + "/ZbArct.Ctl.new"));
}

// The target belongs to the station's account, so file permissions would not stop the write; only
// the refusal of links protects it. A random file, a scratch save and a lock file are each tried
// on a link of their own.
TEST_F(StoreAccountsTest, ALinkToTheStationAccountsOwnFileIsNeverWritten) {
  const std::string bashrc = accounts_.station().home + "/.bashrc";
  EXPECT_EQ(accounts_.RunAs(accounts_.station(),
                            [&bashrc] {
                              // The stream is a temporary, so the text is flushed and the file
                              // closed at the end of this statement, before the lambda returns.
                              std::ofstream(bashrc) << "alias ls='ls -F'\n";
                              return std::string();
                            }),
            "");
  Plant(bashrc, "TCall.1");
  Plant(bashrc, "TSAC1.1");
  // The folder has to exist and belong to the group before the clerk can plant a link in it. The
  // leading 2 is the set-group-ID bit, by which files made inside take the folder's group.
  ASSERT_EQ(mkdir(".locks", 02770), 0);
  accounts_.GiveToGroup(store_.path());
  Plant(bashrc, ".locks/CZBARCT__CTL0100.lck");
  std::string said = As(accounts_.station(), [] {
    platform::RandomFile chain;
    platform::Status status = chain.Open("TCall.1", 32);
    if (!status.ok()) return status;
    return chain.Write(1, " 4  3 \r\n");
  });
  EXPECT_EQ(said, "Cannot open TCall.1: " + kLinkWords);
  said = As(accounts_.station(), [] {
    return platform::ReplaceFile("TSAC1.1", "sorted", platform::Durability::kScratch);
  });
  EXPECT_EQ(said, "Cannot write TSAC1.1: " + kLinkWords);
  said = As(accounts_.station(), [this] {
    platform::LockSet locks;
    bool granted = false;
    return locks.Lock({{store_.path(), "CZBARCT__CTL0100.lck"}}, false, &granted);
  });
  EXPECT_EQ(said, "the lock file " + store_.path() +
                      "/.locks/CZBARCT__CTL0100.lck cannot be opened: " + kLinkWords);
  // One check after all three attempts is enough, since a write by any of them would have changed
  // these bytes.
  EXPECT_EQ(BytesOf(bashrc), "alias ls='ls -F'\n");
}

}  // namespace

namespace {

// Global because a signal handler receives nothing but the signal's number. It is set only in the
// lending process.
int leased_fd = -1;

// Runs in the lender when the kernel sends SIGIO to say that another open conflicts with the
// lease; giving it up lets that open go on.
void GiveLeaseBack(int) {
  fcntl(leased_fd, F_SETLEASE, F_UNLCK);
}

}  // namespace

// A file server on this machine (the kernel's NFS server, Samba) lends a file to
// its client through a lease; a station's open waits until the lease is given
// back, rather than failing as an open that does not wait would.
TEST(StoreFiles, AFileLentOutThroughALeaseIsWaitedFor) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: only the superuser may lease a file of another";
  testing_support::TempStore store;
  store.Write("ZbCust.Mas", "record");
  // The handler is installed before the lease is taken, because an unhandled SIGIO would end the
  // process. The file is opened read-only, as a read lease requires. The wait is bounded at 2000
  // rounds of 10 ms, about 20 seconds.
  testing_support::ChildProcess lender([](const testing_support::ChildProcess::Channel& test) {
    signal(SIGIO, GiveLeaseBack);
    leased_fd = open("ZbCust.Mas", O_RDONLY);
    test.Say(fcntl(leased_fd, F_SETLEASE, F_RDLCK) == 0 ? "y" : "n");
    // Until the lease is asked back and given (a bound, should it never be).
    for (int i = 0; i < 2000 && fcntl(leased_fd, F_GETLEASE) != F_UNLCK; ++i) usleep(10 * 1000);
    return 0;
  });
  char taken = 'n';
  // Waits for the lender's byte, so that the open below comes after the lease is in place and
  // really meets it.
  ASSERT_TRUE(lender.Heard(&taken));
  if (taken != 'y') GTEST_SKIP() << "skipped: this file system lends no leases";
  platform::RandomFile file;
  // The record length 6 fits the six bytes of "record", so the file holds exactly one record.
  platform::Status opened = file.Open("ZbCust.Mas", 6);
  EXPECT_TRUE(opened.ok()) << opened.message();
  EXPECT_EQ(lender.Wait(), 0);
}
