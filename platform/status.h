// Status: the outcome of a platform operation that can fail, carried as a value.
// An ok status has no message; a failed one says, in words a store manager can
// act on, what went wrong and with which file or setting.
#pragma once

#include <string>
#include <utility>

namespace platform {

class Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  static Status Error(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !failed_; }
  const std::string& message() const { return message_; }

 private:
  explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}
  bool failed_ = false;
  std::string message_;
};

}  // namespace platform
