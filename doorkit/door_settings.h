#pragma once
// FIVEDRAW.CFG read in one place: its lines as settings (KEY=value ; comment), and the door
// kit's own settings among them, with names and types. The start-up and the node check both
// read the file here; the settings the kit does not know go to the program over it.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "doorkit/call_record.h"

namespace doorkit {

// One setting line: the key and the value upper-cased, and the value as typed.
struct SettingLine {
  int line = 0;  // 1-based line number
  std::string key;
  std::string typed;
  std::string value;
};

// The setting lines of a configuration, in order: blank lines, comment lines (";") and lines
// without "=" are skipped, a value ends at ";", blanks around key and value are dropped.
std::vector<SettingLine> ReadSettingLines(const std::vector<std::string>& lines);

// How screens reach the caller (OUTPUT): whole, or as differences for an ANSI caller.
enum class ScreenOutput { kStandard, kCompact };
// Which name of the caller the door uses (CALLERNAME).
enum class CallerNames { kRealName, kAlias };
// The caller's charset (CHARSET, or --charset): not given (CP437), CP437, UTF-8, or asked of
// the caller's terminal (AUTO), which becomes CP437 or UTF-8 once the port is open.
enum class CharsetChoice { kUnset, kCp437, kUtf8, kAuto };
// The word that names a choice: "", "CP437", "UTF8", "AUTO".
const char* CharsetChoiceText(CharsetChoice choice);
// The choice an upper-cased word names; false for a word that names none.
bool CharsetChoiceNamed(const std::string& text, CharsetChoice& choice);

struct DoorSettings {
  std::string bbs_name;  // BBSNAME, upper-cased
  std::string bbs_name_typed;
  std::string sysop_first;  // SFIRST, upper-cased
  std::string sysop_last;   // SLAST, upper-cased
  std::string door_time;    // DOORTIME, upper-cased: the most minutes of a call
  std::string door_time_typed;
  std::array<int, 4> com_irq{};  // COM1IRQ to COM4IRQ; 0 = the driver's standard line
  // COM1LINE to COM4LINE as typed: "STDIO" or a device path; empty means STDIO.
  std::array<std::string, 4> com_line{};
  ScreenOutput output = ScreenOutput::kStandard;
  // CHARSET, or the --charset option that wins over it.
  CharsetChoice charset = CharsetChoice::kUnset;
  CallerNames caller_names = CallerNames::kRealName;
  bool telnet = true;  // TELNET=ON|OFF on the board's socket
  // CALLREC (the folder, as typed), CALLRECKEYS=ON|OFF and CALLRECDAYS.
  CallRecordSettings call_record;
};

struct DoorSettingsRead {
  DoorSettings settings;
  int count = 0;  // setting lines read, the program's too
  // CHARSET's word, upper-cased, for the start-up to choose from once the --charset option
  // had its say; empty when not given.
  std::string charset_text;
  // A value that is no choice of its setting, with the choice taken instead, one text each
  // ("OUTPUT=TINY is not STANDARD or COMPACT; STANDARD is used").
  std::vector<std::string> notes;
};

// A reader of the program's own settings: the key and the value upper-cased, the value typed.
using ProgramSettingReader =
    std::function<void(const std::string& key, const std::string& value, const std::string& typed)>;

// The kit's settings of a configuration's lines (the last of a key wins); every other
// setting goes to program_setting, when there is one.
DoorSettingsRead ReadDoorSettings(const std::vector<std::string>& lines,
                                  const ProgramSettingReader& program_setting);

// Whether key is one of the door kit's own settings.
bool IsDoorKitSetting(const std::string& key);

}  // namespace doorkit
