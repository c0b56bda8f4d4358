#pragma once
// The two exceptions the door knows: a failing step's classic error number, and the end
// of the program.

#include <stdexcept>
#include <string>

namespace host {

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

// A failing device or file step: the error trap retries or logs it. A step on a named file
// also says what the door was doing and to which path, as the board or the sysop spelled it,
// so that its log line names what failed.
class DoorError : public std::runtime_error {
 public:
  DoorError(int number, int line, const std::string& what)
      : std::runtime_error(what), number_(number), line_(line) {}
  // A failing step on a file: step is what the door was doing ("reading", "writing").
  DoorError(int number, const std::string& step, const std::string& path, const std::string& what)
      : std::runtime_error(what), number_(number), line_(0), step_(step), path_(path) {}
  int number() const { return number_; }
  int line() const { return line_; }
  // "reading /bbs/node9/DOOR.SYS"; empty when the step named no file.
  std::string Place() const { return step_.empty() ? path_ : step_ + " " + path_; }
  // This error, now naming the step and the file, unless it names one already.
  DoorError At(const std::string& step, const std::string& path) const;
  // What the file turned out to be, when that is the failure ("a FIFO, not a file");
  // Described shows it after the file. Empty for none.
  const std::string& note() const { return note_; }
  DoorError WithNote(const std::string& note) const;
  // What the trap shows and logs after the number: " (path not found) reading /x/DOOR.SYS",
  // the meaning of the number, then the step and the file, or " at line" and the line for
  // an error that names a line and no file; a note follows in brackets.
  std::string Described() const;

 private:
  int number_;
  int line_;
  std::string step_;
  std::string path_;
  std::string note_;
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
// A DoorError for the current errno of a step on a file ("reading", path).
DoorError FileErrorFromErrno(const std::string& step, const std::string& path);

// What an error number means, in a few lower-case words ("path not found"); empty for a
// number the door does not raise.
const char* ErrorMeaning(int number);

}  // namespace host
