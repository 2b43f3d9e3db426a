/*
 * Forks a child joined to the test by two pipes, and carries single bytes, text and the exit
 * status between them. Each side closes the ends it does not use, because a reader sees the end of
 * a pipe only once every copy of its write end is closed. The test's own ends are kept in a locked
 * set that the next child goes through after its fork. Once a child has been waited for, its
 * status is kept and later calls answer from it.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <set>

namespace testing_support {
namespace {

// The test's ends of the pipes of every child it has: a child forked later closes
// them, or a hang-up would not reach their child while the later one lived.
std::mutex g_ends_lock;
std::set<int> g_test_ends;

void Remember(int fd) {
  std::lock_guard<std::mutex> hold(g_ends_lock);
  g_test_ends.insert(fd);
}

void CloseIfOpen(int* fd) {
  if (*fd < 0) return;
  {
    std::lock_guard<std::mutex> hold(g_ends_lock);
    // Taken off the list before the close: the number can be given to another file afterwards, and
    // a later child would then close that one.
    g_test_ends.erase(*fd);
  }
  close(*fd);
  *fd = -1;
}

}  // namespace

bool ChildProcess::Channel::Say(std::string_view text) const {
  // A pipe may take only part of the text, so the rest is offered again until nothing is left.
  while (!text.empty()) {
    ssize_t n = write(say_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool ChildProcess::Channel::Hear(char* byte) const {
  char heard = 0;
  ssize_t n;
  while ((n = read(hear_, &heard, 1)) < 0 && errno == EINTR) {
  }
  if (n != 1) return false;
  if (byte != nullptr) *byte = heard;
  return true;
}

bool ChildProcess::Channel::HungUp() const {
  for (;;) {
    // A timeout of 0 only looks. poll also reports a hang-up as ready, and the read tells the two
    // apart: 0 bytes means the test's end is closed, a byte is dropped and the loop looks again.
    pollfd ready{hear_, POLLIN, 0};
    if (poll(&ready, 1, 0) != 1) return false;
    char heard = 0;
    ssize_t n = read(hear_, &heard, 1);
    if (n == 0) return true;
    if (n < 0 && errno != EINTR) return true;
  }
}

void ChildProcess::Channel::SayThrough(int fd) const {
  // The copy made by dup2 does not inherit close-on-exec, so a program started by the body keeps
  // fd although the pipe's own ends close.
  dup2(say_, fd);
}

ChildProcess::ChildProcess(const Body& body) {
  int up[2];    // child to test
  int down[2];  // test to child
  if (pipe2(up, O_CLOEXEC) != 0) return;
  if (pipe2(down, O_CLOEXEC) != 0) {
    close(up[0]);
    close(up[1]);
    return;
  }
  // Held across the fork so that no other thread is halfway through changing the set when it is
  // copied. The child owns its copy of the lock and has to release it itself.
  std::unique_lock<std::mutex> hold(g_ends_lock);
  pid_ = fork();
  if (pid_ == 0) {
    for (int fd : g_test_ends) close(fd);
    g_test_ends.clear();
    hold.unlock();
    close(up[0]);
    close(down[1]);
    Channel channel;
    channel.say_ = up[1];
    channel.hear_ = down[0];
    // The status the test sees when body throws.
    int status = 3;
    try {
      status = body(channel);
    } catch (...) {
    }
    // _exit flushes no stdio buffers, so a body that prints has to flush its output. Only the low
    // 8 bits of the value reach the test: 256 arrives as 0.
    _exit(status);
  }
  hold.unlock();
  close(up[1]);
  close(down[0]);
  heard_ = up[0];
  tell_ = down[1];
  Remember(heard_);
  Remember(tell_);
  // With both ends closed and set to -1, Heard, ReadToEnd and Tell return at once instead of
  // waiting for a child that does not exist.
  if (pid_ < 0) {
    CloseIfOpen(&heard_);
    CloseIfOpen(&tell_);
  }
}

ChildProcess::~ChildProcess() {
  Kill();
  CloseIfOpen(&heard_);
  CloseIfOpen(&tell_);
}

bool ChildProcess::Heard(char* byte, int timeout_ms) {
  if (heard_ < 0) return false;
  pollfd ready{heard_, POLLIN, 0};
  int polled;
  while ((polled = poll(&ready, 1, timeout_ms)) < 0 && errno == EINTR) {
  }
  if (polled != 1) return false;
  char heard = 0;
  ssize_t n;
  while ((n = read(heard_, &heard, 1)) < 0 && errno == EINTR) {
  }
  if (n != 1) return false;
  if (byte != nullptr) *byte = heard;
  return true;
}

bool ChildProcess::HeardThat(char expected, int timeout_ms) {
  char byte = 0;
  return Heard(&byte, timeout_ms) && byte == expected;
}

std::string ChildProcess::ReadToEnd() {
  std::string said;
  if (heard_ < 0) return said;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(heard_, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    said.append(buffer, static_cast<size_t>(n));
  }
  return said;
}

bool ChildProcess::Tell(char byte) {
  if (tell_ < 0) return false;
  // A child that has ended must fail the write, not stop the test with SIGPIPE:
  // the signal is held back for the write and a pending one taken away after.
  sigset_t pipe_signal;
  sigset_t before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  ssize_t n;
  while ((n = write(tell_, &byte, 1)) < 0 && errno == EINTR) {
  }
  if (n < 0 && errno == EPIPE) {
    // A zero timeout takes only a signal that is already pending. This has to come before the old
    // mask is restored, which would deliver it.
    timespec none{0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return n == 1;
}

int ChildProcess::Ended(int wait_status) {
  ended_ = true;
  exit_ = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return exit_;
}

bool ChildProcess::Running() {
  if (!Waitable()) return false;
  int status = 0;
  pid_t ended = waitpid(pid_, &status, WNOHANG);
  if (ended == 0) return true;
  // When waitpid fails, -1 is passed on. It does not read as a normal exit, so the child counts as
  // ended with status -1.
  Ended(ended == pid_ ? status : -1);
  return false;
}

int ChildProcess::Wait() {
  if (!Waitable()) return exit_;
  int status = 0;
  pid_t ended;
  while ((ended = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  return Ended(ended == pid_ ? status : -1);
}

void ChildProcess::HangUp() {
  CloseIfOpen(&tell_);
}

void ChildProcess::Kill() {
  // After the wait the system may give the process id to another process, so no signal is sent
  // then.
  if (!Waitable()) return;
  kill(pid_, SIGKILL);
  Wait();
}

int RunInChild(const std::function<int()>& body) {
  ChildProcess child([&body](const ChildProcess::Channel&) { return body(); });
  return child.Wait();
}

}  // namespace testing_support
