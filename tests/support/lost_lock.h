// A lock lost behind its holder's back, as a file server that restarted loses it,
// made from outside the lock code: the descriptor this process holds a lock file
// open with is found through /proc and replaced, leaving the lock code a descriptor
// that either fails every call or still answers but holds nothing.
#pragma once

#include <string>

namespace testing_support {

// The descriptor of this process open on the file at path, or -1.
int DescriptorOf(const std::string& path);

enum class LockLoss {
  kDescriptorFails,  // every call on the descriptor fails (EBADF), as EBADFD does
  kLockDropped,      // the descriptor still answers; the process's locks on the file are gone
};
// Loses the lock of the file at path that this process holds; false when it holds
// the file open on no descriptor. The descriptor's number stays taken (by
// /dev/null where it fails), so that the lock code's later close closes nothing
// else.
bool LoseLock(const std::string& path, LockLoss loss);

}  // namespace testing_support
