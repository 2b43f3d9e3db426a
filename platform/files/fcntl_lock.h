// The fcntl record locks that every lock of the suite is made of: the record and
// settings locks, the index kit's file and command locks, the checks of a shared
// store. They come in two kinds:
//   - kProcess: one set per process and file, whichever descriptor took them;
//     closing any descriptor of the file gives them all up. The record and settings
//     locks are of this kind: each lock file is opened by the lock set alone, once
//     per process, and the system can name the process that holds one (a backup
//     waiting for a lock names the station).
//   - kOpenFile: one set per open file (per open call), given up only when the
//     last descriptor of that open file is closed; no other close of the process
//     drops them. Two open files of one process conflict with each other as two
//     processes do. The index kit's locks on a map file are of this kind wherever
//     the file system keeps it (OpenFileLocksHold), so that a lock the kit believes
//     it holds is one the system holds.
#pragma once

#include <sys/types.h>

namespace platform {

enum class LockKind { kProcess, kOpenFile };

// Takes (type F_RDLCK or F_WRLCK) or gives up (F_UNLCK) the lock on length bytes
// from start (length 0: to the end of any file), waiting for it with wait, again
// whenever a signal cuts the wait short. Returns 0, or the error: EAGAIN or EACCES
// when another holder has it (without wait), EDEADLK when waiting would close a
// circle of waits (the system looks for circles among locks of kProcess only),
// ENOLCK where the file system keeps no locks.
int SetFcntlLock(int fd, short type, bool wait, off_t start = 0, off_t length = 0,
                 LockKind kind = LockKind::kProcess);

// Whether another holder has a lock over the range that would keep this one from
// taking it as type; *holder, when wanted, is its process number as the system gives
// it (on a network file system, a number from another machine, or none; for a lock
// of kOpenFile, -1). Returns 0, or the error when it cannot tell.
int FcntlLockInTheWay(int fd, short type, off_t start, off_t length, bool* held,
                      pid_t* holder = nullptr, LockKind kind = LockKind::kProcess);

// Whether the lock this holder took on fd (type over the range, of kind) is still
// its own, asked without taking anything, so that a lost lock is never taken again
// unseen. A network file system whose server gave the file's locks up (the server
// restarted, or this machine was cut off from it for long) fails calls on such a
// descriptor (EBADFD, ENOTCONN, EIO), or opens the file again behind it without its
// locks; so the lock is asked for on the holder's own descriptor, where no other
// holder may have one over the range, and by another holder, who must meet it: a
// second open file for kOpenFile, a child process for kProcess. Returns 0 while it
// is held, the query's error, EAGAIN when another holder has it, or ENOLCK when
// nobody does.
int FcntlLockLost(int fd, short type, off_t start, off_t length, LockKind kind);

// Whether locks of kOpenFile hold on the file behind fd as they must: the system
// takes them, a second open file of the same file is refused a lock the first holds,
// and closing that second one frees what it held. Measured once per file system
// and remembered; on the machine's own disk the answer is yes on every system
// since Linux 3.15.
bool OpenFileLocksHold(int fd);

}  // namespace platform
