#pragma once
// The door start-up: the command line, FIVEDRAW.CFG, the BBS's drop file (DOOR.SYS,
// DOOR32.SYS, CALLINFO.BBS, SFDOORS.DAT, DORINFOn.DEF or CHAIN.TXT) or a name asked at the
// console, the COM port and the line behind it, the time limit and the status line.

#include <functional>
#include <string>
#include <vector>

#include "doorkit/caller_charset.h"
#include "doorkit/caller_window.h"
#include "doorkit/drop_caller.h"
#include "doorkit/input.h"
#include "doorkit/leave.h"
#include "doorkit/output.h"
#include "doorkit/session.h"
#include "doorkit/status_line.h"
#include "host/files.h"
#include "lines/line_stack.h"
#include "pc/machine.h"
#include "serial/com_driver.h"
#include "video/direct_video.h"

namespace doorkit {

class StartUp {
 public:
  StartUp(Session& session, Output& output, serial::ComDriver& com, pc::Machine& machine,
          video::DirectVideo& video, Leave& leave, StatusLine& status);

  // The caller's window, watched from the start (its notices).
  CallerWindow& Window() { return window_; }

  // The whole start-up for a command-line tail.
  void Run(const std::string& command_tail);
  // FIVEDRAW.CFG into the session's settings, then OpenSession.
  void ReadConfig();
  // Opens the call: asks the local caller's name when LocalMode is set, else reads the drop
  // file (one with a line rate of 0 sets LocalMode) and opens the port; then the time limit
  // and the status line.
  void OpenSession();
  // Loads the drop file's lines; refuses a file that is missing or holds fewer than two.
  void ReportMissingFile();
  // The caller the drop file's kind reads from its lines, with DOORTIME's cap on the
  // minutes; refuses a file of no kind, or one its reader cannot start a call from.
  DropCaller ReadDropFile();
  void ProperName(std::string& text);
  // The time limit: minutes from now, one of them held back.
  void SetTimeLimit(double minutes);
  void TouchFile(const std::string& name);

  // The caller as the start-up read them: from the drop file after DOORTIME and --stdio, or
  // from the local question.
  const DropCaller& CallerRead() const { return read_; }

  // Whether a local name can be asked at this console (a terminal to type at).
  void SetConsoleAvailable(bool available) { console_available_ = available; }
  // The caller is on standard input and output whatever the drop file says (--stdio).
  void SetStdio(bool stdio) { stdio_ = stdio; }
  // Attaches the line a COM port uses (standard input and output, the configured COMnLINE
  // device, or the descriptor DOOR32.SYS hands over); run just before the port of a remote
  // session is opened. Unset, the lines stay as they are.
  void SetLineFactory(std::function<void(int com, const lines::LineSpec& line)> factory) {
    line_factory_ = std::move(factory);
  }

  // The charset of the --charset option ("CP437", "UTF8", "AUTO"); it wins over CHARSET
  // in FIVEDRAW.CFG. Empty leaves the file's setting.
  void SetCharsetOption(std::string charset) { charset_option_ = std::move(charset); }
  // --raw: the board's socket carries no telnet, whatever TELNET in FIVEDRAW.CFG says.
  void SetRawSocket(bool raw) { raw_socket_ = raw; }
  // Whether the telnet filter stands over the board's socket (TELNET=ON|OFF, --raw).
  bool TelnetOnSocket() const { return session_.settings.telnet && !raw_socket_; }
  // Run when the drop file makes the call local (DOOR32.SYS comm type 0, a speed of 0):
  // moves the local console onto the terminal the door was started on, and says whether
  // there is one to play at. Unset, the console is as SetConsoleAvailable said.
  void SetLocalCallHook(std::function<bool()> hook) { local_call_hook_ = std::move(hook); }
  // A line about the local console to log at the start (a terminal without a usable
  // terminal type); empty for none.
  void SetConsoleNote(std::string note) { console_note_ = std::move(note); }
  // Whether descriptor fd reaches the same open file as standard error (a pty, a socket):
  // then log lines stay off standard error. Replaceable for tests.
  void SetSameAsStandardError(std::function<bool(int fd)> same) {
    same_as_stderr_ = std::move(same);
  }

  // The speed a --stdio call shows when the drop file gives none.
  static constexpr const char* kStdioSpeed = "38400";
  // The longest name the local question takes.
  static constexpr std::size_t kMaxNameLength = 253;
  // The most minutes, either way, a time limit is set from.
  static constexpr double kMostMinutes = 1e7;
  // How long a refusal at the start stays on the local screen (a key ends it sooner).
  static constexpr double kRefusalSeconds = 5;
  // How long the local name question waits in a call a board started without a configuration.
  static constexpr double kNameIdleMinutes = 3;

 private:
  // The drop file's path from the command-line tail: the whole tail, trimmed and
  // upper-cased, or its first word when only that names an existing file.
  std::string DropFilePath(const std::string& command_tail);
  // The drop file on disk: as the board spelled it when it stands there just so (one look),
  // otherwise looked up without regard to case; a missing part keeps the board's spelling.
  host::ResolvedPath DropFileOnDisk(const std::string& shown) const;
  // Asks the local keyboard for the caller's name until one is given. Esc or a hang-up of
  // the terminal ends the program without a player; in a call a board started, so do the
  // idle limit and the hang-up of the board's caller on standard input.
  std::string AskLocalName();
  // Reads a text file's lines as one trapped step; a missing file has none, and is created
  // empty when create is set.
  std::vector<std::string> LoadLines(const host::ResolvedPath& name, bool create);
  // Logs once the names that differ from typed only in case, when more than one stands.
  void LogCaseTwins(const std::string& typed);
  // Logs line + Stamp() as one trapped step.
  void LogLine(const std::string& line);
  // Notes whether standard error is the line a remote call runs on.
  void NoteCallerLine(const lines::LineSpec& line);
  // The refusal of a drop file that holds too little: "<path> <=- Not found", then why.
  [[noreturn]] void RefuseNotFound(const std::string& why);
  // Logs a DOORTIME that leaves a remote caller no time.
  void CheckDoorTime();
  // "Has the lines of a DOOR32.SYS, not of the DOOR.SYS its name says" when the drop file
  // has the form of another kind than its name says; empty otherwise.
  std::string WrongDropForm() const;
  // reason, followed by WrongDropForm in brackets when there is one.
  std::string WithDropForm(const std::string& reason) const;
  // Shows MessageText at row 13 of the local screen, logs it and ends the program before
  // anything reaches the caller.
  [[noreturn]] void Refuse(int column, int attribute);
  // With a local screen, keeps it shown for kRefusalSeconds or until a key or a hang-up.
  void ShowRefusal();
  // The folder the door runs in, where it looks for its configuration.
  static std::string CurrentFolder();
  // " on " + today's date + " at " + the time, as the log lines end.
  std::string Stamp();
  // The line of a remote call on COM port: --stdio, the DOOR32.SYS descriptor or COMnLINE.
  lines::LineSpec CallerLine(int port) const;
  // The caller and the board as read, for everything after the start-up: the name chosen
  // (real name or alias) and capitalised, the board's name and the kind.
  void TakeCaller(const DropCaller& read);
  // The one kind whose form the drop file has, for a name of no kind's; refuses the file,
  // naming the kinds it was read as, when it has none's form or more than one's.
  DropKind KindOfForm();
  // The descriptor of a DOOR32.SYS serial or telnet call, checked, as the caller's line.
  void TakeDoor32Line(const DropCaller& read);
  // Refuses a DOOR32.SYS whose comm type or handle is not usable (reason for the log line).
  [[noreturn]] void RefuseDropFile(const std::string& reason);

  Session& session_;
  Output& output_;
  serial::ComDriver& com_;
  pc::Machine& machine_;
  video::DirectVideo& video_;
  Leave& leave_;
  StatusLine& status_;
  bool console_available_ = true;
  std::string charset_option_;
  CallerCharset charset_;
  CallerWindow window_;
  double time_limit_set_at_ = 0;  // the clock reading the time limit was set from
  // A drop file was named but the configuration counts as missing.
  bool board_started_ = false;
  std::string drop_file_typed_;            // the drop file's path as the board spelled it
  std::vector<std::string> drop_lines_;    // its lines as read, trimmed
  DropKind named_kind_ = DropKind::kNone;  // the kind its name says, once read
  std::string config_name_;                // "FIVEDRAW.CFG"
  DropCaller read_;                        // the caller as read
  bool wrong_form_pending_ = false;        // no minutes, from a file of another kind's form
  bool stdio_ = false;
  bool inherited_line_ = false;  // DOOR32.SYS named the caller's descriptor
  bool raw_socket_ = false;      // --raw
  std::function<bool()> local_call_hook_;
  std::string console_note_;
  std::function<bool(int)> same_as_stderr_;
  lines::LineSpec door32_line_;
  std::function<void(int, const lines::LineSpec&)> line_factory_;
};

}  // namespace doorkit
