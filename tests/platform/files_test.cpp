#include "platform/files/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/files/block_file.h"
#include "platform/files/dos_path.h"
#include "platform/locks/locks.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_store.h"

namespace {

using platform::RandomFile;
using platform::TextReader;

long long SizeOf(const RandomFile& file) {
  long long size = -1;
  EXPECT_TRUE(file.Size(&size).ok());
  return size;
}

TEST(DosPath, MatchesExistingNamesWithoutRegardToCase) {
  testing_support::TempStore store;
  store.Write("Zb1.Mas", "x");
  std::string host;
  ASSERT_TRUE(platform::ResolveDosPath("C:ZB1.MAS", &host).ok());
  // A file that is there is found under its own spelling; a name that matches nothing keeps the
  // spelling it was asked for, as new.Dat does below.
  EXPECT_EQ(host, "./Zb1.Mas");
  ASSERT_TRUE(platform::ResolveDosPath("new.Dat", &host).ok());
  EXPECT_EQ(host, "./new.Dat");
}

// The look-up that resolves a name also says what is there, a link not followed, so
// that a file is asked after once, and a read opens the name as written before it
// searches without regard to case; what is no regular file is no file.
TEST(DosPath, AFileIsThereOnlyAsARegularFileOfItsOwnWhateverTheCase) {
  testing_support::TempStore store;
  store.Write("Zb1.Mas", "12345");
  ASSERT_EQ(symlink("Zb1.Mas", "Link.Mas"), 0);
  ASSERT_EQ(symlink("none", "Dangling.Mas"), 0);
  std::filesystem::create_directory("Folder.Mas");
  struct Case {
    const char* name;
    bool exists;
    long long size;
  };
  const Case kCases[] = {
      {"Zb1.Mas", true, 5},     {"C:ZB1.MAS", true, 5},    {"zb1.mas", true, 5},
      {"Link.Mas", false, 0},   {"LINK.MAS", false, 0},    {"Dangling.Mas", false, 0},
      {"Folder.Mas", false, 0}, {"Missing.Mas", false, 0},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(platform::FileExists(c.name), c.exists) << c.name;
    EXPECT_EQ(platform::FileSize(c.name), c.size) << c.name;
    std::string content;
    platform::Status read = platform::ReadWholeFile(c.name, &content);
    EXPECT_EQ(read.ok(), c.exists) << c.name << ": " << read.message();
    EXPECT_EQ(content.size(), static_cast<size_t>(c.size)) << c.name;
  }
}

TEST(DosPath, ADriveDefaultStandsForUnsetDrivesWhileItLives) {
  testing_support::TempStore store;
  std::filesystem::create_directory("new");
  store.Write("new/Zb1.Mas", "x");
  std::string host;
  {
    // The default is given relative to the current folder but comes back as a full path. It holds
    // for every drive without a setting, here C and D, until the end of this block.
    platform::ScopedDriveDefault drive_default("new/");
    ASSERT_TRUE(platform::ResolveDosPath("C:ZB1.MAS", &host).ok());
    EXPECT_EQ(host, store.path() + "/new/Zb1.Mas");
    ASSERT_TRUE(platform::ResolveDosPath("D:x.Dat", &host).ok());
    EXPECT_EQ(host, store.path() + "/new/x.Dat");
    // A drive setting still has its way.
    setenv("ZEB_DRIVE_D", "/tmp", 1);
    ASSERT_TRUE(platform::ResolveDosPath("D:x.Dat", &host).ok());
    unsetenv("ZEB_DRIVE_D");
    EXPECT_EQ(host, "/tmp/x.Dat");
  }
  // The default has ended, so C: is the current folder again. Zb1.Mas lies only in new/, so
  // nothing matches and the name stays in capitals.
  ASSERT_TRUE(platform::ResolveDosPath("C:ZB1.MAS", &host).ok());
  EXPECT_EQ(host, "./ZB1.MAS");
}

TEST(DosPath, RefusesUnusableNames) {
  // Refused are a drive with no file name, the two dot names, anything with a slash, the empty
  // name and a drive that is not a letter.
  for (const char* bad : {"C:", "C:.", "C:..", "a/b", "C:../x", "", "1:X.DAT"}) {
    std::string host;
    EXPECT_FALSE(platform::ResolveDosPath(bad, &host).ok()) << bad;
  }
  // The length is given because a plain literal would end at the NUL and test only the name A.
  std::string with_nul("A\0B", 3);
  std::string host;
  EXPECT_FALSE(platform::ResolveDosPath(with_nul, &host).ok());
}

TEST(DosPath, DriveSettingPointingNowhereIsRefusedByName) {
  setenv("ZEB_DRIVE_D", "/nonexistent/dir", 1);
  std::string host;
  platform::Status status = platform::ResolveDosPath("D:X.DAT", &host);
  // Unset before the first check that can leave the test, so a failure does not pass the bad drive
  // on to later tests.
  unsetenv("ZEB_DRIVE_D");
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find("ZEB_DRIVE_D"), std::string::npos);
}

// A folder of the process's own behind a letter that nothing else uses, made
// afresh in TMPDIR for this account alone, and gone with what it holds at the end.
TEST(DosPath, APrivateDriveIsAFreshFolderOfItsOwnUntilItEnds) {
  testing_support::TempStore temporary;
  setenv("TMPDIR", temporary.path().c_str(), 1);
  setenv("ZEB_DRIVE_Z", temporary.path().c_str(), 1);
  std::string folder;
  char letter = 0;
  {
    platform::PrivateDrive drive;
    ASSERT_TRUE(drive.Make("CYx", &letter).ok());
    EXPECT_EQ(letter, 'W') << "Z is set, C and Y in use, X given in lower case";
    char again = 0;
    ASSERT_TRUE(drive.Make("", &again).ok());
    EXPECT_EQ(again, letter);
    ASSERT_TRUE(platform::DriveDirectory(letter, &folder).ok());
    EXPECT_EQ(folder.rfind(temporary.path() + "/zeb-station-", 0), 0u) << folder;
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(platform::DriveWritable(letter));
    ASSERT_TRUE(platform::WriteWholeFile(std::string(1, letter) + ":TSAC1.3", "sorted").ok());
    EXPECT_TRUE(std::filesystem::exists(folder + "/TSAC1.3"));
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
  std::string after;
  ASSERT_TRUE(platform::DriveDirectory(letter, &after).ok());
  EXPECT_EQ(after, ".") << "the letter stands for the current directory again";
  unsetenv("ZEB_DRIVE_Z");
  unsetenv("TMPDIR");
}

TEST(RandomFile, RecordsPastTheEndReadAsZerosAndWritesExtend) {
  testing_support::TempStore store;
  RandomFile file;
  ASSERT_TRUE(file.Open("C:ITEMS.DAT", 4).ok());
  // Records count from 1 and are 4 bytes here, so record 3 takes bytes 8 to 11 and the file
  // becomes 12 long. The two bytes given are filled up with zeros.
  ASSERT_TRUE(file.Write(3, "ab").ok());
  EXPECT_EQ(SizeOf(file), 12);
  std::string bytes;
  ASSERT_TRUE(file.Read(3, &bytes).ok());
  EXPECT_EQ(bytes, std::string("ab\0\0", 4));
  ASSERT_TRUE(file.Read(9, &bytes).ok());
  EXPECT_EQ(bytes, std::string(4, '\0'));
  // Seven bytes do not fit a record of 4. The write is refused whole, and neither it nor the read
  // of record 9 changes the size.
  EXPECT_FALSE(file.Write(1, "toolong").ok());
  EXPECT_EQ(SizeOf(file), 12);
}

// An open of what is there goes by the name as written and, where that is not there,
// by the name spelled otherwise; an open that may make the file finds it the same way
// and makes none beside it.
TEST(RandomFile, OpensFindTheFileWhateverTheCaseAndMakeNoSecondOne) {
  testing_support::TempStore store;
  store.Write("Zb1.Dat", std::string(4, 'a'));
  for (const char* name : {"Zb1.Dat", "ZB1.DAT"}) {
    RandomFile reader;
    ASSERT_TRUE(reader.OpenExisting(name, 4).ok()) << name;
    std::string bytes;
    ASSERT_TRUE(reader.Read(1, &bytes).ok());
    EXPECT_EQ(bytes, "aaaa") << name;
    RandomFile writer;
    ASSERT_TRUE(writer.Open(name, 4).ok()) << name;
    ASSERT_TRUE(writer.Read(1, &bytes).ok());
    EXPECT_EQ(bytes, "aaaa") << name;
  }
  EXPECT_FALSE(std::filesystem::exists("ZB1.DAT"));
  RandomFile missing;
  platform::Status status = missing.OpenExisting("NONE.DAT", 4);
  EXPECT_EQ(status.kind(), platform::Status::Kind::kNotFound);
  EXPECT_EQ(status.message(), "Cannot open NONE.DAT: No such file or directory");
}

TEST(RandomFile, TheSizeOfAFileNotOpenFailsAsZero) {
  RandomFile file;
  // Starts at -1 to show that Size sets the result to 0 itself when it fails.
  long long size = -1;
  platform::Status status = file.Size(&size);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.kind(), platform::Status::Kind::kFailed);
  EXPECT_EQ(size, 0);
}

TEST(TextReader, ItemsEndAtCommasAndLineEnds) {
  TextReader reader;
  // Blanks around an item are dropped and a comma inside quotes belongs to the item. The empty
  // line and the comma that opens the next one give a single empty item between them. The byte 1Ah
  // ends the text, so nothing after it is read.
  reader.Assign("  one, \"a, quoted\" ,three  \r\n4\n\r\n,x\x1aignored");
  std::vector<std::string> items;
  std::string item;
  while (reader.Next(&item)) items.push_back(item);
  EXPECT_EQ(items, (std::vector<std::string>{"one", "a, quoted", "three", "4", "", "x"}));
}

// The mask keeps the set-group bit along with the permissions. A path with nothing there gives 0.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every way the programs make a file or folder in a store gives it to the store's
// group, whatever the umask; a file that is there keeps its mode.
TEST(StoreModes, EveryCreatedFileIsTheGroupsWhateverTheUmask) {
  // A file asked for with 0666 would come out as 0644 under the first mask and 0600 under the
  // second, so 0660 cannot be had from the mode given at creation alone.
  for (mode_t mask : {mode_t{0022}, mode_t{0077}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    testing_support::TempStore store;
    store.Write("OLD.DAT", "x");
    chmod((store.path() + "/OLD.DAT").c_str(), 0644);
    mode_t previous = umask(mask);
    RandomFile created, existing;
    // EXPECT and not ASSERT until the umask is back: leaving the test here would keep the changed
    // mask for the tests that follow.
    EXPECT_TRUE(created.Open("NEW.DAT", 8).ok());
    EXPECT_TRUE(existing.Open("OLD.DAT", 8).ok());
    EXPECT_TRUE(platform::WriteWholeFile("WHOLE.TXT", "text").ok());
    bool granted = false;
    platform::LockSet locks;
    EXPECT_TRUE(locks.Lock({{store.path(), "REC1"}}, false, &granted).ok());
    locks.UnlockAll();
    umask(previous);
    EXPECT_EQ(ModeOf(store.path() + "/NEW.DAT"), 0660u);
    EXPECT_EQ(ModeOf(store.path() + "/OLD.DAT"), 0644u);
    EXPECT_EQ(ModeOf(store.path() + "/WHOLE.TXT"), 0660u);
    EXPECT_EQ(ModeOf(store.path() + "/.locks"), 0770u);
    // The lock's file stays in .locks after the lock is given up, so its mode matters to the next
    // station that locks the same name.
    EXPECT_EQ(ModeOf(store.path() + "/.locks/REC1"), 0660u);
  }
}

TEST(StoreModes, FoldersMadeInAStoreKeepItsGroupBit) {
  testing_support::TempStore store;
  // With the set-group bit, what is made in the folder gets the folder's group. A new folder
  // inherits the bit, but setting its mode to plain 0770 afterwards would take it away again.
  ASSERT_EQ(chmod(store.path().c_str(), 02770), 0);
  mode_t previous = umask(0077);
  bool granted = false;
  platform::LockSet locks;
  EXPECT_TRUE(locks.Lock({{store.path(), "REC1"}}, false, &granted).ok());
  umask(previous);
  EXPECT_EQ(ModeOf(store.path() + "/.locks"), 02770u);
}

struct stat StatOf(const std::string& path) {
  struct stat st = {};
  stat(path.c_str(), &st);
  return st;
}

TEST(ReadFileIfThere, NothingThereIsFoundMissingAnythingButAFileCannotBeRead) {
  testing_support::TempStore store;
  // Both results start out wrong on purpose: a missing file must clear the content and the flag,
  // and still count as success.
  std::string content = "x";
  bool found = true;
  ASSERT_TRUE(platform::ReadFileIfThere("SET.CTL", &content, &found).ok());
  EXPECT_FALSE(found);
  EXPECT_EQ(content, "");
  store.Write("Set.Ctl", "a\r\n");
  ASSERT_TRUE(platform::ReadFileIfThere("SET.CTL", &content, &found).ok());
  EXPECT_TRUE(found);
  EXPECT_EQ(content, "a\r\n");

  std::filesystem::create_directory(store.path() + "/DIR.CTL");
  platform::Status status = platform::ReadFileIfThere("DIR.CTL", &content, &found);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "Cannot read DIR.CTL: Is a directory");
  // Opening a pipe that nobody writes to would normally wait for a writer, so the kind of file has
  // to be known before a read is tried.
  ASSERT_EQ(mkfifo((store.path() + "/PIPE.CTL").c_str(), 0660), 0);
  status = platform::ReadFileIfThere("PIPE.CTL", &content, &found);
  EXPECT_EQ(status.message(), "Cannot read PIPE.CTL: Not a regular file") << "and does not block";
}

TEST(ReplaceFile, KeepsModeOwnerAndGroupRefusesWhatMayNotBeWrittenLeavesNoTemporaryFile) {
  testing_support::TempStore store;
  const std::string path = store.path() + "/Set.Ctl";
  const std::string temporary = path + ".new";
  ASSERT_TRUE(platform::ReplaceFile("Set.Ctl", "one\r\n").ok());
  EXPECT_EQ(store.Read("Set.Ctl"), "one\r\n");
  EXPECT_EQ(ModeOf(path), 0660u) << "a new file is the store's";

  // A temporary file left by a writer killed before its rename goes with the next.
  store.Write("Set.Ctl.new", "half");
  // 0604 is neither the mode of a new file nor one a usual umask gives, so finding it afterwards
  // shows that it was carried over.
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  bool superuser = geteuid() == 0;
  if (superuser) {
    ASSERT_EQ(chown(path.c_str(), 1234, 5678), 0);
  }
  ASSERT_TRUE(platform::ReplaceFile("SET.CTL", "two\r\n").ok());
  EXPECT_EQ(store.Read("Set.Ctl"), "two\r\n");
  EXPECT_FALSE(std::filesystem::exists(temporary));
  EXPECT_EQ(ModeOf(path), 0604u);
  if (superuser) {
    EXPECT_EQ(StatOf(path).st_uid, 1234u);
    EXPECT_EQ(StatOf(path).st_gid, 5678u);
  }

  // Marked read-only, it is not replaced, whoever writes.
  ASSERT_EQ(chmod(path.c_str(), 0440), 0);
  // Permission bits do not stop the superuser, and a rename asks only for write access to the
  // folder. The refusal therefore has to come from a look at the file's own mode.
  platform::Status status = platform::ReplaceFile("Set.Ctl", "three\r\n");
  EXPECT_EQ(status.message(), "Cannot write Set.Ctl: Permission denied");
  EXPECT_EQ(store.Read("Set.Ctl"), "two\r\n");
  EXPECT_EQ(ModeOf(path), 0440u);
  EXPECT_FALSE(std::filesystem::exists(temporary));

  std::filesystem::create_directory(store.path() + "/DIR.CTL");
  EXPECT_EQ(platform::ReplaceFile("DIR.CTL", "x").message(),
            "Cannot write DIR.CTL: Is a directory");
}

// Flushes whose first tries fail with an error, as a signal (EINTR) or the disk
// would make them fail, put under the file layers for the test's length.
class FailingFlushes : public platform::FileFaults {
 public:
  FailingFlushes(int error, int failures)
      : error_(error), failures_(failures), before_(platform::InstalledFileFaults()) {
    platform::InstallFileFaults(this);
  }
  ~FailingFlushes() override { platform::InstallFileFaults(before_); }
  FailingFlushes(const FailingFlushes&) = delete;
  FailingFlushes& operator=(const FailingFlushes&) = delete;
  int tries() const { return tries_; }

  bool Change(const platform::FileChange&, size_t*) override { return true; }
  bool Flush(const platform::FileChange&) override { return true; }
  int FlushError(const platform::FileChange& change) override {
    if (change.kind != platform::FileChange::Kind::kFlush) return 0;
    ++tries_;
    if (failures_ == 0) return 0;
    --failures_;
    return error_;
  }
  void Made(const platform::FileChange&) override {}
  platform::Status BeforeMappedRead(const std::string&, int) override {
    return platform::Status::Ok();
  }

 private:
  int error_;
  int failures_;
  int tries_ = 0;
  platform::FileFaults* before_;
};

// A settings file's content waits for the disk before it takes the old one's place:
// a signal that interrupts the wait does not end it, a failing disk ends the save
// with the old file kept.
TEST(ReplaceFile, AnInterruptedFlushIsTriedAgainAndAFailedOneKeepsTheOldFile) {
  struct Case {
    const char* what;
    int error;
    int failures;
    const char* fault;  // the save's; empty: saved
  };
  const Case cases[] = {
      {"interrupted once", EINTR, 1, ""},
      {"interrupted three times", EINTR, 3, ""},
      {"an I/O error", EIO, 1, "Cannot write Set.Ctl: Input/output error"},
  };
  testing_support::TempStore store;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store.Write("Set.Ctl", "old\r\n");
    platform::Status status;
    int tries = 0;
    {
      FailingFlushes flushes(c.error, c.failures);
      status = platform::ReplaceFile("Set.Ctl", "new\r\n");
      tries = flushes.tries();
    }
    EXPECT_EQ(status.message(), c.fault);
    EXPECT_EQ(store.Read("Set.Ctl"), status.ok() ? "new\r\n" : "old\r\n");
    EXPECT_EQ(tries, status.ok() ? c.failures + 1 : 1);
    EXPECT_FALSE(store.Exists("Set.Ctl.new"));
  }
}

TEST(ReplaceFile, AnAccountThatCannotHandOverAFileWritesItInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as another account";
  testing_support::TempStore store;
  const std::string path = store.path() + "/Set.Ctl";
  store.Write("Set.Ctl", "the old content, longer\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(chmod(store.path().c_str(), 0777), 0);
  EXPECT_EQ(testing_support::RunInChild([] {
              constexpr uid_t kNobody = 65534;
              if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return 2;
              return platform::ReplaceFile("Set.Ctl", "new\r\n").ok() ? 0 : 1;
            }),
            0);
  EXPECT_EQ(store.Read("Set.Ctl"), "new\r\n");
  EXPECT_EQ(StatOf(path).st_uid, 0u);
  EXPECT_EQ(StatOf(path).st_gid, 0u);
  EXPECT_EQ(ModeOf(path), 0666u);
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

}  // namespace

namespace {

// Records read in pieces: each piece read once and kept, so that another writer's
// later change is not seen until the pieces go; this object's own writes drop them,
// and a record past the end is still read from the file, which names it.
TEST(RandomFile, RecordsKeptInPiecesAreAsTheirPieceWasRead) {
  testing_support::TempStore store;
  RandomFile reader, writer;
  ASSERT_TRUE(writer.Open("C:PIECES.DAT", 4).ok());
  for (int record = 1; record <= 6; ++record) {
    ASSERT_TRUE(writer.Write(record, "r" + std::to_string(record)).ok());
  }
  ASSERT_TRUE(reader.Open("C:PIECES.DAT", 4).ok());
  reader.KeepPieces(4);
  std::string bytes;
  ASSERT_TRUE(reader.Read(2, &bytes).ok());
  EXPECT_EQ(bytes, std::string("r2\0\0", 4));
  ASSERT_TRUE(writer.Write(3, "new").ok());
  ASSERT_TRUE(writer.Write(5, "new").ok());
  ASSERT_TRUE(reader.Read(3, &bytes).ok());
  EXPECT_EQ(bytes, std::string("r3\0\0", 4)) << "piece 1 as it was read";
  ASSERT_TRUE(reader.Read(5, &bytes).ok());
  EXPECT_EQ(bytes, std::string("new\0", 4)) << "piece 2, read now";
  ASSERT_TRUE(reader.Write(6, "own").ok());
  ASSERT_TRUE(reader.Read(3, &bytes).ok());
  EXPECT_EQ(bytes, std::string("new\0", 4)) << "the pieces go with a write of its own";
  reader.RequireStoredRecords(true);
  EXPECT_NE(reader.Read(8, &bytes).message().find("Record 8"), std::string::npos);
  reader.KeepPieces(0);
  ASSERT_TRUE(writer.Write(1, "last").ok());
  ASSERT_TRUE(reader.Read(1, &bytes).ok());
  EXPECT_EQ(bytes, "last");
}

}  // namespace
