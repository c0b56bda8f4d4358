#include "game/settings.h"

#include <iterator>

namespace game {

bool LeagueConfig::Take(const std::string& key, const std::string& typed) {
  std::string* const values[] = {&name,    &address, &hub,  &members, &outbound,
                                 &inbound, &keys,    &ansi, &mono};
  static const char* const kKeys[] = {"LEAGUE",        "LEAGUEADDRESS",  "LEAGUEHUB",
                                      "LEAGUEMEMBERS", "LEAGUEOUTBOUND", "LEAGUEINBOUND",
                                      "LEAGUEKEYS",    "LEAGUEANSI",     "LEAGUEMONO"};
  for (std::size_t k = 0; k < std::size(kKeys); ++k)
    if (key == kKeys[k]) {
      *values[k] = typed;
      return true;
    }
  return false;
}

bool Settings::Knows(const std::string& key) {
  for (const char* own : {"ANSIBULL", "MONOBULL", "HTMLBULL", "CALLLOG", "DRAWS", "HOWMANY"})
    if (key == own) return true;
  // A throwaway object, so that the league's keys are listed in Take alone.
  LeagueConfig probe;
  return probe.Take(key, "");
}

void Settings::Read(const std::string& key, const std::string& value, const std::string& typed) {
  // File names are kept as typed, since case can matter in them; DRAWS and HOWMANY below take the
  // upper-cased value.
  if (key == "ANSIBULL") ansi_bulletin = typed;
  if (key == "MONOBULL") plain_bulletin = typed;
  if (key == "HTMLBULL") scores_page = typed;
  if (key == "CALLLOG") call_log = typed;
  if (key == "DRAWS") draws = value;
  if (key == "HOWMANY") how_many = value;
  league.Take(key, typed);
}

std::vector<doorkit::WrittenFile> Settings::WrittenFiles() const {
  return {{"MONOBULL", plain_bulletin}, {"ANSIBULL", ansi_bulletin}, {"HTMLBULL", scores_page},
          {"CALLLOG", call_log},        {"LEAGUEMONO", league.mono}, {"LEAGUEANSI", league.ansi}};
}

void RegisterGame(doorkit::Session& session, Settings& settings) {
  session.Program.own_files = {{".PLY", true}, {".PLY.LCK", false}, {".INS", true}};
  // Both callbacks hold a reference to settings, which must therefore outlive their last use by
  // the session.
  session.Program.read_setting = [&settings](const std::string& key, const std::string& value,
                                             const std::string& typed) {
    settings.Read(key, value, typed);
  };
  session.Program.written_files = [&settings] { return settings.WrittenFiles(); };
}

}  // namespace game
