#include "host/door_error.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace host {

// Several errno values share one number, so the errno cannot be recovered from it; one not listed
// becomes kDeviceIo.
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

DoorError FileErrorFromErrno(const std::string& step, const std::string& path) {
  // Saved first, since building the strings below may itself change errno.
  int err = errno;
  return DoorError(ErrorNumberFromErrno(err), step, path,
                   step + " " + path + ": " + std::strerror(err));
}

const char* ErrorMeaning(int number) {
  switch (number) {
    case kSubscriptOutOfRange:
      return "subscript out of range";
    case kFileNotFound:
      return "file not found";
    case kBadFileMode:
      return "bad file mode";
    case kDeviceIo:
      return "device I/O error";
    case kFileAlreadyExists:
      return "file already exists";
    case kDiskFull:
      return "disk full";
    case kInputPastEnd:
      return "input past end of file";
    case kBadFileName:
      return "bad file name";
    case kTooManyFiles:
      return "too many files";
    case kDeviceUnavailable:
      return "device unavailable";
    case kCommBufferOverflow:
      return "communication-buffer overflow";
    case kPermissionDenied:
      return "permission denied";
    case kDiskNotReady:
      return "disk not ready";
    case kPathFileAccess:
      return "path/file access error";
    case kPathNotFound:
      return "path not found";
    default:
      return "";
  }
}

DoorError DoorError::At(const std::string& step, const std::string& path) const {
  if (!path_.empty()) return *this;
  DoorError named(number_, step, path, what());
  named.line_ = line_;
  named.note_ = note_;
  return named;
}

DoorError DoorError::WithNote(const std::string& note) const {
  DoorError noted = *this;
  noted.note_ = note;
  return noted;
}

std::string DoorError::Described() const {
  const std::string meaning = ErrorMeaning(number_);
  std::string text = meaning.empty() ? std::string() : " (" + meaning + ")";
  const std::string note = note_.empty() ? std::string() : " (" + note_ + ")";
  if (!path_.empty()) return text + " " + Place() + note;
  if (line_ != 0) text += " at line " + std::to_string(line_);
  return text + note;
}

DoorError ErrorFromErrno(const std::string& what, int line) {
  int err = errno;
  return DoorError(ErrorNumberFromErrno(err), line, what + ": " + std::strerror(err));
}

}  // namespace host
