// The index kit's status codes, as every program of the suite tests them after a
// kit command. 0 is success; 12 to 16 mean that nothing satisfied a search and
// carry no message; the others are errors the operator is shown.
#pragma once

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

}  // namespace data::indexkit
