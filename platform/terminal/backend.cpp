/*
 * Routes screen and keyboard calls to the current display's backend, and holds the keys another
 * thread has read ahead. ReadKey serves those keys before it asks the backend, so typing order is
 * kept. UseDisplay swaps the current display for a scope, and a display given no backend gets a
 * headless one, which takes its keys from a queue.
 */
#include "platform/terminal/backend.h"

#include <atomic>
#include <deque>
#include <mutex>

#include "platform/terminal/headless.h"

namespace platform {
namespace {

// The display in use; null until the first use, which takes the process's own.
Display* g_current = nullptr;

// The keys another thread read for the program (KeepTypedAhead), under their mutex;
// the flag says whether there are any without taking it.
struct TypedAhead {
  std::mutex mutex;
  std::deque<int> codes;
  std::atomic<bool> any{false};
};

TypedAhead& Ahead() {
  static TypedAhead* ahead = new TypedAhead;  // never destroyed: any thread may end the run
  return *ahead;
}

bool TakeTypedAhead(int* code) {
  TypedAhead& ahead = Ahead();
  // The usual case, no keys kept, costs one atomic load and no lock.
  if (!ahead.any.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> hold(ahead.mutex);
  // Looked at again under the mutex, since another thread may have emptied the queue after the
  // flag was read.
  if (ahead.codes.empty()) return false;
  *code = ahead.codes.front();
  ahead.codes.pop_front();
  // Changed while the mutex is held, so the flag and the queue agree whenever the lock is free.
  ahead.any.store(!ahead.codes.empty(), std::memory_order_release);
  return true;
}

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

// Asking CurrentDisplay rather than reading g_current makes the process's own display first if
// need be, so there is always one to go back to. Nested uses must end in reverse order.
UseDisplay::UseDisplay(Display& display) : before_(&CurrentDisplay()) {
  g_current = &display;
}

UseDisplay::~UseDisplay() {
  g_current = before_;
}

VideoBuffer& Video() {
  return CurrentDisplay().video();
}

ScreenBackend& Backend() {
  return CurrentDisplay().backend();
}

void InstallBackend(std::unique_ptr<ScreenBackend> backend) {
  CurrentDisplay().SetBackend(std::move(backend));
}

int ReadKey() {
  // A kept key is returned without presenting the screen; the next read that finds none does that.
  if (int typed = 0; TakeTypedAhead(&typed)) return typed;
  UpdateScreen();
  return Backend().ReadKey();
}

void UpdateScreen() {
  Backend().Present(Video());
}

bool KeyWaiting() {
  return Ahead().any.load(std::memory_order_acquire) || Backend().KeyWaiting();
}

void ForgetTypedAhead() {
  TypedAhead& ahead = Ahead();
  std::lock_guard<std::mutex> hold(ahead.mutex);
  ahead.codes.clear();
  ahead.any.store(false, std::memory_order_release);
}

void KeepTypedAhead(int code) {
  TypedAhead& ahead = Ahead();
  std::lock_guard<std::mutex> hold(ahead.mutex);
  ahead.codes.push_back(code);
  ahead.any.store(true, std::memory_order_release);
}

void SoundBell() {
  Backend().Bell();
}

void HeadlessBackend::Type(std::string_view keys) {
  // The cast keeps codes above 127 positive: byte 0x82 is queued as 130, not as -126 where char is
  // signed.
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

// Skips pause marks at the front, so a mark never reaches the caller as a key. An empty queue
// throws, since no one could type the key and waiting would never end.
int HeadlessBackend::ReadKey() {
  while (!keys_.empty() && keys_.front() == kPaused) keys_.pop_front();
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
  // Taken before the move empties the pointer; the display owns the backend, so the reference
  // holds only until another one is installed.
  HeadlessBackend& ref = *backend;
  InstallBackend(std::move(backend));
  Video() = VideoBuffer();
  return ref;
}

}  // namespace platform
