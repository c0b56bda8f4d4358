#pragma once
// The door kit's table of the call, DropInfo, and its session variables. Everything starts
// empty or 0; the start-up fills them and every other part reads them.

#include <array>
#include <string>

#include "doorkit/door_settings.h"
#include "doorkit/program_parts.h"
#include "host/door_error.h"

namespace doorkit {

// Two columns (0 and 1) of 61 rows (0 to 60) of texts. Column 0 holds the configuration and
// session settings; column 1 the caller data in the line layout of SFDOORS.DAT.
class DropTable {
 public:
  static constexpr int kRows = 61;
  // A cell; a row or column outside the table is error 9 (subscript out of range).
  std::string& operator()(int column, int row);
  const std::string& operator()(int column, int row) const;

 private:
  std::array<std::array<std::string, kRows>, 2> cells_{};
};

// Which drop file the call came with (none yet, or a local call without one).
enum class DropKind { kNone, kLocal, kSpitfire, kCallInfo, kDoorSys, kDoor32Sys };
// As the status line shows it: "", "DOS", "SPITFIRE", "WILDCAT", "DOOR.SYS BBS",
// "DOOR32.SYS BBS".
const char* DropKindLabel(DropKind kind);
// The kind a label names; kNone for any other text.
DropKind DropKindNamed(const std::string& label);

// The caller, as the start-up leaves them: from the drop file, or the local question.
struct Caller {
  std::string name;       // shown, and looked up in the player file: the real name or the alias
  std::string line_rate;  // the line rate shown on the status line; "0" for a local call
  bool ansi = false;      // ANSI graphics (a plain caller may still say yes at the menu)
  std::string security;   // the security level shown
  std::string node;       // the node number (DOOR.SYS line 4, DOOR32.SYS line 11)
};

// The board the call came from.
struct Board {
  std::string name;  // BBSNAME, or "DOS" for a local call
  DropKind drop_kind = DropKind::kNone;
  std::string drop_file;  // the drop file's path from the command line, upper-cased
};

// How a call ended, as the call log names it.
enum class CallEnd {
  kQuit,
  kRecall,
  kHangUp,
  kSysopHangUp,  // the sysop's Alt-H or Alt-L
  kTimeLimit,
  kIdleLimit,
  kDiskFull,
  kError,
};

struct Session {
  // The drop file's and the configuration's rows, as the start-up's readers fill them;
  // everything after the start-up reads caller and board.
  DropTable DropInfo;
  Caller caller;
  Board board;

  std::string ProgramName;   // "FIVEDRAW"
  std::string ProgramTitle;  // "Quintadeal"
  std::string VersionText;   // "Ver. 1.0f"

  bool LocalMode = false;    // output stays on the local screen: a local call, or the line gone
  double TimeLimitEnd = 0;   // seconds on the door's clock
  bool SessionOver = false;  // the call is ending: the next wait runs the exit sequence
  bool TimeWarnDue = false;  // three minutes or fewer are left: the warning shows at a prompt
  double TimeWarnAt = 0;
  std::string ShownMinutes;
  int PageLines = 0;
  // The sysop's Alt-K: the caller's keys are read and dropped while it is on.
  bool caller_keys_off = false;
  // Until when the sysop's keys stand on the status rows (F1); 0 when they do not.
  double sysop_keys_until = 0;

  // FIVEDRAW.CFG's settings of the door kit; CHARSET's AUTO becomes CP437 or UTF8 once the
  // port is open.
  DoorSettings settings;
  // What the program over the kit registers: its own files, its settings, the files they name.
  ProgramParts program;

  // How the call is ending: a quit unless something else ended it. The first reason
  // stands, but a full disk or an error wins over any other.
  CallEnd ended_by = CallEnd::kQuit;
  int end_error = 0;  // the error number when ended_by is kError
  void NoteCallEnd(CallEnd how, int error = 0);

  std::string MessageText;

  std::string& CallerName() { return caller.name; }
  const std::string& CallerName() const { return caller.name; }
  const std::string& BbsName() const { return board.name; }
  bool AnsiCaller() const { return caller.ansi; }
  // Screens go to the caller as differences (OUTPUT=COMPACT); only a caller with ANSI can
  // take the cursor moves that needs.
  bool CompactScreens() const { return settings.output == ScreenOutput::kCompact && AnsiCaller(); }
  // The node number the drop file gives (DOOR.SYS line 4, DOOR32.SYS line 11); empty for
  // the other kinds.
  std::string NodeNumber() const;
};

}  // namespace doorkit
