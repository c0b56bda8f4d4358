#pragma once
// The door as a child process in a node folder, with the test as its caller: the caller's
// connection is a socketpair on the door's standard input and output (the STDIO line), a
// pty named as a device line, or a descriptor the door inherits as a board hands it over
// (a pty, or a socket the test gives); optionally the door's controlling terminal is a pty,
// which the test reads as the sysop's screen.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vterm_screen.h"

namespace e2e {

// The door program the calls run: the one this build made, or the one FIVEDRAW_DOOR_BINARY
// names (an installed or unpacked package's door, say).
const char* DoorBinary();

// What started a door that is not the test's own child (shared_terminal.h): it is read
// whenever the door's side is, and it knows when the door has ended.
class DoorParent {
 public:
  virtual void Drain() = 0;
  // True, with its wait status, once the door pid has ended.
  virtual bool Ended(pid_t pid, int& status) = 0;

 protected:
  ~DoorParent() = default;
};

struct DoorOptions {
  std::vector<std::string> args;  // the command line after the program name
  bool sysop_terminal = false;    // a pty as the controlling terminal (the local screen)
  int sysop_rows = 25;            // its size
  int sysop_columns = 80;
  bool caller_on_device = false;     // the caller on a pty named by COM1LINE
  bool caller_inherits_pty = false;  // the caller on a pty the door inherits at InheritedFd()
  // Standard input, output and error all on the controlling terminal (with sysop_terminal):
  // a board that runs its doors on a pty, whose user the test plays through `local`.
  bool board_pty = false;
  // Standard error on the caller's connection too, as an inetd-style start leaves it.
  bool stderr_on_line = false;
  std::string term = "xterm-256color";  // TERM in the door's environment; empty: none
  // The caller on a descriptor the door inherits under the same number (a socket a board
  // accepted), with the test's end of that connection; both are then the DoorProcess's.
  int inherited_fd = -1;
  int caller_end = -1;
  std::string faketime;  // faketime settings such as "+0 x60": the door's clock
  uid_t uid = 0;         // not 0: the door runs as this user (and group), as root may
  // The caller's terminal: an ANSI-BBS terminal showing CP437, or a UTF-8 terminal; and
  // whether it answers the door's requests (a cursor position report), as real ones do.
  VtermScreen::Input caller_terminal = VtermScreen::Input::kCp437;
  bool caller_answers = false;
  // The caller's socketpair keeps the door's writes apart (SOCK_SEQPACKET): each one the
  // door makes is one read of caller_writes.
  bool caller_packets = false;
};

class DoorProcess {
 public:
  DoorProcess(const std::string& node_dir, const DoorOptions& options);
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  // The path of the caller's pty (for COM1LINE); valid before Start.
  const std::string& DevicePath() const { return device_path_; }
  // The number of the descriptor the door inherits as the caller's (for DOOR32.SYS), or -1.
  int InheritedFd() const { return inherited_ ? door_caller_fd_ : -1; }
  // The command line after the program name, when it needs InheritedFd (before Start).
  void SetArgs(const std::vector<std::string>& args) { options_.args = args; }
  void Start();
  // The door was started as pid by another process, which outlives this object.
  void StartUnder(DoorParent& parent, pid_t pid);
  // In a child that is to become the door: its descriptors, folder and environment set,
  // the program run. The controlling terminal is the child's as it stands.
  [[noreturn]] void ExecDoor();

  // Keys typed by the caller, and by the sysop on the local terminal.
  void Type(std::string_view keys);
  void SysopType(std::string_view bytes);
  // The sysop's terminal takes a new size (the door is told with SIGWINCH, as by a window).
  void ResizeSysopTerminal(int rows, int columns);
  // The caller's terminal (a pty given as caller_end) takes a new size, as a window does.
  void ResizeCallerTerminal(int rows, int columns);
  // Bytes sent by the caller as fast as the door takes them, reading its output meanwhile;
  // gives up after seconds. Returns the number of bytes written.
  std::size_t Send(std::string_view bytes, double seconds);
  // The caller hangs up: the connection is closed.
  void HangUp();
  // Stops reading the caller's side (the connection stays open).
  void StopReading(bool stop) { stop_reading_ = stop; }

  // Reads what the door sent for up to seconds, until the condition holds.
  bool WaitUntil(const std::function<bool()>& done, double seconds);
  bool WaitForCaller(std::string_view utf8, double seconds = 15);
  bool WaitForLocal(std::string_view utf8, double seconds = 15);
  // Waits for bytes anywhere in what the caller received (for texts a later screen clears).
  bool WaitForCallerBytes(std::string_view bytes, double seconds = 15);
  // Reads until the door has sent nothing for quiet seconds (or max seconds have passed).
  void PumpUntilQuiet(double quiet, double max);
  // Reads for a while without a condition.
  void Pump(double seconds);
  // Waits for the door to end; its exit code, or -1 when it is still running.
  int WaitExit(double seconds);
  bool Running();
  pid_t pid() const { return pid_; }

  VtermScreen caller;
  VtermScreen local{VtermScreen::Input::kUtf8};
  std::string caller_bytes;                // every byte the caller received
  std::vector<std::string> caller_writes;  // with caller_packets: each write of the door
  std::string local_bytes;

 private:
  void ReadOnce(int timeout_ms);
  // The test's side once the door runs: the door's copies closed, ours non-blocking.
  void Started();

  std::string node_dir_;
  DoorOptions options_;
  int caller_fd_ = -1;       // our end of the caller's connection
  int door_caller_fd_ = -1;  // the door's end
  bool inherited_ = false;   // the door's end is inherited at its own number
  int sysop_fd_ = -1;        // pty master of the local terminal
  int sysop_slave_ = -1;
  std::string device_path_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
  bool stop_reading_ = false;
  DoorParent* board_ = nullptr;  // what started the door, when the test did not
};

// A new empty folder in the system's temporary folder; the caller removes it.
std::string MakeNodeFolder();
// Removes a folder and everything in it.
void RemoveFolder(const std::string& path);
// A new empty temporary folder, removed with everything in it when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

}  // namespace e2e
