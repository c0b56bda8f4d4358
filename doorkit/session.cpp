#include "doorkit/session.h"

#include "doorkit/text.h"

namespace doorkit {

std::string& DropTable::operator()(int column, int row) {
  if (column < 0 || column > 1 || row < 0 || row >= kRows)
    throw platform::DoorError(platform::kSubscriptOutOfRange, 0, "drop table cell out of range");
  return cells_[column][row];
}

const std::string& DropTable::operator()(int column, int row) const {
  return const_cast<DropTable&>(*this)(column, row);
}

std::string Session::ConfiguredPath(int row) const {
  const std::string& value = DropInfo(0, row);
  if (row >= 0 && row < static_cast<int>(ConfigTyped.size()) && Upper(ConfigTyped[row]) == value)
    return ConfigTyped[row];
  return value;
}

std::string Session::NodeNumber() const {
  const std::string& kind = DropInfo(0, 2);
  return kind == "DOOR.SYS BBS" || kind == "DOOR32.SYS BBS" ? DropInfo(1, 4) : std::string();
}

bool LeagueConfig::Take(const std::string& key, const std::string& typed) {
  std::string* const values[] = {&name,     &address, &hub,  &members,
                                 &outbound, &inbound, &ansi, &mono};
  static const char* const kKeys[] = {"LEAGUE",        "LEAGUEADDRESS",  "LEAGUEHUB",
                                      "LEAGUEMEMBERS", "LEAGUEOUTBOUND", "LEAGUEINBOUND",
                                      "LEAGUEANSI",    "LEAGUEMONO"};
  for (std::size_t k = 0; k < std::size(kKeys); ++k)
    if (key == kKeys[k]) {
      *values[k] = typed;
      return true;
    }
  return false;
}

void Session::NoteCallEnd(CallEnd how, int error) {
  const bool overrides =
      how == CallEnd::kError || (how == CallEnd::kDiskFull && EndedBy != CallEnd::kError);
  if (EndedBy != CallEnd::kQuit && !overrides) return;
  EndedBy = how;
  EndError = error;
}

}  // namespace doorkit
