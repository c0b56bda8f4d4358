#include "doorkit/door_settings.h"

#include "doorkit/text.h"

namespace doorkit {

std::vector<SettingLine> ReadSettingLines(const std::vector<std::string>& lines) {
  std::vector<SettingLine> settings;
  int number = 0;
  for (const std::string& raw : lines) {
    ++number;
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string typed = TrimLeft(line.substr(equals + 1));
    if (std::size_t comment = typed.find(';'); comment != std::string::npos) typed.resize(comment);
    typed = TrimRight(typed);
    settings.push_back({number, Upper(Trim(line.substr(0, equals))), typed, Upper(typed)});
  }
  return settings;
}

namespace {

// The COM port 1 to 4 a key names after its prefix and before its suffix ("COM2IRQ"), or 0.
int ComKey(const std::string& key, const char* suffix) {
  for (int com = 1; com <= 4; ++com)
    if (key == "COM" + std::to_string(com) + suffix) return com;
  return 0;
}

}  // namespace

const char* CharsetChoiceText(CharsetChoice choice) {
  switch (choice) {
    case CharsetChoice::kUnset:
      return "";
    case CharsetChoice::kCp437:
      return "CP437";
    case CharsetChoice::kUtf8:
      return "UTF8";
    case CharsetChoice::kAuto:
      return "AUTO";
  }
  return "";
}

// On false, choice keeps the value it had.
bool CharsetChoiceNamed(const std::string& text, CharsetChoice& choice) {
  for (CharsetChoice each :
       {CharsetChoice::kUnset, CharsetChoice::kCp437, CharsetChoice::kUtf8, CharsetChoice::kAuto})
    if (text == CharsetChoiceText(each)) {
      choice = each;
      return true;
    }
  return false;
}

namespace {

// A whole number of days, 0 to 100 years.
bool DaysNamed(const std::string& text, int& days) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const int value = std::stoi(text);
  if (value > 36500) return false;
  days = value;
  return true;
}

}  // namespace

bool IsDoorKitSetting(const std::string& key) {
  for (const char* own : {"BBSNAME", "SFIRST", "SLAST", "DOORTIME", "OUTPUT", "CHARSET",
                          "CALLERNAME", "TELNET", "CALLREC", "CALLRECKEYS", "CALLRECDAYS"})
    if (key == own) return true;
  return ComKey(key, "IRQ") != 0 || ComKey(key, "LINE") != 0;
}

DoorSettingsRead ReadDoorSettings(const std::vector<std::string>& lines,
                                  const ProgramSettingReader& program_setting) {
  DoorSettingsRead read;
  DoorSettings& s = read.settings;
  std::string output;
  std::string telnet;
  std::string record_keys;
  std::string record_days;
  for (const SettingLine& line : ReadSettingLines(lines)) {
    ++read.count;
    const std::string& key = line.key;
    const std::string& value = line.value;
    if (key == "BBSNAME") {
      s.bbs_name = value;
      s.bbs_name_typed = line.typed;
    }
    if (key == "SFIRST") s.sysop_first = value;
    if (key == "SLAST") s.sysop_last = value;
    if (key == "DOORTIME") {
      s.door_time = value;
      s.door_time_typed = line.typed;
    }
    if (int com = ComKey(key, "IRQ")) s.com_irq[com - 1] = RoundHalfEven(Val(value));
    if (int com = ComKey(key, "LINE")) s.com_line[com - 1] = line.typed;
    if (key == "OUTPUT") output = value;
    if (key == "CHARSET") read.charset_text = value;
    if (key == "CALLERNAME")
      s.caller_names = value == "ALIAS" ? CallerNames::kAlias : CallerNames::kRealName;
    if (key == "TELNET") telnet = value;
    if (key == "CALLREC") s.call_record.folder = line.typed;
    if (key == "CALLRECKEYS") record_keys = value;
    if (key == "CALLRECDAYS") record_days = value;
    if (!IsDoorKitSetting(key) && program_setting) program_setting(key, value, line.typed);
  }
  s.output = output == "COMPACT" ? ScreenOutput::kCompact : ScreenOutput::kStandard;
  if (!output.empty() && output != "STANDARD" && output != "COMPACT")
    read.notes.push_back("OUTPUT=" + output + " is not STANDARD or COMPACT; STANDARD is used");
  s.telnet = telnet != "OFF";
  if (!telnet.empty() && telnet != "ON" && telnet != "OFF")
    read.notes.push_back("TELNET=" + telnet + " is not ON or OFF; ON is used");
  s.call_record.keys = record_keys == "ON";
  if (!record_keys.empty() && record_keys != "ON" && record_keys != "OFF")
    read.notes.push_back("CALLRECKEYS=" + record_keys + " is not ON or OFF; OFF is used");
  if (!record_days.empty() && !DaysNamed(record_days, s.call_record.days))
    read.notes.push_back("CALLRECDAYS=" + record_days +
                         " is not a whole number of days from 0 to 36500; 30 is used");
  return read;
}

}  // namespace doorkit
