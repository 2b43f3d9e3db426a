// The index kit's status codes, as every program of the suite tests them after a
// kit command. 0 is success; 12 to 16 mean that nothing satisfied a search and
// carry no message; the others are errors the operator is shown.
#pragma once

#include <string>
#include <utility>

#include "platform/status.h"

namespace data::indexkit {

enum StatusCode : int {
  kOk = 0,
  kWrongKeyForInteger = 4,
  kGenericInteger = 5,
  kKeyNotFoundOnDelete = 6,
  kWrongKeyCount = 7,
  kBadCommand = 8,
  kKeySpaceFull = 9,
  kKeyTooLarge = 10,
  kUnopenedFile = 11,
  kNoMatch = 12,
  kBeforeFirst = 13,
  kListGoesOn = 14,  // V: the list filled the memory area; V\slot gives the rest
  kAfterLast = 15,
  kNoRecords = 16,
  kNotCreatedOnOpen = 22,
  kDirectoryFull = 23,
  kDiskFull = 24,
  kWriteError = 25,
  kNotPresentWhenClosed = 26,
  kReadError = 27,
  kLockRefused = 145,
};

// A fault the kit finds by itself, in its words, of the kind its status says: on the
// read-error status the files are not what the kit writes (damaged); the others
// (a full key space, a bad command) are plain failures. A fault the system reports
// keeps the system's own kind instead.
// The kit's status for a write the system refused: disk full where it ran out of
// room, otherwise a write error.
inline int WriteStatusFor(const platform::Status& result) {
  return result.kind() == platform::Status::Kind::kNoSpace ? kDiskFull : kWriteError;
}

inline platform::Status KitFound(int status, std::string fault) {
  return platform::Status::OfKind(
      status == kReadError ? platform::Status::Kind::kDamaged : platform::Status::Kind::kFailed,
      std::move(fault));
}

}  // namespace data::indexkit
