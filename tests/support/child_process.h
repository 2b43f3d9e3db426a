// A process a test forks to play a second station, a lock holder or another
// account, with a pipe each way between the two: the child says when it is ready
// (or what it found), the test tells it when to go on. The child runs the body it
// is given and ends with _exit and the body's value, never running the test's own
// exit code; the test stops only this child, by its process id. A child keeps no
// end of another child's pipes, so that what the test closes reaches each one.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace testing_support {

class ChildProcess {
 public:
  // The child's ends of the pipes, for its body.
  class Channel {
   public:
    // Tells the test something; one byte is enough for "ready".
    bool Say(std::string_view text) const;
    // Waits for a word from the test: false when the test closed its end instead.
    bool Hear(char* byte = nullptr) const;
    // Whether the test has hung up, without waiting (what the test said meanwhile
    // is passed over).
    bool HungUp() const;
    // Makes descriptor fd (standard output or error) write to the test as Say does,
    // for a program the body starts or for what the body prints.
    void SayThrough(int fd) const;

   private:
    friend class ChildProcess;
    int say_ = -1;
    int hear_ = -1;
  };
  using Body = std::function<int(const Channel&)>;

  // Forks; the child runs body. A fork that fails leaves pid() at -1, and every
  // wait below then fails at once.
  explicit ChildProcess(const Body& body);
  // A child still running is killed and waited for.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The child's process id, also once it has ended.
  pid_t pid() const { return pid_; }
  // Waits for a byte from the child, for at most timeout_ms (-1: until one comes):
  // false when the child ended, or the time ran out, first.
  bool Heard(char* byte = nullptr, int timeout_ms = -1);
  // Heard, and the byte was expected.
  bool HeardThat(char expected, int timeout_ms = -1);
  // All the child says until it closes its end (ends, mostly).
  std::string ReadToEnd();
  // Tells the child to go on.
  bool Tell(char byte = 'g');
  // Closes the test's end of the pipe to the child: from then on its Hear() fails,
  // the word for a child that waits until the test lets it go.
  void HangUp();
  // Whether the child has not ended yet.
  bool Running();
  // Waits for the child to end: its exit status, or -1 when a signal ended it.
  int Wait();
  // Kills the child and waits for it.
  void Kill();

 private:
  bool Waitable() const { return pid_ > 0 && !ended_; }
  int Ended(int wait_status);

  pid_t pid_ = -1;
  bool ended_ = false;  // and waited for
  int exit_ = -1;
  int heard_ = -1;  // the child's words
  int tell_ = -1;   // to the child
};

// Runs body in a child process and waits for it to end: body's value, or -1 when
// the child did not end by itself. For a question another process must ask (may it
// take this lock now?).
int RunInChild(const std::function<int()>& body);

}  // namespace testing_support
