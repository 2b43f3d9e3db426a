// A stand-in for a machine that stops, or a disk that fails, at one step of a tool
// run as its own process: preloaded (LD_PRELOAD) into the tool, it counts the calls
// that change files (files made, renamed, linked, removed, folders made, flushes)
// and at the one numbered ZEB_STEP_KILL kills the process before the call, or at
// the one numbered ZEB_STEP_FAIL fails it with an I/O error. Only in the program
// named ZEB_STEP_PROGRAM. ZEB_STEP_COUNT names a file that gets the number of
// steps counted when the process ends, for a test to learn how many there are.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

long kill_at = -1;
long fail_at = -1;
long steps = 0;
bool active = false;
const char* count_file = nullptr;

void WriteCount() {
  FILE* out = fopen(count_file, "w");
  if (out == nullptr) return;
  fprintf(out, "%ld\n", steps);
  fclose(out);
}

__attribute__((constructor)) void Arm() {
  const char* program = getenv("ZEB_STEP_PROGRAM");
  active = program != nullptr && strcmp(program, program_invocation_short_name) == 0;
  if (!active) return;
  if (const char* text = getenv("ZEB_STEP_KILL")) kill_at = atol(text);
  if (const char* text = getenv("ZEB_STEP_FAIL")) fail_at = atol(text);
  count_file = getenv("ZEB_STEP_COUNT");
  if (count_file != nullptr) atexit(WriteCount);
}

// False when the call is to fail.
bool Step() {
  if (!active) return true;
  ++steps;
  if (steps == kill_at) raise(SIGKILL);
  if (steps == fail_at) {
    errno = EIO;
    return false;
  }
  return true;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list list;
  va_start(list, flags);
  mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(list, int)) : 0;
  va_end(list);
  if ((flags & O_CREAT) != 0 && !Step()) return -1;
  return Next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int openat(int at, const char* path, int flags, ...) {
  va_list list;
  va_start(list, flags);
  mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(list, int)) : 0;
  va_end(list);
  if ((flags & O_CREAT) != 0 && !Step()) return -1;
  return Next<int (*)(int, const char*, int, ...)>("openat")(at, path, flags, mode);
}

int rename(const char* from, const char* to) {
  return Step() ? Next<int (*)(const char*, const char*)>("rename")(from, to) : -1;
}

int renameat(int from_at, const char* from, int to_at, const char* to) {
  return Step() ? Next<int (*)(int, const char*, int, const char*)>("renameat")(from_at, from,
                                                                                to_at, to)
                : -1;
}

int renameat2(int from_at, const char* from, int to_at, const char* to, unsigned flags) {
  return Step() ? Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(
                      from_at, from, to_at, to, flags)
                : -1;
}

int link(const char* from, const char* to) {
  return Step() ? Next<int (*)(const char*, const char*)>("link")(from, to) : -1;
}

int linkat(int from_at, const char* from, int to_at, const char* to, int flags) {
  return Step() ? Next<int (*)(int, const char*, int, const char*, int)>("linkat")(from_at, from,
                                                                                   to_at, to, flags)
                : -1;
}

int unlink(const char* path) {
  return Step() ? Next<int (*)(const char*)>("unlink")(path) : -1;
}

int unlinkat(int at, const char* path, int flags) {
  return Step() ? Next<int (*)(int, const char*, int)>("unlinkat")(at, path, flags) : -1;
}

int remove(const char* path) {
  return Step() ? Next<int (*)(const char*)>("remove")(path) : -1;
}

int rmdir(const char* path) {
  return Step() ? Next<int (*)(const char*)>("rmdir")(path) : -1;
}

int mkdir(const char* path, mode_t mode) {
  return Step() ? Next<int (*)(const char*, mode_t)>("mkdir")(path, mode) : -1;
}

int mkdirat(int at, const char* path, mode_t mode) {
  return Step() ? Next<int (*)(int, const char*, mode_t)>("mkdirat")(at, path, mode) : -1;
}

int fsync(int fd) {
  return Step() ? Next<int (*)(int)>("fsync")(fd) : -1;
}

}  // extern "C"
