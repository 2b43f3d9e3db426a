/*
 * Supports the tests of the settings programs: it starts a program from a chain request, edits
 * single lines of the settings files in the test store, and plays a second station that competes
 * for record locks. That station runs in a child process, so its station number and its locks stay
 * apart from the test's own. The line helpers count from 1 and treat CR LF as the end of a line.
 */
#include "tests/controls/controls_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "controls/control_settings.h"
#include "data/index_access.h"
#include "data/store_format.h"
#include "services/network.h"
#include "startup/file_table.h"
#include "tests/support/screen_text.h"

namespace controls_testing {
namespace {

// A CR LF at the very end adds no empty line, while one in the middle does: "a\r\n\r\nb" gives
// "a", "" and "b". Text after the last CR LF counts as a line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace

OtherStation::OtherStation(const std::string& path, int record)
    : child_([&](const testing_support::ChildProcess::Channel& test) {
        setenv("ZEB_STATION", "2", 1);
        services::LogRecord(path, record);
        bool granted = false;
        services::LockLoggedSet(services::LockWait::kUntilGranted, &granted);
        // The "y" goes out only once the lock is held, so the test cannot run on ahead of it.
        if (!granted || !test.Say("y")) return 2;
        // Keeps the process, and with it the lock, alive until a signal comes.
        pause();
        return 0;
      }) {
  if (!child_.HeardThat('y')) ADD_FAILURE() << "the other station has no lock";
}

bool RefusedToOtherStation(const std::string& path, int record) {
  return testing_support::RunInChild([&] {
           setenv("ZEB_STATION", "2", 1);
           services::LogRecord(path, record);
           bool granted = false;
           platform::Status status =
               services::LockLoggedSet(services::LockWait::kAllOrNone, &granted);
           // Three exit codes keep a refusal (1) apart from a lock that failed with an error (2),
           // which must not pass for one.
           return status.ok() ? (granted ? 0 : 1) : 2;
         }) == 1;
}

void ControlsTest::SetUp() {
  ProgramTest::SetUp();
  Install("E$ZEB");
}

void ControlsTest::TearDown() {
  // A run that stopped inside a listing leaves the transaction index open.
  if (data::DataFiles[startup::kTransactionFile].is_open()) {
    std::string close = "K";
    data::IndexPlain(close, startup::kTransactionFile);
    data::DataFiles[startup::kTransactionFile].Close();
  }
  services::ClearLoggedSet();
  ProgramTest::TearDown();
}

ProgramRun ControlsTest::RunControls(int column, int item, const std::string& keys) {
  // Column 4, item 3 is written as " 4  3 ".
  store_.Write("TCall.1", " " + std::to_string(column) + "  " + std::to_string(item) + " \r\n");
  return RunProgram(controls::RunControlSettings, keys);
}

void ControlsTest::SetStations(int stations) {
  std::string bytes = store_.Read(data::store::kStationFile);
  std::string record = std::to_string(stations) + ",MANAGER,OWNER\r\n";
  // Padded or cut to the fixed record length, so that the records after the first keep their
  // offsets.
  record.resize(data::store::kStationRecordLength, ' ');
  store_.Write(data::store::kStationFile,
               bytes.replace(0, data::store::kStationRecordLength, record));
}

void ControlsTest::OnNetwork() {
  setenv("ZEB_STATION", "1", 1);
}

std::string ControlsTest::FileLine(const std::string& file, int n) {
  std::vector<std::string> lines = SplitLines(store_.Read(file));
  // A line past the end reads as "", the same as an empty one.
  return n >= 1 && n <= static_cast<int>(lines.size()) ? lines[static_cast<size_t>(n - 1)] : "";
}

void ControlsTest::SetFileLine(const std::string& file, int n, const std::string& value) {
  std::vector<std::string> lines = SplitLines(store_.Read(file));
  // A file that is too short is filled up with empty lines; n must be at least 1.
  if (static_cast<int>(lines.size()) < n) lines.resize(static_cast<size_t>(n));
  lines[static_cast<size_t>(n - 1)] = value;
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  store_.Write(file, text);
}

std::string NoticeText() {
  return testing_support::ScreenLines(22, 24, 1);
}

std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace controls_testing
