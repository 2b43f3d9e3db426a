/*
 * Shows a waiting line on the screen when a file server call of the program's thread takes long,
 * and lets Esc give up calls that may be interrupted. Enter and Leave, installed as the call
 * watcher, count the open calls of the watched thread, while a second thread runs Look and checks
 * those counts at short intervals. Look draws the line and reads keys; Leave puts the old line
 * back when the outermost call ends. Both threads work on the one Watch under its mutex, so
 * drawing and restoring cannot overlap.
 */
#include "platform/program/server_wait.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/files/shared_mounts.h"
#include "platform/locks/program_lock.h"
#include "platform/program/system_log.h"
#include "platform/terminal/backend.h"
#include "platform/video/video.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLine = 25;
// The status text stops short of the station stamp at column 64.
constexpr int kTextColumns = 62;
constexpr uint8_t kBright = 0x0F;
// The time between two looks, so the line appears up to about 100 ms later than kShowAfter.
constexpr auto kLook = std::chrono::milliseconds(100);
constexpr char kMayGiveUpText[] = "Waiting for the file server... Esc gives up";
constexpr char kMustFinishText[] = "Waiting for the file server... (saving: cannot be interrupted)";
constexpr char kGaveUp[] =
    "Gave up waiting for the file server: the file server cannot be reached. Nothing was half "
    "written; start the program again once the server answers";

// The counts, the start time and the saved line belong to the mutex. The thread member is handled
// only by StartServerWatch and StopServerWatch.
struct Watch {
  std::mutex mutex;
  std::condition_variable woken;
  std::thread thread;
  std::thread::id watched;
  ServerWatchHooks hooks;
  bool stopping = false;
  // Of the watched thread's calls, under mutex:
  int depth = 0;
  // How many of the open calls must finish. With one such call nested in an ordinary one, depth is
  // 2 and this is 1, which is enough to disable Esc.
  int must_finish = 0;
  Clock::time_point since;
  // What the line covered while it is shown.
  bool shown = false;
  bool shown_must_finish = false;
  uint8_t saved[kScreenCols * 2];
  int saved_row = 1, saved_col = 1;
};

// Never destroyed: a program may end on any thread while the watch runs.
Watch& TheWatch() {
  static Watch* watch = new Watch;
  return *watch;
}

void ShowLine(Watch& watch, bool must_finish) {
  VideoBuffer& video = Video();
  uint8_t* line = &video.bytes[VideoBuffer::Offset(kLine, 1)];
  // Saved only on the first drawing: when the text merely changes, the line already holds the
  // status text, and saving again would lose what the program had there.
  if (!watch.shown) {
    std::memcpy(watch.saved, line, sizeof watch.saved);
    watch.saved_row = video.cursor_row;
    watch.saved_col = video.cursor_col;
  }
  const char* text = must_finish ? kMustFinishText : kMayGiveUpText;
  // Each cell is a character byte followed by an attribute byte. The saving text fills all 62
  // columns exactly; the other has 43 characters and is padded with 19 blanks, which also wipe the
  // rest of a longer text.
  for (int col = 0; col < kTextColumns; ++col) {
    line[col * 2] =
        col < static_cast<int>(std::strlen(text)) ? static_cast<uint8_t>(text[col]) : ' ';
    line[col * 2 + 1] = kBright;
  }
  watch.shown = true;
  watch.shown_must_finish = must_finish;
  Backend().Present(video);
  if (watch.hooks.shown) watch.hooks.shown();
}

void RestoreLine(Watch& watch) {
  VideoBuffer& video = Video();
  std::memcpy(&video.bytes[VideoBuffer::Offset(kLine, 1)], watch.saved, sizeof watch.saved);
  video.cursor_row = watch.saved_row;
  video.cursor_col = watch.saved_col;
  watch.shown = false;
  Backend().Present(video);
}

// The program cannot be brought back from the call it waits in: it ends here, from
// the watch's thread, the terminal first restored.
[[noreturn]] void EndWaitingProgram(const std::string& message) {
  Backend().Close(Video());
  std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), message.c_str());
  LogEvent(LogLevel::kError, message);
  // _exit writes out no stdio buffers, so they are flushed first. It also runs no static
  // destructors, which could pull objects away from the thread still inside its call.
  std::fflush(nullptr);
  _exit(1);
}

// Under the mutex, while a call that may be given up waits: the keys typed, Esc
// giving up. True when it gave up.
bool ReadKeys(Watch& watch) {
  while (Backend().KeyWaiting()) {
    int code = Backend().ReadKey();
    if (code == 27) {
      // Without a hook the process ends here; with one, the hook is told and the watch goes on.
      if (!watch.hooks.give_up) EndWaitingProgram(kGaveUp);
      watch.hooks.give_up(kGaveUp);
      return true;
    }
    KeepTypedAhead(code);
    // A code of 0 is the first half of a two-part key. Its second half is read at once, so that a
    // 27 there is not taken for Esc.
    if (code == 0) KeepTypedAhead(Backend().ReadKey());
  }
  return false;
}

void Look(Watch& watch) {
  std::unique_lock<std::mutex> hold(watch.mutex);
  while (!watch.stopping) {
    // The mutex is free only during this wait, which is when Enter and Leave can get in. An early
    // wakeup does no harm, as every condition is checked again.
    watch.woken.wait_for(hold, kLook);
    if (watch.stopping || watch.depth == 0 || Clock::now() - watch.since < kShowAfter) continue;
    bool must_finish = watch.must_finish > 0;
    if (!watch.shown || watch.shown_must_finish != must_finish) ShowLine(watch, must_finish);
    // Given up once, the call is left to end as the hook lets it.
    if (!must_finish && ReadKeys(watch)) watch.since = Clock::time_point::max();
  }
}

void Enter(ServerCallKind kind) {
  Watch& watch = TheWatch();
  // Calls of other threads are not counted, as the line and Esc concern only the thread that
  // started the watch.
  if (std::this_thread::get_id() != watch.watched) return;
  std::lock_guard<std::mutex> hold(watch.mutex);
  // Only the outermost call sets the start, so a nested call does not restart the delay.
  if (watch.depth++ == 0) watch.since = Clock::now();
  if (kind == ServerCallKind::kMustFinish) ++watch.must_finish;
}

void Leave(ServerCallKind kind) {
  Watch& watch = TheWatch();
  if (std::this_thread::get_id() != watch.watched) return;
  std::lock_guard<std::mutex> hold(watch.mutex);
  if (kind == ServerCallKind::kMustFinish) --watch.must_finish;
  // The line comes back on the watched thread itself, before it leaves the call and can draw
  // again.
  if (--watch.depth == 0 && watch.shown) RestoreLine(watch);
}

const ServerCallWatcher kWatcher{&Enter, &Leave};

}  // namespace

void StartServerWatchForStore() {
  bool network = false;
  char here[4096];
  MountFacts mount;
  if (getcwd(here, sizeof here) != nullptr && FindMount(here, &mount))
    network = NetworkMountType(mount.type);
  // Drives are tried only until one network mount is found, and a drive counts only when its
  // setting is an absolute path.
  for (char letter = 'A'; letter <= 'Z' && !network; ++letter) {
    const char* drive = std::getenv((std::string("ZEB_DRIVE_") + letter).c_str());
    if (drive != nullptr && drive[0] == '/' && FindMount(drive, &mount))
      network = NetworkMountType(mount.type);
  }
  if (network) StartServerWatch();
}

void StartServerWatch(ServerWatchHooks hooks) {
  // A watch still running is joined first, since assigning to a joinable std::thread ends the
  // process.
  StopServerWatch();
  Watch& watch = TheWatch();
  {
    std::lock_guard<std::mutex> hold(watch.mutex);
    watch.hooks = std::move(hooks);
    watch.watched = std::this_thread::get_id();
    watch.stopping = false;
    watch.depth = watch.must_finish = 0;
    watch.shown = false;
  }
  ForgetTypedAhead();
  watch.thread = std::thread([&watch] { Look(watch); });
  // Installed last, so the first call counted finds the watched thread set and the counts at zero.
  WatchServerCalls(&kWatcher);
}

void StopServerWatch() {
  Watch& watch = TheWatch();
  // Makes a stop without a running watch do nothing, which RunProgram and StartServerWatch may
  // rely on.
  if (!watch.thread.joinable()) return;
  WatchServerCalls(nullptr);
  {
    std::lock_guard<std::mutex> hold(watch.mutex);
    watch.stopping = true;
  }
  watch.woken.notify_all();
  // Joined with the mutex released, because Look needs it to return from its wait and see
  // stopping.
  watch.thread.join();
  ForgetTypedAhead();
  std::lock_guard<std::mutex> hold(watch.mutex);
  // A default id matches no running thread.
  watch.watched = std::thread::id();
}

}  // namespace platform
