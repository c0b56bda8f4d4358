#pragma once
// The two exceptions the door knows: a failing step's classic error number, and the end
// of the program.

#include <stdexcept>
#include <string>

namespace platform {

// Classic error numbers of the failures the platform reports.
enum ErrorNumber : int {
  kSubscriptOutOfRange = 9,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kDeviceIo = 57,
  kFileAlreadyExists = 58,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kCommBufferOverflow = 69,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kPathFileAccess = 75,
  kPathNotFound = 76,
};

// A failing device or file step: the error trap retries or logs it.
class DoorError : public std::runtime_error {
 public:
  DoorError(int number, int line, const std::string& what)
      : std::runtime_error(what), number_(number), line_(line) {}
  int number() const { return number_; }
  int line() const { return line_; }

 private:
  int number_;
  int line_;
};

// Thrown by EndProgram; main turns it into the exit code. Only main and tests catch it.
class ProgramExit {
 public:
  explicit ProgramExit(int code = 0) : code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// The classic error number for an errno value.
int ErrorNumberFromErrno(int err);

// A DoorError for the current errno, naming what failed.
DoorError ErrorFromErrno(const std::string& what, int line = 0);

}  // namespace platform
