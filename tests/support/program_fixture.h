// A fixture for running a program of the suite in-process on the headless screen:
// a demo store as the set-up tool makes it (20 stations), a directory of installed
// programs, a fixed clock, and helpers that type keys, run a main routine until it
// starts a program, ends or waits for a key that was not typed, and read the screen.
// Each program's tests derive their fixture from ProgramTest.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/program/program.h"
#include "platform/terminal/headless.h"
#include "startup/program_state.h"
#include "tests/support/temp_store.h"
#include "toolkit/toolkit_state.h"

namespace testing_support {

// Extended keys in a key script: a NUL character followed by the scan code.
extern const std::string kUp, kDown, kLeft, kRight, kPgUp, kPgDn, kHome, kEnd;
// In a key script: the keys after it are typed only once the program waits for a
// key with none waiting, as a user types who waits for the screen (a program that
// drops the keys typed during long work does not see them as typed ahead). Inline,
// so that it is made before the key scripts that test files build at their start.
inline const std::string kPause("\0\xFF", 2);
// n times the same key.
std::string Times(int n, const std::string& key);

struct ProgramRun {
  bool waiting = false;  // the program waited for a key that was not typed
  platform::ProgramOutcome outcome;

  bool Started(const std::string& program) const {
    return !waiting && outcome.kind == platform::ProgramOutcome::Kind::kStarted &&
           outcome.next_program == program;
  }
  bool Ended() const { return !waiting && outcome.kind == platform::ProgramOutcome::Kind::kEnded; }
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh run of main_routine on a fresh headless screen with the keys typed ahead.
  ProgramRun Run(const std::function<void()>& main_routine, const std::string& keys = "");
  // Run of a program's main routine as its executable runs it: start-up first, into
  // state_, which the routine is given.
  ProgramRun RunProgram(const std::function<void(startup::ProgramState&)>& program,
                        const std::string& keys = "");

  // Installs or removes an executable program file in the program directory.
  void Install(const std::string& program);
  void Uninstall(const std::string& program);
  // A file of size bytes in the program directory (the time clock's files).
  void InstallSized(const std::string& name, long long size);
  // Replaces line `entry` of the file table "Zb1.Mas".
  void SetFileTableEntry(int entry, const std::string& line);
  void WriteSized(const std::string& name, long long size);
  void Remove(const std::string& name);

  // Row 25 holds this text from column 1.
  bool StatusIs(const std::string& text);
  // The text appears anywhere on the screen.
  bool OnScreen(const std::string& text);

  TempStore store_;
  // What the last RunProgram's start-up made.
  startup::ProgramState state_;
  std::string programs_;
  // The screen and keys, and the toolkit's state, of the last run, in use until the
  // next run or the test's end.
  std::unique_ptr<platform::HeadlessDisplay> display_;
  std::unique_ptr<toolkit::ScopedToolkit> toolkit_;
  platform::HeadlessBackend* backend_ = nullptr;
  // Given to each run's screen (HeadlessBackend::SetPresentHook) when set: what
  // happens behind the program's back while it shows a screen.
  std::function<void(const platform::VideoBuffer&)> present_hook_;
};

}  // namespace testing_support
