#pragma once
// A node folder for one call: the configuration, the instructions and a drop file.

#include <cstdint>
#include <string>

namespace e2e {

struct NodeSetup {
  std::string bbs_name = "Kestrel Point";
  int door_time = 30;
  std::string com1_line;  // empty: the key is left out (STDIO)
  int draws = 3;
  std::string output;   // OUTPUT: STANDARD or COMPACT; empty: the key is left out
  std::string charset;  // the CHARSET value; empty: the key is left out (CP437)
};

class Node {
 public:
  explicit Node(const NodeSetup& setup = {});
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  void WriteConfig(const NodeSetup& setup) const;

  // Drop files; each returns its path.
  std::string DoorSys(const std::string& name, int minutes, bool graphics, int port = 1,
                      const std::string& speed = "38400") const;
  std::string CallInfo(const std::string& name, int minutes, bool colour) const;
  std::string SfDoors(const std::string& name, int minutes, bool ansi) const;

 private:
  std::string path_;
};

// Today's date as the door writes it, MM-DD-YYYY: players of this month are not rolled over.
std::string Today();

// A player file record as the door stores it: the name (30), the date (10), the money as a
// little-endian int32 and 8 reserved bytes.
std::string Record(const std::string& name, std::int32_t money, const std::string& date = Today());

// The money stored for a name in a player file, or -1 when the name is not there; -2 when
// the name is there more than once.
long long StoredMoney(const std::string& player_file_bytes, const std::string& name);

}  // namespace e2e
