#pragma once
// The door kit's table of the call, DropInfo, and its session variables. Everything starts
// empty or 0; the start-up fills them and every other part reads them.

#include <array>
#include <string>

#include "platform/door_error.h"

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

// The league settings of FIVEDRAW.CFG as typed (LEAGUE, LEAGUEADDRESS, LEAGUEHUB,
// LEAGUEMEMBERS, LEAGUEOUTBOUND, LEAGUEINBOUND, LEAGUEANSI, LEAGUEMONO); all empty without
// a league.
struct LeagueConfig {
  std::string name, address, hub, members, outbound, inbound, ansi, mono;
  bool Set() const { return !name.empty(); }
  // Takes one line's key (upper case) and value as typed; false for a key not the league's.
  bool Take(const std::string& key, const std::string& typed);
};

// How a call ended, as the call log names it.
enum class CallEnd { kQuit, kRecall, kHangUp, kTimeLimit, kIdleLimit, kDiskFull, kError };

struct Session {
  DropTable DropInfo;

  std::string ProgramName;   // "FIVEDRAW"
  std::string ProgramTitle;  // "Quintadeal"
  std::string VersionText;   // "Ver. 1.0f"

  int LocalMode = 0;        // 0 remote; any other value local output only
  double TimeLimitEnd = 0;  // seconds on the door's clock
  int SessionOver = 0;
  int TimeWarnDue = 0;
  double TimeWarnAt = 0;
  std::string ShownMinutes;
  int PageLines = 0;
  std::array<int, 4> ComIrq{};  // COM1 to COM4; 0 = the driver's standard line

  // Which line each COM port uses: "STDIO" or a device path, as typed; empty means STDIO.
  std::array<std::string, 4> ComLine{};
  // The caller's charset as set: "CP437", "UTF8" or "AUTO"; empty when neither CHARSET nor
  // --charset was given (CP437). AUTO becomes CP437 or UTF8 once the port is open.
  std::string Charset;
  // The configured values of column 0 as typed, before upper-casing: a file the door
  // creates from a configured name keeps the sysop's spelling.
  std::array<std::string, 12> ConfigTyped{};
  // OUTPUT in FIVEDRAW.CFG, upper-cased: STANDARD (or absent) or COMPACT.
  std::string OutputMode;
  // HTMLBULL in FIVEDRAW.CFG as typed: the scores page written with the bulletins; empty
  // means none.
  std::string HtmlBulletin;
  // CALLLOG in FIVEDRAW.CFG as typed: the call log, one line appended per call; empty
  // means none.
  std::string CallLog;
  // The league settings; League.Set() is false without a LEAGUE key.
  LeagueConfig League;

  // How the call is ending: a quit unless something else ended it. The first reason
  // stands, but a full disk or an error wins over any other.
  CallEnd EndedBy = CallEnd::kQuit;
  int EndError = 0;  // the error number when EndedBy is kError
  void NoteCallEnd(CallEnd how, int error = 0);

  std::string MessageText;
  std::string PendingPrefix;
  std::string AnsiAttr;
  int BlinkNext = 0;

  std::string& CallerName() { return DropInfo(1, 2); }
  const std::string& CallerName() const { return DropInfo(1, 2); }
  const std::string& BbsName() const { return DropInfo(0, 3); }
  bool AnsiCaller() const { return DropInfo(1, 10) == "TRUE"; }
  // Screens go to the caller as differences (OUTPUT=COMPACT); only a caller with ANSI can
  // take the cursor moves that needs.
  bool CompactScreens() const { return OutputMode == "COMPACT" && AnsiCaller(); }
  // The file name of a configured row (0, row) as the sysop spelled it.
  std::string ConfiguredPath(int row) const;
  // The node number the drop file gives (DOOR.SYS line 4, DOOR32.SYS line 11); empty for
  // the other kinds.
  std::string NodeNumber() const;
};

}  // namespace doorkit
