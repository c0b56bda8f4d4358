#include "node.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "door_process.h"

namespace e2e {

Node::Node(const NodeSetup& setup) : path_(MakeNodeFolder()) {
  WriteConfig(setup);
  std::filesystem::copy_file(std::string(FIVEDRAW_SHARE) + "/FIVEDRAW.INS", File("FIVEDRAW.INS"));
}

Node::~Node() { RemoveFolder(path_); }

// Optional keys are left out when their setting is empty. The text ends in CR LF, so tests can
// append more keys to what they read back.
void Node::WriteConfig(const NodeSetup& setup) const {
  std::string cfg =
      "; test node\r\nBBSNAME=" + setup.bbs_name +
      "\r\nDOORTIME=" + std::to_string(setup.door_time) +
      "\r\nANSIBULL=FIVEDRAW.ANS\r\nMONOBULL=FIVEDRAW.ASC\r\nDRAWS=" + std::to_string(setup.draws) +
      "\r\n";
  if (!setup.com1_line.empty()) cfg += "COM1LINE=" + setup.com1_line + "\r\n";
  if (!setup.output.empty()) cfg += "OUTPUT=" + setup.output + "\r\n";
  if (!setup.charset.empty()) cfg += "CHARSET=" + setup.charset + "\r\n";
  WriteFile(File("FIVEDRAW.CFG"), cfg);
}

// Uses local time. The league tests cut the month out by position: 03-09-2026 gives 202603.
std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &tm);
  return text;
}

std::string Record(const std::string& name, std::int32_t money, const std::string& date) {
  std::string bytes = name;
  // Pads a short name and cuts a longer one, so the date starts at offset 30 either way.
  bytes.resize(30, ' ');
  bytes += date;
  bytes.resize(40, ' ');
  // Lowest byte first: 5000 is 0x1388 and is stored as 88 13 00 00. The unsigned cast keeps a
  // negative amount's bit pattern.
  for (int i = 0; i < 4; ++i)
    bytes += static_cast<char>((static_cast<std::uint32_t>(money) >> (8 * i)) & 0xFF);
  return bytes + std::string(8, '\0');
}

std::string Node::Read(const std::string& name) const { return ReadFile(File(name)); }

bool Node::Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

std::string Node::DoorSys(const std::string& name, int minutes, bool graphics, int port,
                          const std::string& speed) const {
  // Indexes are the drop file's line numbers, so entry 0 is never written.
  std::string lines[53];
  for (auto& l : lines) l = "0";
  lines[1] = "COM" + std::to_string(port) + ":";
  lines[2] = speed;
  lines[3] = "8";
  lines[4] = "1";
  lines[5] = "38400";
  lines[6] = "Y";
  lines[7] = "Y";
  lines[8] = "Y";
  lines[9] = "Y";
  lines[10] = name;
  lines[11] = "Springfield";
  lines[12] = "555-1212";
  lines[13] = "555-1212";
  lines[14] = "SECRET";
  lines[15] = "100";
  lines[16] = "12";
  lines[17] = "12-20-2026";
  lines[18] = std::to_string(minutes * 60);
  // The same time twice, in seconds and then minutes: 30 gives 1800 and 30.
  lines[19] = std::to_string(minutes);
  lines[20] = graphics ? "GR" : "NG";
  lines[21] = "24";
  std::string text;
  for (int i = 1; i <= 52; ++i) text += lines[i] + "\r\n";
  std::string path = File("DOOR.SYS");
  WriteFile(path, text);
  return path;
}

std::string Node::CallInfo(const std::string& name, int minutes, bool colour) const {
  std::string lines[40];
  for (auto& l : lines) l = "";
  lines[1] = name;
  lines[2] = "4";  // 19200
  lines[3] = "Springfield";
  lines[4] = "50";
  lines[5] = std::to_string(minutes);
  lines[6] = colour ? "COLOR" : "MONO";
  lines[7] = "SECRET";
  lines[20] = "19200";
  lines[28] = "REMOTE";
  lines[29] = "COM1";
  lines[31] = "38400";
  std::string text;
  for (int i = 1; i <= 35; ++i) text += lines[i] + "\r\n";
  std::string path = File("CALLINFO.BBS");
  WriteFile(path, text);
  return path;
}

std::string Node::SfDoors(const std::string& name, int minutes, bool ansi) const {
  std::string lines[30];
  for (auto& l : lines) l = "";
  lines[1] = "7";
  lines[2] = name;
  lines[3] = name;
  lines[5] = "19200";
  lines[6] = "1";
  lines[7] = std::to_string(minutes);
  lines[10] = ansi ? "TRUE" : "FALSE";
  lines[11] = "20";
  lines[20] = "38400";
  std::string text;
  for (int i = 1; i <= 25; ++i) text += lines[i] + "\r\n";
  std::string path = File("SFDOORS.DAT");
  WriteFile(path, text);
  return path;
}

long long StoredMoney(const std::string& bytes, const std::string& name) {
  long long found = -1;
  // Starts at offset 104, past the two leading records that the tests fill with "No One"; an
  // incomplete record at the end is ignored.
  for (std::size_t off = 2 * 52; off + 52 <= bytes.size(); off += 52) {
    std::string stored = bytes.substr(off, 30);
    while (!stored.empty() && stored.back() == ' ') stored.pop_back();
    if (stored != name) continue;
    if (found != -1) return -2;
    std::int32_t money;
    // Copies in the machine's own byte order, which matches the stored order on a little-endian
    // host.
    std::memcpy(&money, bytes.data() + off + 40, 4);
    found = money;
  }
  return found;
}

}  // namespace e2e
