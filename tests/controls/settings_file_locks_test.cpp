// The two settings files of E$CTL2 under the stations' locks, one table for both:
// the A/R control form and the retail station controls are refused while another
// station edits their file, hold it for as long as they are open, and show a write
// that fails, keeping the lock until it has been seen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "services/network.h"
#include "tests/controls/controls_fixture.h"
#include "tests/support/lost_lock.h"
#include "tests/support/screen_text.h"

namespace controls_testing {
namespace {

using testing_support::AttrAt;
using testing_support::ScreenAt;
using testing_support::ScreenRow;

struct SettingsFile {
  const char* what;
  int column, item;        // the menu's chain request for it
  const char* dos_path;    // the file its lock stands for
  const char* file;        // the file in the store
  const char* locked_row;  // row 25 while another station holds it
  // Keys after which the file is open, and held: the first opens it.
  std::vector<std::string> open_keys;
  const char* open_status;      // the status line once open (null: not looked at)
  std::string change_and_save;  // keys that change a value and save it
  size_t not_saved_at;          // where row 22 shows that the write failed
};

// Made when first asked for: the keys are built from the fixture's key texts.
const std::vector<SettingsFile>& Files() {
  static const std::vector<SettingsFile> files = {
      {"A/R control",
       4,
       3,
       "C:ZbArct.Ctl",
       kArControlFile,
       "  * A/R Control File Locked * ...Press <Esc>   _",
       {""},
       "Edit Any Settings, then press <Esc>",
       Times(7, kDown) + "3" + kEsc,
       19},
      {"retail controls",
       2,
       3,
       "C:ZbRetl.Ctl",
       kRetailControlFile,
       "  * Retail Control File Locked * ...Press <Esc>   _",
       {"", "B", "B3" + kEsc, "B3" + kEsc + kEsc + "C"},
       nullptr,
       "B1N" + kEsc,
       19},
  };
  return files;
}

class SettingsFileLocksTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    OnNetwork();
    SetStations(3);
  }
};

TEST_F(SettingsFileLocksTest, RefusedWhileAnotherStationEditsItAndHeldWhileOpen) {
  for (const SettingsFile& f : Files()) {
    SCOPED_TRACE(f.what);
    std::string before = store_.Read(f.file);
    {
      OtherStation other(f.dos_path, 1);
      ASSERT_TRUE(RunControls(f.column, f.item, "").waiting);
      EXPECT_EQ(ScreenRow(25), f.locked_row);
      EXPECT_EQ(AttrAt(25, 3), 0x70);
      EXPECT_TRUE(RunControls(f.column, f.item, kEsc).Started("E$ZEB"));
      EXPECT_EQ(store_.Read(f.file), before);
    }
    // The other station has gone: it opens, and holds the file while it is open.
    for (const std::string& keys : f.open_keys) {
      ASSERT_TRUE(RunControls(f.column, f.item, keys).waiting) << keys;
      if (keys.empty() && f.open_status != nullptr) {
        EXPECT_TRUE(StatusIs(f.open_status));
      }
      EXPECT_TRUE(RefusedToOtherStation(f.dos_path, 1)) << keys;
    }
    EXPECT_TRUE(RunControls(f.column, f.item, kEsc).Started("E$ZEB"));
    EXPECT_FALSE(RefusedToOtherStation(f.dos_path, 1));
  }
}

TEST_F(SettingsFileLocksTest, AWriteThatFailsIsShownNamingTheFileAndKeepsTheLockTillSeen) {
  for (const SettingsFile& f : Files()) {
    SCOPED_TRACE(f.what);
    std::string before = store_.Read(f.file);
    // Made read-only by the administrator: the file is not replaced.
    std::string path = store_.path() + "/" + f.file;
    ASSERT_EQ(chmod(path.c_str(), 0440), 0);
    ASSERT_TRUE(RunControls(f.column, f.item, f.change_and_save).waiting);
    EXPECT_EQ(
        ScreenAt(22, 1, 80).find(std::string(" * Cannot Write ") + f.file + " - Not Saved * "),
        f.not_saved_at);
    EXPECT_EQ(ScreenAt(25, 1, 13), "Press  <Esc> ");
    EXPECT_TRUE(RefusedToOtherStation(f.dos_path, 1)) << "still locked until seen";
    EXPECT_EQ(store_.Read(f.file), before);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0440u);
  }
}

// Seen, the A/R control form goes back to the menu and lets the file go, unchanged.
TEST_F(SettingsFileLocksTest, AFailedWriteOnceSeenLetsTheFileGo) {
  const SettingsFile& ar = Files()[0];
  std::string before = store_.Read(ar.file);
  std::string path = store_.path() + "/" + ar.file;
  ASSERT_EQ(chmod(path.c_str(), 0440), 0);
  EXPECT_TRUE(RunControls(ar.column, ar.item, ar.change_and_save + kEsc).Started("E$ZEB"));
  EXPECT_FALSE(RefusedToOtherStation(ar.dos_path, 1));
  EXPECT_EQ(store_.Read(ar.file), before);
}

// The file server restarted while the form was open: the station's lock went with
// the connection, another station took it and saved. The save is refused, saying
// so and what to do; the other station's change stands and keeps its lock.
TEST_F(SettingsFileLocksTest, ALockLostWithTheFileServerRefusesTheSaveAndKeepsTheOtherChange) {
  const testing_support::LockLoss losses[] = {testing_support::LockLoss::kDescriptorFails,
                                              testing_support::LockLoss::kLockDropped};
  for (const SettingsFile& f : Files()) {
    for (testing_support::LockLoss loss : losses) {
      SCOPED_TRACE(std::string(f.what) + (loss == testing_support::LockLoss::kLockDropped
                                              ? ", taken by another station"
                                              : ", descriptor failing"));
      platform::LockName lock = services::RecordLock(f.dos_path, 1);
      std::string lock_path = lock.directory + "/.locks/" + lock.name;
      std::string theirs = store_.Read(f.file) + "FROM STATION 2\r\n";
      std::unique_ptr<OtherStation> other;
      // Lost at the first screen shown once the lock is held.
      present_hook_ = [&](const platform::VideoBuffer&) {
        if (other != nullptr || testing_support::DescriptorOf(lock_path) < 0) return;
        testing_support::LoseLock(lock_path, loss);
        other = std::make_unique<OtherStation>(f.dos_path, 1);
        store_.Write(f.file, theirs);
      };
      ASSERT_TRUE(RunControls(f.column, f.item, f.change_and_save).waiting);
      present_hook_ = nullptr;
      ASSERT_NE(other, nullptr);
      EXPECT_EQ(
          ScreenAt(22, 1, 80).find(std::string(" * Cannot Write ") + f.file + " - Not Saved * "),
          f.not_saved_at);
      std::string said = "The connection to the file server was lost, and with it the lock on " +
                         std::string(f.file) +
                         ". Leave this screen and open it again to see what another station saved.";
      EXPECT_NE(NoticeText().find(said), std::string::npos) << NoticeText();
      EXPECT_EQ(store_.Read(f.file), theirs);
      EXPECT_TRUE(RefusedToOtherStation(f.dos_path, 1)) << "the other station keeps its lock";
      other.reset();
      services::ClearLoggedSet();
    }
  }
}

}  // namespace
}  // namespace controls_testing
