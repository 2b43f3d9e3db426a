/*
 * Starts a station's program by fork and exec, waits for it, and reads a single key from the
 * terminal. The launcher ignores SIGINT and SIGQUIT while it waits and takes them back afterwards.
 * A pipe tells a program that never started from one that ran and failed, so an errno never passes
 * for an exit status.
 */
#include "platform/program/station_launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace platform {

Status RunStationProgram(const std::string& path, const std::string& directory, int station,
                         int* exit_status) {
  // Keys such as Ctrl-C belong to the station's program; the launcher only waits.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_int, old_quit;
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  // A successful exec closes the child's write end, so the launcher reads 0 bytes; a failed chdir
  // or exec sends its errno first.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return Status::FromErrno(errno, "Cannot start " + path);
  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    // Ignored signals stay ignored across an exec, so the child takes the old handling back before
    // it.
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    int error = 0;
    if (chdir(directory.c_str()) != 0) {
      error = errno;
    } else {
      setenv("ZEB_STATION", std::to_string(station).c_str(), 1);
      std::string name = path;
      char* args[] = {name.data(), nullptr};
      execv(path.c_str(), args);
      error = errno;
    }
    // Tells the launcher why, through the pipe that the exec would have closed.
    if (write(report[1], &error, sizeof(error)) < 0) _exit(127);
    _exit(127);
  }
  // With its own write end open the launcher would never see the end of the pipe.
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return Status::FromErrno(errno, "Cannot start " + path);
  }
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof(error));
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  // The child has been waited for here too, so none is left behind; *exit_status stays unset.
  if (got == sizeof(error)) {
    return Status::Error("Cannot start " + path + " in " + directory + ": " + ErrorWords(error));
  }
  *exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return Status::Ok();
}

void WaitForKey(const std::string& prompt) {
  std::fprintf(stderr, "%s", prompt.c_str());
  std::fflush(stderr);
  termios cooked;
  bool terminal = tcgetattr(STDIN_FILENO, &cooked) == 0;
  if (terminal) {
    termios raw = cooked;
    // Without ICANON the read returns at one key, not at Enter.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcflush(STDIN_FILENO, TCIFLUSH);  // not a key typed before the message was there
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  char key = 0;
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &cooked);
  std::fprintf(stderr, "\n");
}

}  // namespace platform
