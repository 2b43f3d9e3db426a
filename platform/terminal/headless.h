// Headless backend: keys come from a queue a test fills, the screen is the video
// buffer itself. Running out of keys ends the program run (KeysExhausted), so a
// test that expects more input than it typed fails instead of hanging.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "platform/terminal/backend.h"

namespace platform {

class KeysExhausted : public std::runtime_error {
 public:
  KeysExhausted() : std::runtime_error("the program waited for a key and none was left") {}
};

class HeadlessBackend : public ScreenBackend {
 public:
  // Queues ordinary characters (Esc is "\x1b", Enter "\r").
  void Type(std::string_view keys);
  // Queues one extended key by its scan code.
  void TypeExtended(int scan_code);
  // The keys queued after this are typed only once the program waits for a key
  // with none waiting, as by a user who waits for the screen to ask: until then
  // KeyWaiting does not see them.
  void Pause();
  // Called with the screen each time the program shows it, as a terminal would be
  // shown it.
  void SetPresentHook(std::function<void(const VideoBuffer&)> hook) { present_hook_ = hook; }
  int bells() const { return bells_; }
  int presents() const { return presents_; }
  bool closed() const { return closed_; }

  void Present(const VideoBuffer& video) override;
  int ReadKey() override;
  bool KeyWaiting() override { return !keys_.empty() && keys_.front() != kPaused; }
  void Bell() override { ++bells_; }
  void Close(const VideoBuffer& video) override;

 private:
  static constexpr int kPaused = -1;  // in keys_: the user waits here
  std::deque<int> keys_;
  std::function<void(const VideoBuffer&)> present_hook_;
  int bells_ = 0;
  int presents_ = 0;
  bool closed_ = false;
};

// A display of a test's own: a fresh buffer over a headless backend, in use from
// its making to its end (the display in use before then comes back).
class HeadlessDisplay {
 public:
  HeadlessDisplay();
  HeadlessBackend& keys() { return *keys_; }
  VideoBuffer& video() { return display_.video(); }

 private:
  Display display_;
  HeadlessBackend* keys_;
  UseDisplay use_;
};

// Gives the display in use a fresh headless backend and returns it; the video
// buffer is cleared.
HeadlessBackend& InstallHeadless();

}  // namespace platform
