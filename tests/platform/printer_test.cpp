#include "platform/printer/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/files/fcntl_lock.h"
#include "platform/settings/clock.h"
#include "tests/support/child_process.h"
#include "tests/support/lost_lock.h"
#include "tests/support/small_mount.h"
#include "tests/support/temp_store.h"

namespace {

// Gives each test its own store and a clock standing at 22 December 2026, 09:05:07. Report names
// therefore carry 20261222-090507, and reports printed in one test compete for the same name.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::tm moment = {};
    moment.tm_year = 2026 - 1900;
    // Months count from 0 in std::tm, so 11 is December; years count from 1900.
    moment.tm_mon = 11;
    moment.tm_mday = 22;
    moment.tm_hour = 9;
    moment.tm_min = 5;
    moment.tm_sec = 7;
    platform::FixClock(std::mktime(&moment));
  }
  void TearDown() override {
    // The fixed clock and the environment belong to the whole process, so both are undone here or
    // they would reach the next test.
    platform::FixClock(std::nullopt);
    unsetenv("ZEB_PRINTER");
  }

  // Prints one report to the destination the setting names; the status of the
  // first step that failed, or of the close.
  platform::Status Print(const std::string& bytes, std::string* destination = nullptr) {
    platform::PrinterJob job;
    platform::Status status = job.Open("E$ACS1");
    if (status.ok()) status = job.Write(bytes);
    // Close runs even after a failed Open or Write, but its status counts only when those
    // succeeded. A command that takes all the bytes and then ends with an error can show up only
    // here.
    platform::Status closed = job.Close();
    if (destination != nullptr) *destination = job.destination();
    return status.ok() ? closed : status;
  }

  // The names of the files under print/.
  std::set<std::string> ReportFiles() {
    std::set<std::string> names;
    // directory_iterator throws on a folder that does not exist, so a store without print/ is
    // answered with an empty set.
    if (!std::filesystem::exists(store_.path() + "/print")) return names;
    for (const auto& entry : std::filesystem::directory_iterator(store_.path() + "/print")) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // An executable shell script in the store, for a printer command.
  std::string Script(const std::string& name, const std::string& body) {
    // The body may use $0, which the shell sets to the script's path; a script named busy that
    // writes to "$0.out" leaves busy.out in the store.
    store_.Write(name, "#!/bin/sh\n" + body);
    std::string path = store_.path() + "/" + name;
    chmod(path.c_str(), 0755);
    return path;
  }

  testing_support::TempStore store_;
};

// A second station printing in a child process: it opens its report, prints "A",
// says so, waits to be told to go on, prints "B" and ends its report whole, or is
// killed before it does.
class OtherStation {
 public:
  OtherStation()
      : child_([](const testing_support::ChildProcess::Channel& test) {
          platform::PrinterJob job;
          bool ok = job.Open("E$ACS1").ok() && job.Write("A").ok();
          if (!test.Say(ok ? "o" : "f") || !test.Hear()) return 2;
          return job.Write("B").ok() && job.Close().ok() ? 0 : 1;
        }) {
    EXPECT_TRUE(child_.HeardThat('o'));
  }
  void GoOn() { EXPECT_TRUE(child_.Tell()); }
  // Waits for the report's end; true when it ended whole.
  bool Finished() { return child_.Wait() == 0; }
  void Kill() { child_.Kill(); }

 private:
  testing_support::ChildProcess child_;
};

// The clock stands still, so the three reports want the same name: the first gets it bare and the
// later ones get -2 and -3. The $ of E$ACS1 becomes _ in the file name.
TEST_F(PrinterTest, EachReportGetsAFileOfItsOwnUnderPrint) {
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    std::string destination;
    ASSERT_TRUE(Print("report " + std::to_string(i) + "\f", &destination).ok());
    names.insert(destination);
  }
  EXPECT_EQ(names, (std::set<std::string>{"print/E_ACS1-20261222-090507.prn",
                                          "print/E_ACS1-20261222-090507-2.prn",
                                          "print/E_ACS1-20261222-090507-3.prn"}));
  // The loop counts from 0, so the file numbered -2 holds "report 1".
  EXPECT_EQ(store_.Read("print/E_ACS1-20261222-090507-2.prn"), "report 1\f");
  struct stat st = {};
  ASSERT_EQ(stat((store_.path() + "/print/E_ACS1-20261222-090507.prn").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u) << "readable by the store's users only";
}

TEST_F(PrinterTest, APathIsAppendedToAndACommandReceivesTheBytes) {
  setenv("ZEB_PRINTER", (store_.path() + "/lpt1").c_str(), 1);
  ASSERT_TRUE(Print("one\f").ok());
  // The first report creates lpt1 and the second must add to it, not replace it.
  ASSERT_TRUE(Print("two\f").ok());
  EXPECT_EQ(store_.Read("lpt1"), "one\ftwo\f");

  std::string command = "|dd status=none of=" + store_.path() + "/piped";
  setenv("ZEB_PRINTER", command.c_str(), 1);
  std::string bytes(200000, 'x');  // more than a pipe holds at once
  ASSERT_TRUE(Print(bytes).ok());
  EXPECT_EQ(store_.Read("piped"), bytes);
}

TEST_F(PrinterTest, DestinationsThatFailAreReportedNamingThem) {
  std::filesystem::create_directory(store_.path() + "/folder");
  struct Case {
    std::string setting;
    std::string named;  // the message names the destination
  };
  const Case cases[] = {
      {"|false", "\"false\""},
      {"|no-such-printer-program -o raw", "no-such-printer-program"},
      {"|", "ZEB_PRINTER"},
      {"/dev/full", "/dev/full"},
      {store_.path() + "/folder", "/folder"},
      {store_.path() + "/missing/lpt1", "/missing/lpt1"},
  };
  for (const Case& c : cases) {
    setenv("ZEB_PRINTER", c.setting.c_str(), 1);
    platform::Status status = Print(std::string(100000, 'x') + "\f");
    EXPECT_FALSE(status.ok()) << c.setting;
    EXPECT_NE(status.message().find(c.named), std::string::npos)
        << c.setting << ": " << status.message();
  }
}

TEST_F(PrinterTest, SettingCheckedBeforePrinting) {
  setenv("ZEB_PRINTER", "|no-such-printer-program", 1);
  EXPECT_FALSE(platform::CheckPrinterSetting().ok());
  setenv("ZEB_PRINTER", "|lp -o raw", 1);
  // Whether lp is installed differs between machines, so the expected answer is taken from the
  // file system.
  EXPECT_EQ(platform::CheckPrinterSetting().ok(), std::filesystem::exists("/usr/bin/lp"));
  setenv("ZEB_PRINTER", "/dev/null", 1);
  EXPECT_TRUE(platform::CheckPrinterSetting().ok());
}

TEST_F(PrinterTest, AReportFileSaysItIsUnfinishedUntilItIsWhole) {
  platform::PrinterJob job;
  ASSERT_TRUE(job.Open("E$ACS1").ok());
  ASSERT_TRUE(job.Write("half").ok());
  EXPECT_EQ(ReportFiles(), std::set<std::string>{"E_ACS1-20261222-090507.prn.unfinished"});
  ASSERT_TRUE(job.Write(" and the rest\f").ok());
  ASSERT_TRUE(job.Close().ok());
  EXPECT_EQ(ReportFiles(), std::set<std::string>{"E_ACS1-20261222-090507.prn"});
  EXPECT_EQ(store_.Read("print/E_ACS1-20261222-090507.prn"), "half and the rest\f");

  // A report that is abandoned leaves nothing, and takes no name from the next one.
  platform::PrinterJob failed;
  ASSERT_TRUE(failed.Open("E$ACS1").ok());
  ASSERT_TRUE(failed.Write("part").ok());
  // The abandoned report would have become -2, since the bare name is taken by the finished one.
  // Its file is removed, so the next report gets -2 and not -3.
  failed.Abandon();
  EXPECT_EQ(ReportFiles(), std::set<std::string>{"E_ACS1-20261222-090507.prn"});
  std::string next;
  ASSERT_TRUE(Print("next\f", &next).ok());
  EXPECT_EQ(next, "print/E_ACS1-20261222-090507-2.prn");
}

TEST_F(PrinterTest, AKilledStationsReportFileIsRemovedByTheNextReport) {
  {
    OtherStation killed;
    killed.Kill();
  }
  EXPECT_EQ(ReportFiles(), std::set<std::string>{"E_ACS1-20261222-090507.prn.unfinished"})
      << "the part it printed is named unfinished";

  // A report still being written is locked, and stays.
  platform::PrinterJob live;
  // Opening removes the dead station's leftover and takes the freed name, so the listing looks the
  // same as before although the file is now the live report's.
  ASSERT_TRUE(live.Open("E$ACS1").ok());
  EXPECT_EQ(ReportFiles(), std::set<std::string>{"E_ACS1-20261222-090507.prn.unfinished"});
  // The live report already claims the bare name through its .unfinished file, so this one is
  // numbered -2 even though no finished report exists yet.
  ASSERT_TRUE(Print("whole\f").ok());
  EXPECT_EQ(ReportFiles(), (std::set<std::string>{"E_ACS1-20261222-090507.prn.unfinished",
                                                  "E_ACS1-20261222-090507-2.prn"}));
  ASSERT_TRUE(live.Close().ok());
  EXPECT_EQ(ReportFiles(),
            (std::set<std::string>{"E_ACS1-20261222-090507.prn", "E_ACS1-20261222-090507-2.prn"}));
}

TEST_F(PrinterTest, TwoStationsOnOneDestinationPrintOneAfterTheOther) {
  const std::string lpt1 = store_.path() + "/lpt1";
  setenv("ZEB_PRINTER", lpt1.c_str(), 1);
  store_.Write("lpt1", "before|");
  OtherStation first;
  int waits = 0;
  platform::PrinterJob second;
  ASSERT_TRUE(second
                  .Open("E$ACS1",
                        [&] {
                          // Being called shows that the second station is waiting, and only then
                          // is the first told to finish; returning true keeps waiting. Open can
                          // succeed only after the first has printed "AB", which puts "C" behind
                          // it.
                          if (++waits == 1) first.GoOn();
                          return true;
                        })
                  .ok());
  ASSERT_TRUE(first.Finished());
  EXPECT_GE(waits, 1) << "the second station was told that it waits";
  ASSERT_TRUE(second.Write("C").ok());
  ASSERT_TRUE(second.Close().ok());
  EXPECT_EQ(store_.Read("lpt1"), "before|ABC");

  // The one that gives up prints nothing; the one that fails takes its part back.
  OtherStation holding;
  platform::PrinterJob given_up;
  // Returning false gives up the wait, and Open fails with a message that mentions the other
  // station.
  platform::Status status = given_up.Open("E$ACS1", [] { return false; });
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.message().find("another station"), std::string::npos) << status.message();
  holding.GoOn();
  ASSERT_TRUE(holding.Finished());
  platform::PrinterJob failed;
  ASSERT_TRUE(failed.Open("E$ACS1").ok());
  ASSERT_TRUE(failed.Write("half a report").ok());
  failed.Abandon();
  // The holding station added "AB" to "before|ABC"; the abandoned "half a report" was cut off
  // again without touching what stood before it.
  EXPECT_EQ(store_.Read("lpt1"), "before|ABCAB");
}

// The file server gave the destination's hold up while the report was made, and
// another station holds it now: nothing is appended, and the report is kept.
TEST_F(PrinterTest, AHoldOnTheDestinationLostMeanwhileAppendsNothing) {
  const std::string lpt1 = store_.path() + "/lpt1";
  setenv("ZEB_PRINTER", lpt1.c_str(), 1);
  store_.Write("lpt1", "before|");
  platform::PrinterJob job;
  ASSERT_TRUE(job.Open("E$ACS1").ok());
  ASSERT_TRUE(job.Write("lost").ok());
  ASSERT_TRUE(testing_support::LoseLock(lpt1, testing_support::LockLoss::kLockDropped));
  int other = open(lpt1.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_EQ(platform::SetFcntlLock(other, F_WRLCK, false, 0, 0, platform::LockKind::kOpenFile), 0);
  platform::Status status = job.Close();
  close(other);
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.message().find("the connection to the file server was lost"), std::string::npos)
      << status.message();
  EXPECT_NE(status.message().find("; the report is kept as print/"), std::string::npos)
      << status.message();
  EXPECT_EQ(store_.Read("lpt1"), "before|");
}

TEST_F(PrinterTest, WhileTheDestinationTakesTheReportTheCallerIsCalled) {
  // A printer busy for a second with the report: the program is not stuck in the
  // hand-on, and still every byte arrives.
  std::string command = Script("busy", "sleep 1\nexec cat >\"$0.out\"\n");
  setenv("ZEB_PRINTER", ("|" + command).c_str(), 1);
  const std::string bytes(300000, 'x');
  int calls = 0;
  platform::PrinterJob job;
  ASSERT_TRUE(job.Open("E$ACS1").ok());
  ASSERT_TRUE(job.Write(bytes, [&calls] { ++calls; }).ok());
  EXPECT_EQ(calls, 0) << "the report is made in a file, which takes every byte";
  ASSERT_TRUE(job.Close([&calls] { ++calls; }).ok());
  EXPECT_GE(calls, 2);
  EXPECT_LE(calls, 6) << "about four times a second";
  EXPECT_EQ(store_.Read("busy.out"), bytes);
  EXPECT_EQ(ReportFiles(), std::set<std::string>()) << "a report handed on leaves no file";
}

TEST_F(PrinterTest, AStationKilledMidReportHandsNothingOn) {
  // A slow printer command that would keep whatever it was given, and a file.
  const std::string command = Script("slow", "sleep 0.2\nexec cat >\"$0.out\"\n");
  for (const std::string& setting : {"|" + command, store_.path() + "/lpt1"}) {
    SCOPED_TRACE(setting);
    store_.Write("lpt1", "before|");
    setenv("ZEB_PRINTER", setting.c_str(), 1);
    {
      OtherStation killed;
      killed.Kill();
    }
    usleep(400000);
    EXPECT_FALSE(store_.Exists("slow.out")) << "the command was never started";
    EXPECT_EQ(store_.Read("lpt1"), "before|");
    ASSERT_TRUE(Print("whole\f").ok());
    EXPECT_EQ(ReportFiles(), std::set<std::string>()) << "the part it made is gone";
    EXPECT_EQ(store_.Read(setting[0] == '|' ? "slow.out" : "lpt1"),
              setting[0] == '|' ? "whole\f" : "before|whole\f");
    std::filesystem::remove(store_.path() + "/slow.out");
  }
}

TEST_F(PrinterTest, AFileHoldsWholeReportsOnlyAfterAKillWhileAppending) {
  // The note a station leaves while it appends its report: the file's device and
  // inode, its length before and the length with the whole report.
  const std::string lpt1 = store_.path() + "/lpt1";
  setenv("ZEB_PRINTER", lpt1.c_str(), 1);
  struct Case {
    std::string before;  // what the file holds when the station dies
    std::string kept;    // of that, what the next report finds
  };
  const Case cases[] = {
      {"whole|half a rep", "whole|"},                  // killed mid-append: the part goes
      {"whole|the next one|", "whole|the next one|"},  // killed after it: all stays
  };
  for (const Case& c : cases) {
    store_.Write("lpt1", c.before);
    struct stat st = {};
    ASSERT_EQ(stat(lpt1.c_str(), &st), 0);
    std::filesystem::create_directory(store_.path() + "/print");
    store_.Write("print/E_ACS1-20261222-090000.appending",
                 std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " 6 " +
                     std::to_string(6 + std::string("the next one|").size()) + "\n");
    ASSERT_TRUE(Print("new\f").ok());
    EXPECT_EQ(store_.Read("lpt1"), c.kept + "new\f") << c.before;
    EXPECT_EQ(ReportFiles(), std::set<std::string>()) << "the note is spent";
  }
}

TEST_F(PrinterTest, AWholeReportItsDestinationRefusesIsKeptUnderPrint) {
  std::string command = Script("refuses", "echo 'lp: printer is gone' >&2\nexit 1\n");
  setenv("ZEB_PRINTER", ("|" + command).c_str(), 1);
  platform::Status status = Print("whole\f");
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find("lp: printer is gone"), std::string::npos) << status.message();
  EXPECT_NE(status.message().find("kept as print/E_ACS1-20261222-090507.prn"), std::string::npos)
      << status.message();
  EXPECT_EQ(store_.Read("print/E_ACS1-20261222-090507.prn"), "whole\f");
}

TEST_F(PrinterTest, LinksAndOddFilesAreRefusedNamingThem) {
  const std::string outside = store_.path() + "/../outside-" + std::to_string(getpid());
  store_.Write("target", "someone's file");
  ASSERT_EQ(mkfifo((store_.path() + "/fifo").c_str(), 0660), 0);
  symlink((store_.path() + "/target").c_str(), (store_.path() + "/link").c_str());
  struct Case {
    std::string setting;
    std::string named;
  };
  const Case cases[] = {
      {store_.path() + "/link", "symbolic link"},
      {store_.path() + "/fifo", "No such device or address"},  // and no wait for a reader
  };
  for (const Case& c : cases) {
    setenv("ZEB_PRINTER", c.setting.c_str(), 1);
    platform::Status status = Print("report\f");
    EXPECT_FALSE(status.ok()) << c.setting;
    EXPECT_NE(status.message().find(c.setting), std::string::npos) << status.message();
    EXPECT_NE(status.message().find(c.named), std::string::npos) << status.message();
  }
  EXPECT_EQ(store_.Read("target"), "someone's file");

  // print/ itself a link to a folder elsewhere: nothing is made there.
  unsetenv("ZEB_PRINTER");
  std::filesystem::create_directory(outside);
  std::filesystem::remove_all(store_.path() + "/print");
  symlink(outside.c_str(), (store_.path() + "/print").c_str());
  platform::Status status = Print("report\f");
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.message().find("print"), std::string::npos) << status.message();
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  std::filesystem::remove_all(outside);
}

TEST_F(PrinterTest, ReportsOlderThanTheSettingAreRemovedByTheNextReport) {
  std::filesystem::create_directory(store_.path() + "/print");
  const std::time_t now = std::time(nullptr);
  auto Aged = [&](const std::string& name, int days) {
    store_.Write("print/" + name, "old\f");
    timespec times[2] = {{now - days * 86400 - 60, 0}, {now - days * 86400 - 60, 0}};
    utimensat(AT_FDCWD, (store_.path() + "/print/" + name).c_str(), times, 0);
  };
  Aged("E_ACS1-20261101-090000.prn", 31);
  Aged("E_ACS1-20261201-090000.prn", 29);
  Aged("notes.txt", 40);  // not a report
  ASSERT_TRUE(Print("new\f").ok());
  EXPECT_EQ(ReportFiles(), (std::set<std::string>{"E_ACS1-20261201-090000.prn",
                                                  "E_ACS1-20261222-090507.prn", "notes.txt"}));

  std::vector<platform::ReportFile> reports;
  ASSERT_TRUE(platform::ListReports(&reports).ok());
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].name, "E_ACS1-20261222-090507.prn") << "newest first";
  EXPECT_EQ(reports[1].name, "E_ACS1-20261201-090000.prn");

  setenv("ZEB_REPORT_DAYS", "5", 1);
  ASSERT_TRUE(Print("newer\f").ok());
  EXPECT_FALSE(store_.Exists("print/E_ACS1-20261201-090000.prn"));
  for (const char* bad : {"0", "x", "-3", "99999999"}) {
    setenv("ZEB_REPORT_DAYS", bad, 1);
    platform::Status status = Print("never\f");
    EXPECT_FALSE(status.ok()) << bad;
    EXPECT_NE(status.message().find("ZEB_REPORT_DAYS"), std::string::npos) << status.message();
  }
  unsetenv("ZEB_REPORT_DAYS");
}

TEST_F(PrinterTest, APrinterCommandKeepsOffTheTerminalAndSaysWhyItFailed) {
  // What the command writes would otherwise land on the station's screen: here the
  // test's own standard output and error, caught in a file while it prints.
  const std::string caught = store_.path() + "/terminal";
  struct Case {
    std::string script;
    bool printed;
    std::string message;
  };
  // A failed command is reported by its last line on standard error plus its exit status. The last
  // script exits with 4 if it can open /dev/tty, so its success shows that the command has no
  // controlling terminal.
  const Case cases[] = {
      {"echo request id is counter1-7\necho 'lp: warning' >&2\ncat >\"$0.out\"\n", true, ""},
      {"cat >/dev/null\necho 'lp: first line' >&2\necho 'lp: Error - no default destination "
       "available.' >&2\nexit 1\n",
       false, "lp: Error - no default destination available. (the command ended with status 1)"},
      {"echo 'lpr: cannot take the job' >&2\nexit 3\n", false,
       "lpr: cannot take the job (the command ended with status 3)"},
      {"if (: </dev/tty) 2>/dev/null; then echo has a terminal >&2; exit 4; fi\ncat >/dev/null\n",
       true, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::string command = Script("printer" + std::to_string(++n), c.script);
    setenv("ZEB_PRINTER", ("|" + command).c_str(), 1);
    // Text still buffered from earlier output would otherwise be flushed into the caught file
    // after the switch and look like the command's.
    fflush(nullptr);
    int saved_out = dup(STDOUT_FILENO), saved_err = dup(STDERR_FILENO);
    int terminal = open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(terminal, STDOUT_FILENO);
    dup2(terminal, STDERR_FILENO);
    platform::Status status = Print(std::string(100000, 'x') + "\f");
    // The real output is restored before any check runs, or a failure message would itself land in
    // the caught file.
    dup2(saved_out, STDOUT_FILENO);
    dup2(saved_err, STDERR_FILENO);
    for (int fd : {saved_out, saved_err, terminal}) close(fd);
    EXPECT_EQ(store_.Read("terminal"), "");
    EXPECT_EQ(status.ok(), c.printed) << status.message();
    // For the scripts that succeed the expected text is empty, which find matches in any message.
    EXPECT_NE(status.message().find(c.message), std::string::npos) << status.message();
  }
  EXPECT_EQ(store_.Read("printer1.out"), std::string(100000, 'x') + "\f");
}

}  // namespace

namespace {

// The files in a folder, by name.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

}  // namespace

// A store on read-only media has no print/ to make a report in: a report for a
// destination outside the store is made in a folder of the station's, handed on
// whole, and the folder goes with it; one the destination refuses stays there, named.
TEST_F(PrinterTest, OnAReadOnlyStoreAReportIsMadeInAFolderOfTheStations) {
  testing_support::SmallMount disk;
  std::string why;
  if (!disk.Mount(256, &why)) GTEST_SKIP() << "skipped: cannot mount a small file system: " << why;
  const std::string outside = store_.path();
  const std::string own = outside + "/tmp";
  std::filesystem::create_directory(own);
  setenv("TMPDIR", own.c_str(), 1);
  ASSERT_EQ(chdir(disk.path().c_str()), 0);
  ASSERT_TRUE(disk.MakeReadOnly(&why)) << why;
  const std::string refuses =
      Script("refuses", "cat >/dev/null\necho 'lp: printer is gone' >&2\nexit 1\n");
  struct Case {
    std::string setting;
    std::string printed;  // the file outside the store that gets the report
    std::string said;     // in the failure; empty where the report goes out
  };
  const Case cases[] = {
      {outside + "/lpt1", "lpt1", ""},
      {"|dd status=none of=" + outside + "/piped", "piped", ""},
      {"|" + refuses, "", "lp: printer is gone"},
      {"", "", "print"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    setenv("ZEB_PRINTER", c.setting.c_str(), 1);
    const std::string bytes = std::string(70000, 'x') + "\f";
    platform::Status status = Print(bytes);
    if (c.said.empty()) {
      ASSERT_TRUE(status.ok()) << status.message();
      EXPECT_EQ(store_.Read(c.printed), bytes);
      EXPECT_TRUE(std::filesystem::is_empty(own)) << "the station's folder goes with the report";
      continue;
    }
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.message().find(c.said), std::string::npos) << status.message();
    if (c.setting.empty()) continue;
    // The whole report is kept in the station's folder, which the message names.
    std::set<std::string> folders = FilesIn(own);
    ASSERT_EQ(folders.size(), 1u);
    const std::string kept = own + "/" + *folders.begin() + "/E_ACS1-20261222-090507.prn";
    EXPECT_NE(status.message().find("kept as " + kept), std::string::npos) << status.message();
    EXPECT_EQ(store_.Read("tmp/" + *folders.begin() + "/E_ACS1-20261222-090507.prn"), bytes);
    std::filesystem::remove_all(own + "/" + *folders.begin());
  }
  unsetenv("TMPDIR");
  ASSERT_EQ(chdir(store_.path().c_str()), 0);
}
