// The control settings editor's fixture: the shared program fixture (tests/support)
// with the menu installed to return to, a run of E$CTL2 for a chain request, and a
// second station in a process of its own that holds a lock while a test runs.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/program_fixture.h"

namespace controls_testing {

using testing_support::kDown;
using testing_support::kPgDn;
using testing_support::kPgUp;
using testing_support::kUp;
using testing_support::ProgramRun;
using testing_support::Times;

inline const std::string kEsc = "\x1b";
constexpr char kArControlFile[] = "ZbArct.Ctl";
constexpr char kRetailControlFile[] = "ZbRetl.Ctl";

// Another station holding a logical record of a file, in a child process, until
// the object goes (the child is stopped by its process id).
class OtherStation {
 public:
  OtherStation(const std::string& path, int record);

 private:
  testing_support::ChildProcess child_;
};

// True when another station would be refused the record now (tried from a child
// process without waiting).
bool RefusedToOtherStation(const std::string& path, int record);

class ControlsTest : public testing_support::ProgramTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // E$CTL2 from start-up, with the chain request (column, item) of station 1.
  ProgramRun RunControls(int column, int item, const std::string& keys);
  // Sets the number of network stations in the station file.
  void SetStations(int stations);
  // Puts this process on the network as station 1, so that locks are real.
  void OnNetwork();
  // Line n (from 1) of a settings file of the store, without its line end.
  std::string FileLine(const std::string& file, int n);
  // Replaces line n of a settings file of the store.
  void SetFileLine(const std::string& file, int n, const std::string& value);
};

// The text of the notice band and the two rows below it, read as one text.
std::string NoticeText();

// A file's lines with CR LF, from a list.
std::string Lines(std::initializer_list<std::string> lines);

}  // namespace controls_testing
