#pragma once
// The door kit's record of the call: the caller, the board, the settings and the session
// variables. Everything starts empty or 0; the start-up fills them and every other part
// reads them.

#include <string>

#include "doorkit/door_settings.h"
#include "doorkit/drop_caller.h"
#include "doorkit/program_parts.h"

namespace doorkit {

// The caller, as the start-up leaves them: from the drop file, or the local question.
struct Caller {
  std::string name;       // shown, and looked up in the player file: the real name or the alias
  std::string line_rate;  // the line rate shown on the status line; "0" for a local call
  bool ansi = false;      // ANSI graphics (a plain caller may still say yes at the menu)
  std::string security;   // the security level shown
  std::string node;       // the node number the drop file gives (see NodeNumber)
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
  // Filled by the start-up from the drop file (or the local question) and FIVEDRAW.CFG.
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
  // The node number the drop file gives (DOOR.SYS line 4, DOOR32.SYS line 11, the n of
  // DORINFOn.DEF, CHAIN.TXT line 32); empty for the other kinds.
  std::string NodeNumber() const;
};

}  // namespace doorkit
