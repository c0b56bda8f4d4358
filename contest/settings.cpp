#include "contest/settings.h"

#include <iterator>

#include "host/files.h"

namespace contest {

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
  LeagueConfig probe;
  return probe.Take(key, "");
}

void Settings::Read(const std::string& key, const std::string& value, const std::string& typed) {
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

namespace {

// A setting that names a file, for the clash rules.
struct Named {
  const char* key;
  const std::string* path;
};

// The settings that yield to the bulletins and, among themselves, to the ones before them.
std::vector<Named> Yielding(const Settings& settings) {
  return {{"CALLLOG", &settings.call_log},
          {"HTMLBULL", &settings.scores_page},
          {"LEAGUEANSI", &settings.league.ansi},
          {"LEAGUEMONO", &settings.league.mono}};
}

// The clashes: for each yielding setting that loses its file, its index and the line.
std::vector<std::pair<std::size_t, std::string>> Clashes(const Settings& settings) {
  struct Kept {
    Named setting;
    host::FilePlace place;
  };
  std::vector<Kept> kept;
  for (Named bulletin :
       {Named{"ANSIBULL", &settings.ansi_bulletin}, Named{"MONOBULL", &settings.plain_bulletin}})
    if (!bulletin.path->empty()) kept.push_back({bulletin, host::PlaceOf(*bulletin.path)});
  std::vector<std::pair<std::size_t, std::string>> clashes;
  const std::vector<Named> yielding = Yielding(settings);
  for (std::size_t k = 0; k < yielding.size(); ++k) {
    const Named& setting = yielding[k];
    if (setting.path->empty()) continue;
    const host::FilePlace place = host::PlaceOf(*setting.path);
    if (place.device) continue;
    const Kept* owner = nullptr;
    for (const Kept& other : kept)
      if (!other.place.device && host::SamePlace(place, other.place)) {
        owner = &other;
        break;
      }
    if (owner == nullptr) {
      kept.push_back({setting, place});
      continue;
    }
    clashes.emplace_back(k, std::string(setting.key) + " " + *setting.path +
                                " <=- Is the file of " + owner->setting.key + " " +
                                *owner->setting.path + ", and is not written");
  }
  return clashes;
}

}  // namespace

std::vector<std::string> Settings::SharedFiles() const {
  std::vector<std::string> lines;
  for (auto& [index, line] : Clashes(*this)) lines.push_back(line);
  return lines;
}

std::vector<std::string> Settings::DropSharedFiles() {
  std::vector<std::string> lines;
  std::string* const paths[] = {&call_log, &scores_page, &league.ansi, &league.mono};  // Yielding
  for (auto& [index, line] : Clashes(*this)) {
    paths[index]->clear();
    lines.push_back(line);
  }
  return lines;
}

void RegisterGame(doorkit::Session& session, Settings& settings) {
  session.program.own_files = {{".PLY", true}, {".PLY.LCK", false}, {".INS", true}};
  session.program.read_setting = [&settings](const std::string& key, const std::string& value,
                                             const std::string& typed) {
    settings.Read(key, value, typed);
  };
  session.program.written_files = [&settings] { return settings.WrittenFiles(); };
}

}  // namespace contest
