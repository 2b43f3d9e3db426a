/*
 * Gives each test a demo store, a program folder and a fixed clock, and runs programs on a
 * headless display with typed keys. Run turns the key string into keystrokes, calls the routine
 * and reports how it ended; RunProgram puts the startup in front of it. The display outlives the
 * run, so that StatusIs and OnScreen can look at what was left on it, until the next Run or
 * TearDown replaces it. The remaining methods change files in the store or the program folder
 * between runs.
 */
#include "tests/support/program_fixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "data/store_format.h"
#include "platform/settings/clock.h"
#include "startup/startup.h"
#include "tests/support/screen_text.h"
#include "toolkit/dos_helpers.h"
#include "tools/setup/store_setup.h"

namespace testing_support {

// The length is given because a string built from the bare literal would end at its leading zero
// byte. Run reads such a pair as one extended key.
const std::string kUp("\0H", 2), kDown("\0P", 2), kLeft("\0K", 2), kRight("\0M", 2),
    kPgUp("\0I", 2), kPgDn("\0Q", 2), kHome("\0G", 2), kEnd("\0O", 2);

std::string Times(int n, const std::string& key) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += key;
  return keys;
}

void ProgramTest::SetUp() {
  // A store of several stations runs only as a station it names.
  setenv("ZEB_STATION", "1", 1);
  tools::setup::StoreOptions options;
  options.demo = true;
  options.stations = 20;
  ASSERT_TRUE(tools::setup::CreateStore(store_.path(), options).ok());
  programs_ = store_.path() + "/programs";
  ASSERT_EQ(mkdir(programs_.c_str(), 0755), 0);
  platform::SetProgramDirectory(programs_);
  // tm counts years from 1900 and months from 0, so the year is stored as 126 and month 2 is
  // March. mktime takes the hour as local time.
  std::tm moment = {};
  moment.tm_year = 2026 - 1900;
  moment.tm_mon = 2;
  moment.tm_mday = 14;
  moment.tm_hour = 10;
  platform::FixClock(std::mktime(&moment));
}

void ProgramTest::TearDown() {
  // backend_ points into display_, so it is cleared before the display goes. The toolkit, made
  // after the display in Run, ends before it.
  backend_ = nullptr;
  toolkit_.reset();
  display_.reset();
  platform::FixClock(std::nullopt);
  platform::SetProgramDirectory("");
  unsetenv("ZEB_STATION");
}

ProgramRun ProgramTest::Run(const std::function<void()>& main_routine, const std::string& keys) {
  // Those before go out of use first, so that the new ones come back to the
  // process's own when they end.
  toolkit_.reset();
  display_.reset();
  display_ = std::make_unique<platform::HeadlessDisplay>();
  toolkit_ = std::make_unique<toolkit::ScopedToolkit>();
  backend_ = &display_->keys();
  // Every run has a new display and so a new backend, which needs the hook set again.
  if (present_hook_) backend_->SetPresentHook(present_hook_);
  for (size_t i = 0; i < keys.size(); ++i) {
    // The extra step makes the loop pass over two characters for a pause.
    if (keys.compare(i, kPause.size(), kPause) == 0) {
      backend_->Pause();
      ++i;
    } else if (keys[i] == '\0' && i + 1 < keys.size()) {
      // "\0H" is one extended key with code 72. The cast keeps codes above 127 from turning
      // negative, and a zero byte at the very end is typed as a plain character.
      backend_->TypeExtended(static_cast<unsigned char>(keys[++i]));
    } else {
      backend_->Type(keys.substr(i, 1));
    }
  }
  ProgramRun run;
  try {
    run.outcome = platform::RunHeadless(main_routine);
  } catch (const platform::KeysExhausted&) {
    // The program wanted a key after the last one given; outcome then keeps its default value.
    run.waiting = true;
  }
  return run;
}

ProgramRun ProgramTest::RunProgram(const std::function<void(startup::ProgramState&)>& program,
                                   const std::string& keys) {
  // Startup runs inside the routine, so it has the headless display and the typed keys too, and an
  // end during startup is reported like one in the program.
  return Run(
      [this, &program] {
        toolkit::ClearCommandTail();
        startup::RunStartup(state_);
        program(state_);
      },
      keys);
}

void ProgramTest::Install(const std::string& program) {
  // A program the system really starts: a headless run asks it to.
  std::string path = programs_ + "/" + program;
  std::ofstream(path) << "#!/bin/sh\n";
  // A file made by a stream has no execute permission, without which the system would not start
  // it.
  chmod(path.c_str(), 0755);
}

void ProgramTest::Uninstall(const std::string& program) {
  std::remove((programs_ + "/" + program).c_str());
}

void ProgramTest::InstallSized(const std::string& name, long long size) {
  std::ofstream(programs_ + "/" + name) << std::string(static_cast<size_t>(size), 'x');
}

// Entries count from 1 and end in CR LF, so entry 3 begins after the second line end. The table
// must hold that many entries; the line end itself is kept.
void ProgramTest::SetFileTableEntry(int entry, const std::string& line) {
  std::string table = store_.Read(data::store::kFileTableFile);
  size_t start = 0;
  for (int i = 1; i < entry; ++i) start = table.find("\r\n", start) + 2;
  size_t end = table.find("\r\n", start);
  store_.Write(data::store::kFileTableFile, table.replace(start, end - start, line));
}

void ProgramTest::WriteSized(const std::string& name, long long size) {
  store_.Write(name, std::string(static_cast<size_t>(size), 'x'));
}

void ProgramTest::Remove(const std::string& name) {
  std::remove((store_.path() + "/" + name).c_str());
}

// Compares as many characters as text has, so text need only be the beginning of row 25.
bool ProgramTest::StatusIs(const std::string& text) {
  return ScreenAt(25, 1, text.size()) == text;
}

// Searches row by row, so a text that runs on into the next row is not found.
bool ProgramTest::OnScreen(const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (ScreenAt(row, 1, 80).find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace testing_support
