// The fcntl record locks that every lock of the suite is made of: the record and
// settings locks, the index kit's file and command locks, the checks of a shared
// store. One process's locks are one set per file, whichever descriptor took them,
// and closing any descriptor of the file gives them all up.
#pragma once

#include <sys/types.h>

namespace platform {

// Takes (type F_RDLCK or F_WRLCK) or gives up (F_UNLCK) the lock on length bytes
// from start (length 0: to the end of any file), waiting for it with wait, again
// whenever a signal cuts the wait short. Returns 0, or the error: EAGAIN or EACCES
// when another process holds it (without wait), EDEADLK when waiting would close a
// circle of waits, ENOLCK where the file system keeps no locks.
int SetFcntlLock(int fd, short type, bool wait, off_t start = 0, off_t length = 0);

// Whether another process holds a lock over the range that would keep this one from
// taking it as type; *holder, when wanted, is its process number as the system gives
// it (on a network file system, a number from another machine, or none). Returns 0,
// or the error when it cannot tell.
int FcntlLockInTheWay(int fd, short type, off_t start, off_t length, bool* held,
                      pid_t* holder = nullptr);

}  // namespace platform
