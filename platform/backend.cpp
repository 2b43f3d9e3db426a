/*
 * Sends the program's screen, key and bell calls to the backend of one current display, and holds
 * a scripted backend that takes its keys from a queue. The free functions look the display up at
 * the time of the call, so a UseDisplay scope or InstallBackend takes effect from the next one.
 */
#include "platform/backend.h"

#include "platform/headless.h"
#include "platform/server_wait.h"

namespace platform {
namespace {

// The display in use; null until the first use, which takes the process's own.
Display* g_current = nullptr;

}  // namespace

Display::Display() : Display(std::make_unique<HeadlessBackend>()) {}

Display::Display(std::unique_ptr<ScreenBackend> backend) : backend_(std::move(backend)) {
  if (!backend_) backend_ = std::make_unique<HeadlessBackend>();
}

void Display::SetBackend(std::unique_ptr<ScreenBackend> backend) {
  backend_ = backend ? std::move(backend) : std::make_unique<HeadlessBackend>();
}

Display& CurrentDisplay() {
  if (g_current == nullptr) {
    static Display own;
    g_current = &own;
  }
  return *g_current;
}

// CurrentDisplay, not g_current, is read so that before_ is not null even before the first use.
// Nested scopes must end in reverse order, and the display must outlive its scope.
UseDisplay::UseDisplay(Display& display) : before_(&CurrentDisplay()) {
  g_current = &display;
}

UseDisplay::~UseDisplay() {
  g_current = before_;
}

ScreenBackend& Backend() {
  return CurrentDisplay().backend();
}

void InstallBackend(std::unique_ptr<ScreenBackend> backend) {
  CurrentDisplay().SetBackend(std::move(backend));
}

int ReadKey() {
  // A key typed during a server wait is returned at once, without repainting.
  if (int typed = 0; TakeKeyTypedWhileWaiting(&typed)) return typed;
  UpdateScreen();
  return Backend().ReadKey();
}

void UpdateScreen() {
  Backend().Present(Video());
}

bool KeyWaiting() {
  return KeysTypedWhileWaiting() || Backend().KeyWaiting();
}

void SoundBell() {
  Backend().Bell();
}

void HeadlessBackend::Type(std::string_view keys) {
  for (char c : keys) keys_.push_back(static_cast<unsigned char>(c));
}

// Takes two ReadKey calls to fetch: first 0, then the scan code.
void HeadlessBackend::TypeExtended(int scan_code) {
  keys_.push_back(0);
  keys_.push_back(scan_code);
}

void HeadlessBackend::Present(const VideoBuffer& video) {
  ++presents_;
  if (present_hook_) present_hook_(video);
}

void HeadlessBackend::Pause() {
  keys_.push_back(kPaused);
}

int HeadlessBackend::ReadKey() {
  while (!keys_.empty() && keys_.front() == kPaused) keys_.pop_front();
  // Throws instead of blocking, since nothing else would fill the queue.
  if (keys_.empty()) throw KeysExhausted();
  int key = keys_.front();
  keys_.pop_front();
  return key;
}

void HeadlessBackend::Close(const VideoBuffer&) {
  closed_ = true;
}

// A Display made without a backend has a headless one.
HeadlessDisplay::HeadlessDisplay()
    : keys_(static_cast<HeadlessBackend*>(&display_.backend())), use_(display_) {}

HeadlessBackend& InstallHeadless() {
  auto backend = std::make_unique<HeadlessBackend>();
  // Taken before the move empties the pointer; valid until another backend replaces this one.
  HeadlessBackend& ref = *backend;
  InstallBackend(std::move(backend));
  Video() = VideoBuffer();
  return ref;
}

}  // namespace platform
