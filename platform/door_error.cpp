/*
 * Reduces errno values to the classic error numbers, several causes sharing one, and wraps the
 * result with the system's text in a DoorError. ErrorFromErrno must directly follow the failing
 * call.
 */
#include "platform/door_error.h"

#include <cerrno>
#include <cstring>

namespace platform {

int ErrorNumberFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EIO:
      return kDeviceIo;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return kPermissionDenied;
    case EEXIST:
      return kFileAlreadyExists;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENAMETOOLONG:
    case EINVAL:
      return kBadFileName;
    case ENXIO:
    case ENODEV:
      return kDeviceUnavailable;
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
      return kPathFileAccess;
    default:
      return kDeviceIo;
  }
}

DoorError ErrorFromErrno(const std::string& what, int line) {
  // Copied before the message is built, since allocating strings may change errno and the number
  // and text must agree.
  int err = errno;
  return DoorError(ErrorNumberFromErrno(err), line, what + ": " + std::strerror(err));
}

}  // namespace platform
