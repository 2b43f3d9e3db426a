#include "platform/program/server_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/fcntl_lock.h"
#include "platform/files/shared_files.h"
#include "platform/terminal/headless.h"
#include "platform/video/video.h"
#include "tests/support/temp_store.h"

namespace {

using platform::ServerCallKind;

constexpr char kStatus[] = "Select Sort Option";

// A call that waits on the "server" until the test lets it go: a read of a pipe
// nobody has written yet, marked as the platform layer marks its calls.
class HeldCall {
 public:
  HeldCall() { EXPECT_EQ(pipe(ends_), 0); }
  ~HeldCall() {
    close(ends_[0]);
    close(ends_[1]);
  }
  void Run(ServerCallKind kind) {
    platform::ServerCall call(kind);
    char byte;
    while (read(ends_[0], &byte, 1) < 0 && errno == EINTR) {
    }
  }
  void Release() { EXPECT_EQ(write(ends_[1], "x", 1), 1); }

 private:
  int ends_[2];
};

class ServerWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = &platform::InstallHeadless();
    for (size_t at = 0; at < std::strlen(kStatus); ++at)
      platform::Video().bytes[platform::VideoBuffer::Offset(25, 1 + static_cast<int>(at))] =
          static_cast<uint8_t>(kStatus[at]);
  }
  void TearDown() override { platform::StopServerWatch(); }

  // Starts the watch; release lets the waiting call go once the watch gives up.
  void Watch(const std::function<void()>& release) {
    platform::StartServerWatch({.give_up =
                                    [this, release](const std::string& message) {
                                      given_up_.push_back(message);
                                      release();
                                    },
                                .shown = [this] { lines_.push_back(Line()); }});
  }

  static std::string Line() {
    std::string line = platform::Video().RowText(25);
    return line.substr(0, line.find_last_not_of(' ') + 1);
  }

  platform::HeadlessBackend* screen_ = nullptr;
  std::vector<std::string> lines_;  // row 25 each time the watch showed it
  std::vector<std::string> given_up_;
};

// A lock wait that the file server does not answer: after a second the status line
// says so, Esc gives up, and once the call is over the line is as it was.
TEST_F(ServerWaitTest, ALockWaitSaysSoAndEscGivesUp) {
  testing_support::TempStore store;
  store.Write("held", "");
  int fd = platform::OpenShared(store.path() + "/held", O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int holding[2];
  ASSERT_EQ(pipe(holding), 0);
  pid_t holder = fork();
  if (holder == 0) {
    platform::SetFcntlLock(fd, F_WRLCK, false);
    _exit(write(holding[1], "y", 1) == 1 ? (pause(), 0) : 1);
  }
  char ready;
  ASSERT_EQ(read(holding[0], &ready, 1), 1);
  Watch([holder] { kill(holder, SIGKILL); });
  screen_->Type("a\x1b");
  EXPECT_EQ(platform::SetFcntlLock(fd, F_WRLCK, /*wait=*/true), 0);
  waitpid(holder, nullptr, 0);
  ASSERT_EQ(given_up_.size(), 1u);
  EXPECT_NE(given_up_[0].find("the file server cannot be reached"), std::string::npos);
  ASSERT_FALSE(lines_.empty());
  EXPECT_EQ(lines_[0], "Waiting for the file server... Esc gives up");
  EXPECT_EQ(Line(), kStatus);
  // The key typed before Esc is still the program's.
  ASSERT_TRUE(platform::KeyWaiting());
  EXPECT_EQ(platform::ReadKey(), 'a');
  close(fd);
  close(holding[0]);
  close(holding[1]);
}

// What the watch does with a call by its kind and length: nothing for a short
// one; no Esc during a write, whose line says it cannot be interrupted; the keys
// typed meanwhile, Esc included, stay the program's.
TEST_F(ServerWaitTest, AWriteIsNotGivenUpAndAShortCallShowsNothing) {
  struct Case {
    ServerCallKind kind;
    std::chrono::milliseconds held;
    const char* line;  // null: nothing shown
  };
  const Case cases[] = {
      {ServerCallKind::kMayGiveUp, std::chrono::milliseconds(200), nullptr},
      {ServerCallKind::kMustFinish, std::chrono::milliseconds(1600),
       "Waiting for the file server... (saving: cannot be interrupted)"},
  };
  for (const Case& c : cases) {
    lines_.clear();
    given_up_.clear();
    HeldCall call;
    Watch([&call] { call.Release(); });
    screen_->Type("\x1b");
    std::thread release([&call, &c] {
      std::this_thread::sleep_for(c.held);
      call.Release();
    });
    call.Run(c.kind);
    release.join();
    platform::StopServerWatch();
    EXPECT_TRUE(given_up_.empty());
    if (c.line == nullptr) {
      EXPECT_TRUE(lines_.empty()) << lines_[0];
    } else {
      ASSERT_FALSE(lines_.empty());
      EXPECT_EQ(lines_[0], c.line);
    }
    EXPECT_EQ(Line(), kStatus);
    EXPECT_EQ(platform::ReadKey(), 27);
  }
}

// Calls of another thread are not the program's: the watch leaves them alone.
TEST_F(ServerWaitTest, OnlyTheProgramsThreadIsWatched) {
  HeldCall call;
  Watch([&call] { call.Release(); });
  screen_->Type("\x1b");
  std::thread other([&call] { call.Run(ServerCallKind::kMayGiveUp); });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  call.Release();
  other.join();
  EXPECT_TRUE(lines_.empty());
  EXPECT_TRUE(given_up_.empty());
}

}  // namespace
