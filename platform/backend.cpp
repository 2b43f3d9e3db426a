#include "platform/backend.h"

#include "platform/headless.h"
#include "platform/server_wait.h"

namespace platform {
namespace {

std::unique_ptr<ScreenBackend>& Installed() {
  static std::unique_ptr<ScreenBackend> backend = std::make_unique<HeadlessBackend>();
  return backend;
}

}  // namespace

ScreenBackend& Backend() {
  return *Installed();
}

void InstallBackend(std::unique_ptr<ScreenBackend> backend) {
  Installed() = std::move(backend);
}

int ReadKey() {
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
  if (keys_.empty()) throw KeysExhausted();
  int key = keys_.front();
  keys_.pop_front();
  return key;
}

void HeadlessBackend::Close(const VideoBuffer&) {
  closed_ = true;
}

HeadlessBackend& InstallHeadless() {
  auto backend = std::make_unique<HeadlessBackend>();
  HeadlessBackend& ref = *backend;
  InstallBackend(std::move(backend));
  Video() = VideoBuffer();
  return ref;
}

}  // namespace platform
