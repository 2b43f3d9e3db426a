// The device behind the video buffer and the keyboard. Two kinds exist: the real
// terminal (ncursesw) and a headless one for tests. The rest of the program sees
// only the video buffer and DOS key codes; which backend is in use is chosen once,
// by the program's main routine or by a test.
#pragma once

#include <memory>

#include "platform/terminal/console.h"
#include "platform/video/video.h"

namespace platform {

// DOS scan codes of the extended keys, which follow a 0 key code.
namespace scan {
constexpr int kShiftTab = 15, kF1 = 59, kF10 = 68, kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75,
              kRight = 77, kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
}  // namespace scan

// Character codes of the keys that have one.
namespace key {
constexpr int kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27;
}  // namespace key

class ScreenBackend {
 public:
  virtual ~ScreenBackend() = default;

  // Makes the device show the video buffer (only what changed since last time).
  virtual void Present(const VideoBuffer& video) = 0;
  // Next keyboard code, blocking: a character code 1..255, or 0 followed on the
  // next call by the scan code of an extended key.
  virtual int ReadKey() = 0;
  // True when a key is waiting, so ReadKey would not block.
  virtual bool KeyWaiting() = 0;
  virtual void Bell() = 0;
  // Leaves the device to the next program started in this one's place.
  virtual void SuspendForExec() {}
  // Takes the device back after a start that failed.
  virtual void ResumeAfterExec() {}
  // Leaves the device as it was found; the last screen stays readable.
  virtual void Close(const VideoBuffer& /*video*/) {}
};

// The screen and keyboard of a program run: the video buffer every screen routine
// writes, the backend that shows it and reads the keys, and the console's
// interpreter state. A process has one of its own, which its main routine gives
// the terminal; a test builds a display of its own and puts it in use for as long
// as it needs it (UseDisplay), so that nothing is left over from a run before.
class Display {
 public:
  // A fresh buffer over a headless backend with no keys.
  Display();
  explicit Display(std::unique_ptr<ScreenBackend> backend);
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  VideoBuffer& video() { return video_; }
  ScreenBackend& backend() { return *backend_; }
  ConsoleState& console() { return console_; }
  // Gives the display another device; the buffer stays as it is.
  void SetBackend(std::unique_ptr<ScreenBackend> backend);

 private:
  VideoBuffer video_;
  std::unique_ptr<ScreenBackend> backend_;
  ConsoleState console_;
};

// The display in use: the process's own unless a UseDisplay says otherwise.
Display& CurrentDisplay();

// Puts a display in use for the life of this object; the one in use before comes
// back when it ends. Nest them as scopes, innermost ending first.
class UseDisplay {
 public:
  explicit UseDisplay(Display& display);
  ~UseDisplay();
  UseDisplay(const UseDisplay&) = delete;
  UseDisplay& operator=(const UseDisplay&) = delete;

 private:
  Display* before_;
};

// The backend of the display in use.
ScreenBackend& Backend();
// Gives the display in use another device.
void InstallBackend(std::unique_ptr<ScreenBackend> backend);

// Shows the buffer, then waits for a key: the one way the program reads the keyboard.
int ReadKey();
// Brings the device up to date with the video buffer now; only what changed since
// the last time is sent, so a call with nothing new costs next to nothing. The
// screen is shown whenever the program waits for a key, and the message lines show
// their texts as they are set; work that can take longer than a moment (a sort, a
// report, a scan of many files) calls this first, so that the user sees what the
// station is doing instead of the screen before it.
void UpdateScreen();
bool KeyWaiting();
// A key read off the keyboard by another thread of the program while the program
// waited in a call (the file server's watch, platform/program/server_wait.h): the program's
// next keys, in the order typed, before any the device holds.
void KeepTypedAhead(int code);
// Drops the keys kept so (a watch that starts or stops leaves none of another's).
void ForgetTypedAhead();
void SoundBell();

}  // namespace platform
