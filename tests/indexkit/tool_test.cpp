// The administrator's tool, run as the installed program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/indexkit/kit.h"
#include "tests/support/crash_files.h"
#include "tests/support/journal_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_store.h"

namespace {

// Runs zeb-index with the arguments (and standard input from a file of the store, and
// a setting when given), keeping standard output in "out" and standard error in
// "err" of the current directory; returns the exit code. With from, the tool runs in
// that directory (relative to the current one).
int Tool(const std::string& arguments, const std::string& input = "",
         const std::string& setting = "", const std::string& from = ".") {
  std::string here = std::filesystem::current_path().string();
  std::string command = "cd '" + from + "' && " + setting + " " + std::string(ZEB_BIN_DIR) +
                        "/zeb-index " + arguments + " >'" + here + "/out' 2>'" + here + "/err'";
  if (!input.empty()) command += " <'" + here + "/" + input + "'";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ZebIndexTool, CreateRunDumpAndCheck) {
  testing_support::TempStore store;
  ASSERT_EQ(Tool("create CUST.IDX 20 2"), 0);
  EXPECT_EQ(store.Read("CUST.MAP").size(), 128u);
  EXPECT_EQ(Tool("create CUST.IDX 20 2"), 1) << "an existing index is kept";
  EXPECT_NE(store.Read("err").find("already exists"), std::string::npos);

  store.Write("commands",
              "I\\1\\SMITH\\555-0101\r\nI\\1\\JONES\\555-0102\n\nG\\1\\1\\J\nN\\1\n"
              "G\\2\\1\\555-0101\nD\\9\\Y\\1\\X\\Y\nbogus\n");
  ASSERT_EQ(Tool("run CUST.IDX", "commands"), 0);
  EXPECT_EQ(store.Read("out"),
            "0\t1\t\n0\t2\t\n0\t2\tJONES\n0\t1\tSMITH\n0\t1\t555-0101\n6\t0\t\n8\t0\t\n");

  ASSERT_EQ(Tool("dump cust.idx"), 0);
  EXPECT_EQ(store.Read("out"), "1\tJONES\t2\n1\tSMITH\t1\n2\t555-0101\t1\n2\t555-0102\t2\n");
  ASSERT_EQ(Tool("check CUST.IDX"), 0);
  EXPECT_NE(store.Read("out").find("ok, 2 records"), std::string::npos);

  std::string map = store.Read("CUST.MAP");
  map[16] = 9;  // nine nodes claimed, one there
  store.Write("CUST.MAP", map);
  EXPECT_EQ(Tool("check CUST.IDX"), 1);
  EXPECT_NE(store.Read("out").find("CUST.IDX: "), std::string::npos);
  EXPECT_EQ(Tool("run CUST.IDX", "commands"), 1);
  EXPECT_EQ(Tool("dump CUST.IDX"), 1);
}

TEST(ZebIndexTool, RepairSaysWhatItKeptAndWhereTheOldFilesAre) {
  testing_support::TempStore store;
  ASSERT_EQ(Tool("create CUST.IDX 20 2"), 0);
  store.Write("commands", "I\\1\\SMITH\\1\nI\\1\\JONES\\2\nI\\1\\BROWN\\3\nD\\1\\Y\\1\\SMITH\\1\n");
  ASSERT_EQ(Tool("run CUST.IDX", "commands"), 0);
  std::string map = store.Read("CUST.MAP");
  map[128] = 2;  // record 2 freed while JONES holds it
  store.Write("CUST.MAP", map);
  ASSERT_EQ(Tool("check CUST.IDX"), 1);
  EXPECT_NE(store.Read("out").find("record number 2 is freed but still in use"), std::string::npos);

  ASSERT_EQ(Tool("repair CUST.IDX"), 0);
  EXPECT_EQ(store.Read("out"),
            "CUST.IDX: rebuilt with 2 records (4 entries) in 1 nodes, 1 levels, 1 freed record "
            "numbers\n"
            "  nothing was lost\n"
            "  the old files are kept as CUST.IDX.before-repair and CUST.MAP.before-repair\n");
  EXPECT_EQ(store.Read("CUST.MAP.before-repair"), map);
  ASSERT_EQ(Tool("check CUST.IDX"), 0);
  store.Write("commands", "I\\1\\GREEN\\4\n");
  ASSERT_EQ(Tool("run CUST.IDX", "commands"), 0);
  EXPECT_EQ(store.Read("out"), "0\t1\t\n");  // the number freed, not JONES's

  std::string sound_map = store.Read("CUST.MAP");
  store.Write("copy.map", sound_map);
  map = sound_map;
  map[0] = 0;
  store.Write("CUST.MAP", map);
  EXPECT_EQ(Tool("repair CUST.IDX"), 1);
  EXPECT_NE(store.Read("err").find("nothing was changed"), std::string::npos);
  EXPECT_NE(store.Read("err").find("Give the shape of the index: zeb-index repair CUST.IDX "
                                   "--key-length N --keys K --type A|I"),
            std::string::npos)
      << store.Read("err");
  EXPECT_EQ(Tool("repair CUST.IDX --key-length"), 2) << "options come in pairs";
  EXPECT_EQ(Tool("repair CUST.IDX --key-length 20 --colour red"), 2);
  EXPECT_EQ(Tool("repair CUST.IDX --shape-from nowhere.map"), 1);
  EXPECT_EQ(Tool("repair CUST.IDX --key-length 20 --keys 2 --type a"), 0) << store.Read("err");
  EXPECT_EQ(Tool("dump CUST.IDX"), 0);
  EXPECT_EQ(store.Read("out"), "1\tBROWN\t3\n1\tGREEN\t1\n1\tJONES\t2\n2\t2\t2\n2\t3\t3\n2\t4\t1\n")
      << store.Read("out");
  store.Write("CUST.MAP", map);
  EXPECT_EQ(Tool("repair CUST.IDX --shape-from copy.map"), 0) << store.Read("err");
  EXPECT_EQ(Tool("check CUST.IDX"), 0);
}

// A station stopped in the middle of an insert: check says what rolling back would
// do and changes nothing; recover rolls it back. The journal serves where flushes
// are off (with them on, a change goes to the redo log).
TEST(ZebIndexTool, CheckReportsALeftJournalAndRecoverRollsItBack) {
  testing_support::TempStore store;
  testing_support::ScopedEnv journal("ZEB_SYNC", "off");
  ASSERT_EQ(Tool("create CUST.IDX 20"), 0);
  int16_t status = 0;
  int16_t record = 0;
  uint16_t offset = 0;
  data::indexkit::ResetKit();
  data::indexkit::RunCommand("O\\C:CUST.IDX\\1", status, record, offset);
  ASSERT_EQ(status, 0);
  std::string index = store.Read("CUST.IDX");
  testing_support::DropChangesAfter(3, false);
  data::indexkit::RunCommand("I\\1\\SMITH", status, record, offset);
  testing_support::StopDroppingChanges();
  data::indexkit::ResetKit();
  std::string crashed = store.Read("CUST.IDX");
  ASSERT_TRUE(testing_support::LiveJournalAt("CUST.JNL"));

  EXPECT_EQ(Tool("check CUST.IDX"), 1);
  EXPECT_NE(
      store.Read("out").find("CUST.JNL; zeb-index recover (or repair) would roll it back: put "
                             "back node 1 of the index file"),
      std::string::npos)
      << store.Read("out");
  EXPECT_EQ(store.Read("CUST.IDX"), crashed);
  EXPECT_TRUE(testing_support::LiveJournalAt("CUST.JNL"));
  EXPECT_EQ(Tool("dump CUST.IDX"), 1);
  EXPECT_TRUE(testing_support::LiveJournalAt("CUST.JNL"));

  ASSERT_EQ(Tool("recover CUST.IDX"), 0) << store.Read("err");
  EXPECT_NE(store.Read("out").find("CUST.IDX: rolled back the journal "), std::string::npos);
  EXPECT_EQ(store.Read("CUST.IDX"), index);
  EXPECT_EQ(Tool("check CUST.IDX"), 0);
  ASSERT_EQ(Tool("recover CUST.IDX"), 0);
  EXPECT_EQ(store.Read("out"), "CUST.IDX: no journal left to roll back\n");

  // The journal of a command that ended stays beside the index, spent: no journal.
  store.Write("commands", "I\\1\\JONES\n");
  ASSERT_EQ(Tool("run CUST.IDX", "commands"), 0);
  ASSERT_TRUE(store.Exists("CUST.JNL"));
  ASSERT_FALSE(testing_support::LiveJournalAt("CUST.JNL"));
  std::string spent = store.Read("CUST.JNL");
  EXPECT_EQ(Tool("check CUST.IDX"), 0);
  EXPECT_EQ(store.Read("out").find("JNL"), std::string::npos) << store.Read("out");
  ASSERT_EQ(Tool("recover CUST.IDX"), 0);
  EXPECT_EQ(store.Read("out"), "CUST.IDX: no journal left to roll back\n");
  EXPECT_EQ(store.Read("CUST.JNL"), spent);
}

// What check and recover say of a journal left live in each other state: over all
// its command wrote (the command ended; the change stays), damaged (set aside), and
// of a form a later build writes (left alone, the index refused).
TEST(ZebIndexTool, CheckAndRecoverSayWhatBecomesOfEachLiveJournal) {
  testing_support::TempStore store;
  testing_support::ScopedEnv journal("ZEB_SYNC", "off");
  ASSERT_EQ(Tool("create CUST.IDX 20"), 0);
  store.Write("commands", "I\\1\\SMITH\nI\\1\\JONES\n");
  ASSERT_EQ(Tool("run CUST.IDX", "commands"), 0);
  const std::string index = store.Read("CUST.IDX");
  const std::string spent = store.Read("CUST.JNL");
  ASSERT_EQ(spent.substr(0, 8), testing_support::SpentJournalStart());
  std::string live = "ZEBJNL03" + spent.substr(8);
  std::string damaged = live;
  damaged[200] ^= 1;
  std::string later = "ZEBJNL04" + spent.substr(8);
  struct Trial {
    const char* what;
    std::string journal;
    int check_exit;
    const char* check_says;
    int recover_exit;
    const char* recover_says;
    bool left;  // the journal file stays as it was
  };
  const Trial trials[] = {
      {"over all its command wrote", live, 0,
       "CUST.JNL belongs to a command that ended (the index holds all it wrote); the next "
       "command marks it spent and keeps the change",
       0,
       "CUST.JNL belongs to a command that ended (the index holds all it wrote): marked spent, "
       "the change kept",
       false},
      {"damaged", damaged, 0,
       "CUST.JNL is damaged (its length or its checksum does not hold: it was cut short or "
       "changed after it was written); the next command sets it aside",
       0,
       "CUST.JNL is damaged (its length or its checksum does not hold: it was cut short or "
       "changed after it was written); it is kept as ",
       false},
      {"of a later form", later, 1, "CUST.JNL is of the form ZEBJNL04, which only a later version",
       1, "CUST.JNL is of the form ZEBJNL04, which only a later version", true},
  };
  for (const Trial& trial : trials) {
    SCOPED_TRACE(trial.what);
    std::remove("CUST.JNL.set-aside");
    store.Write("CUST.JNL", trial.journal);
    EXPECT_EQ(Tool("check CUST.IDX"), trial.check_exit) << store.Read("out");
    EXPECT_NE(store.Read("out").find(trial.check_says), std::string::npos) << store.Read("out");
    EXPECT_EQ(store.Read("CUST.JNL"), trial.journal) << "the check writes nothing";
    EXPECT_EQ(Tool("recover CUST.IDX"), trial.recover_exit);
    std::string said = store.Read("out") + store.Read("err");
    EXPECT_NE(said.find(trial.recover_says), std::string::npos) << said;
    EXPECT_EQ(store.Read("CUST.IDX"), index) << "the index as the command left it";
    if (trial.left) {
      EXPECT_EQ(store.Read("CUST.JNL"), trial.journal);
    } else {
      EXPECT_FALSE(testing_support::LiveJournalAt("CUST.JNL"));
      EXPECT_EQ(Tool("check CUST.IDX"), 0);
      EXPECT_EQ(store.Read("out"),
                "CUST.IDX: ok, 2 records, 1 nodes in 1 levels, 0 free nodes, "
                "0 freed record numbers\n");
    }
  }
}

// A store no one here may write (a read-only medium, another owner's files): the
// check and the listing read it, searches run, changes are refused with the reason.
// As root, the tool runs as another user, since root may write any file.
TEST(ZebIndexTool, ReadsAStoreItCannotWrite) {
  testing_support::TempStore store;
  ASSERT_EQ(Tool("create CUST.IDX 20"), 0);
  store.Write("commands", "I\\1\\SMITH\nI\\1\\JONES\n");
  ASSERT_EQ(Tool("run CUST.IDX", "commands"), 0);
  store.Write("commands", "G\\1\\1\\J\nI\\1\\BROWN\nN\\1\n");
  std::string other = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
  std::filesystem::permissions(store.path(), std::filesystem::perms(0555));
  for (const char* name : {"CUST.IDX", "CUST.MAP", "CUST.RDO", "commands"}) {
    std::filesystem::permissions(name, std::filesystem::perms(0444));
  }
  EXPECT_EQ(Tool("check CUST.IDX", "", other), 0) << store.Read("out");
  EXPECT_NE(store.Read("out").find("ok, 2 records"), std::string::npos);
  EXPECT_EQ(Tool("dump CUST.IDX", "", other), 0) << store.Read("err");
  EXPECT_EQ(store.Read("out"), "1\tJONES\t2\n1\tSMITH\t1\n");
  EXPECT_EQ(Tool("run CUST.IDX", "commands", other), 0) << store.Read("err");
  EXPECT_EQ(store.Read("out"), "0\t2\tJONES\n25\t0\t\n0\t1\tSMITH\n");
  std::filesystem::permissions(store.path(), std::filesystem::perms(0755));
}

TEST(ZebIndexTool, BadSyncSettingIsNamed) {
  testing_support::TempStore store;
  ASSERT_EQ(Tool("create CUST.IDX 20"), 0);
  EXPECT_EQ(Tool("check CUST.IDX", "", "ZEB_SYNC=sometimes"), 1);
  EXPECT_EQ(store.Read("out"), "CUST.IDX: Setting ZEB_SYNC=sometimes is neither on nor off\n");
  EXPECT_EQ(Tool("check CUST.IDX", "", "ZEB_SYNC=off"), 0);
}

// The administrator names the index by an ordinary path from anywhere; the map file
// is found beside it as the stations find it, whatever the spelling of its name, and
// the tool's drive settings do not matter.
TEST(ZebIndexTool, TakesRelativeAndAbsolutePathsForEverySubcommand) {
  testing_support::TempStore store;
  std::filesystem::create_directory("store");
  std::filesystem::create_directory("work");
  const std::string absolute = store.path() + "/store/ZbCust.IDX";
  const std::string elsewhere = "ZEB_DRIVE_C=/nonexistent";
  ASSERT_EQ(Tool("create ../store/ZbCust.IDX 20 2", "", elsewhere, "work"), 0) << store.Read("err");
  ASSERT_TRUE(store.Exists("store/ZbCust.MAP"));
  std::filesystem::rename("store/ZbCust.MAP", "store/ZBCUST.MAP");

  store.Write("commands", "I\\1\\SMITH\\1\nI\\1\\JONES\\2\n");
  ASSERT_EQ(Tool("run ../store/ZbCust.IDX", "commands", elsewhere, "work"), 0) << store.Read("err");
  EXPECT_EQ(store.Read("out"), "0\t1\t\n0\t2\t\n");
  ASSERT_EQ(Tool("dump store/zbcust.idx"), 0) << store.Read("err");
  EXPECT_EQ(store.Read("out"), "1\tJONES\t2\n1\tSMITH\t1\n2\t1\t1\n2\t2\t2\n");
  ASSERT_EQ(Tool("check " + absolute, "", elsewhere, "/"), 0) << store.Read("out");
  EXPECT_EQ(store.Read("out").substr(0, absolute.size() + 10), absolute + ": ok, 2 re");
  ASSERT_EQ(Tool("repair " + absolute, "", "", "work"), 0) << store.Read("err");
  EXPECT_TRUE(store.Exists("store/ZbCust.IDX.before-repair"));
  EXPECT_TRUE(store.Exists("store/ZBCUST.MAP.before-repair"));
  EXPECT_EQ(Tool("create ./store/zbcust.idx 20 2"), 1) << "the same index, by another spelling";
  EXPECT_NE(store.Read("err").find("already exists"), std::string::npos);
}

TEST(ZebIndexTool, PathsThatNameNoUsableFileAreRefused) {
  testing_support::TempStore store;
  store.Write("plain", "a file");
  struct Case {
    const char* arguments;
    const char* message;
  };
  const Case cases[] = {
      {"check ./", "\"./\" does not end in a usable file name\n"},
      {"check ..", "\"..\" does not end in a usable file name\n"},
      {"create ' X.IDX' 20", "\" X.IDX\" does not end in a usable file name\n"},
      {"create nowhere/X.IDX 20",
       "Cannot find the directory nowhere of nowhere/X.IDX: No such file or directory\n"},
      {"run plain/X.IDX", "Cannot use plain/X.IDX: plain is not a directory\n"},
      {"check X.IDX", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(Tool(c.arguments), 1);
    if (c.message != nullptr) {
      EXPECT_EQ(store.Read("err"), c.message);
    }
  }
  EXPECT_NE(store.Read("out").find("X.IDX: Cannot open"), std::string::npos) << store.Read("out");
  EXPECT_FALSE(store.Exists("X.IDX"));
  EXPECT_FALSE(store.Exists(" X.IDX"));
}

TEST(ZebIndexTool, RefusesBadArguments) {
  testing_support::TempStore store;
  for (const char* arguments : {"", "check", "create X.IDX", "create X.IDX twenty",
                                "create X.IDX 20 1 AB", "frobnicate X.IDX"}) {
    EXPECT_EQ(Tool(arguments), 2) << arguments;
  }
  EXPECT_EQ(Tool("create X.IDX 121"), 1);
  EXPECT_EQ(Tool("create X.IDX 4 1 I"), 1);
  EXPECT_FALSE(store.Exists("X.IDX"));
  EXPECT_EQ(Tool("create X.IDX 2 1 i"), 0);
}

}  // namespace
