/*
 * Turns a system error number into a Status, with KindOf choosing the kind and ErrorWords the
 * text: EDQUOT gives kNoSpace.
 */
#include "platform/status.h"

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

Status::Kind KindOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return Status::Kind::kNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Status::Kind::kNoSpace;
    case EACCES:
    case EPERM:
    case EROFS:
      return Status::Kind::kDenied;
    // ENOTCONN also ends here, as kFailed: only its words are special, not its kind.
    default:
      return Status::Kind::kFailed;
  }
}

}  // namespace

std::string ErrorWords(int error) {
  if (error == ENOTCONN) return "the file server cannot be reached";
  return std::strerror(error);
}

Status Status::FromErrno(int error, const std::string& what) {
  return OfKind(KindOf(error), what + ": " + ErrorWords(error));
}

}  // namespace platform
