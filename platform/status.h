// Status: the outcome of an operation that can fail, carried as a value.
// An ok status has no message; a failed one says, in words a store manager can
// act on, what went wrong and with which file or setting, and what kind of failure
// it was, so that a caller that answers each kind in its own way (a full disk with
// one status, a missing file with another) need not read the words.
#pragma once

#include <string>
#include <utility>

namespace platform {

class Status {
 public:
  enum class Kind {
    kOk,
    kNotFound,  // the file, or a directory on its way, is not there
    kDamaged,   // what was read is not what the suite writes there
    kDenied,    // the file or its medium may not be written (or read) by this process
    kNoSpace,   // the disk, or the user's share of it, is full
    kBusy,      // a lock wait that the system refused, as it would close a circle of waits
    kLost,      // a lock held across an edit is no longer held (the file server gave it up)
    kFailed,    // any other failure: an I/O error, a bad setting or argument
  };

  Status() = default;
  static Status Ok() { return Status(); }
  static Status Error(std::string message) { return Status(Kind::kFailed, std::move(message)); }
  static Status NotFound(std::string message) {
    return Status(Kind::kNotFound, std::move(message));
  }
  static Status Damaged(std::string message) { return Status(Kind::kDamaged, std::move(message)); }
  static Status Lost(std::string message) { return Status(Kind::kLost, std::move(message)); }
  // A failure of the kind (kOk gives kFailed: a status with words has failed).
  static Status OfKind(Kind kind, std::string message) {
    return Status(kind == Kind::kOk ? Kind::kFailed : kind, std::move(message));
  }
  // The kind the system's error number stands for; the message is what, a colon and
  // the system's words for the error (ErrorWords).
  static Status FromErrno(int error, const std::string& what);

  bool ok() const { return kind_ == Kind::kOk; }
  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

 private:
  Status(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_ = Kind::kOk;
  std::string message_;
};

// The system's words for an error number, as every message of the suite gives them,
// but where those words would not tell a store manager what happened: a network
// file system whose server is out of reach answers "Transport endpoint is not
// connected", said here as "the file server cannot be reached".
std::string ErrorWords(int error);

}  // namespace platform
