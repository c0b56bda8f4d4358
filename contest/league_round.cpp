#include "contest/league_round.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "contest/file_lock.h"
#include "doorkit/door_settings.h"
#include "doorkit/text.h"
#include "host/clock.h"
#include "host/cp437.h"
#include "host/door_error.h"
#include "host/files.h"

namespace contest {

namespace {

constexpr const char* kConfigName = "FIVEDRAW.CFG";
constexpr std::time_t k2020 = 1577836800;  // 2020-01-01 00:00 UTC: sequence numbers count from it
constexpr std::time_t kSilent = 7 * 24 * 60 * 60;
const std::string kCrLf = "\r\n";

std::string LockFile() { return std::string(kLeagueFolder) + "/LOCK"; }
std::string StateFile() { return std::string(kLeagueFolder) + "/STATE"; }

// Whether two bulletin names reach one file that is replaced (a device is written to).
bool SameBulletinFile(const std::string& a, const std::string& b) {
  const host::FilePlace place = host::PlaceOf(a);
  return !place.device && host::SamePlace(place, host::PlaceOf(b));
}

void WriteBulletin(const std::string& name, const std::string& bytes, const LeagueLog& log) {
  try {
    host::ReplaceFile(name, bytes, host::InPlace::kPlain);
  } catch (const host::DoorError& error) {
    log(name + (error.number() == host::kDiskFull ? " <=- Disk full, the" : " <=- The") +
        " league bulletin was not written (" + error.what() + ")");
  }
}

void WriteLeagueBulletins(const league::LeagueFile& table, std::string mono,
                          const std::string& ansi, const LeagueLog& log) {
  if (!mono.empty() && !ansi.empty() && SameBulletinFile(mono, ansi)) {
    log("LEAGUEMONO " + mono + " <=- Is also LEAGUEANSI, only the ANSI bulletin is written there");
    mono.clear();
  }
  if (!mono.empty()) WriteBulletin(mono, LeagueBulletin(table, false), log);
  if (!ansi.empty()) WriteBulletin(ansi, LeagueBulletin(table, true), log);
}

}  // namespace

std::optional<league::LeagueSettings> LeagueSettingsFrom(const LeagueConfig& typed,
                                                         const std::string& bbs_name,
                                                         std::vector<std::string>& problems) {
  const std::string where = std::string(kConfigName) + " <=- ";
  const std::string after = "; no league round";
  league::LeagueSettings settings;
  settings.name = doorkit::Upper(doorkit::Trim(typed.name));
  settings.bbs_name = bbs_name;
  settings.outbound = doorkit::Trim(typed.outbound);
  settings.inbound = doorkit::Trim(typed.inbound);
  settings.keys_file = doorkit::Trim(typed.keys);
  const std::size_t before = problems.size();
  if (!league::ValidLeagueName(settings.name))
    problems.push_back(where + "LEAGUE=" + typed.name + " is not 1 to 8 letters or digits" + after);
  auto address = [&](const char* key, const std::string& text) {
    std::optional<league::FtnAddress> parsed = league::ParseFtnAddress(doorkit::Trim(text));
    if (!parsed)
      problems.push_back(where + key + "=" + text +
                         " is not an FTN address (zone:net/node or zone:net/node.point)" + after);
    return parsed;
  };
  if (std::optional<league::FtnAddress> own = address("LEAGUEADDRESS", typed.address))
    settings.address = *own;
  if (!doorkit::Trim(typed.hub).empty()) {
    settings.hub = address("LEAGUEHUB", typed.hub);
    if (!settings.hub) settings.hub = league::FtnAddress{};
  }
  if (settings.hub && *settings.hub == settings.address && problems.size() == before)
    problems.push_back(where + "LEAGUEHUB=" + typed.hub + " is this board's own address" + after);
  if (settings.IsHub()) {
    std::string list = typed.members;
    for (std::size_t start = 0; start <= list.size();) {
      std::size_t comma = list.find(',', start);
      if (comma == std::string::npos) comma = list.size();
      const std::string one = doorkit::Trim(list.substr(start, comma - start));
      if (!one.empty())
        if (std::optional<league::FtnAddress> member = address("LEAGUEMEMBERS", one))
          settings.members.push_back(*member);
      start = comma + 1;
    }
    if (std::find(settings.members.begin(), settings.members.end(), settings.address) !=
            settings.members.end() &&
        problems.size() == before)
      problems.push_back(where + "LEAGUEMEMBERS lists the hub's own address " +
                         settings.address.Text() + after);
    if (settings.members.empty() && problems.size() == before)
      problems.push_back(where + "No LEAGUEHUB and no LEAGUEMEMBERS: a hub lists its members" +
                         after);
    if (settings.members.size() >= static_cast<std::size_t>(league::kMostBoards))
      problems.push_back(where + "LEAGUEMEMBERS lists " + std::to_string(settings.members.size()) +
                         " members; a league has at most " +
                         std::to_string(league::kMostBoards - 1) + after);
  }
  if (settings.outbound.empty())
    problems.push_back(where + "No LEAGUEOUTBOUND: the mailer's outbound folder" + after);
  if (settings.inbound.empty())
    problems.push_back(where + "No LEAGUEINBOUND: the mailer's secure inbound folder" + after);
  if (settings.keys_file.empty())
    problems.push_back(where + "No LEAGUEKEYS: the file of each link's secret key" + after);
  if (problems.size() != before) return std::nullopt;
  return settings;
}

int MonthOfDate(const std::string& date) {
  if (date.size() != 10) return 0;
  int month = 0;
  for (int at : {6, 7, 8, 9, 0, 1}) {
    if (date[at] < '0' || date[at] > '9') return 0;
    month = month * 10 + (date[at] - '0');
  }
  return month % 100 >= 1 && month % 100 <= 12 ? month : 0;
}

league::LocalStandings LocalStandingsOf(const std::vector<PlayerRecord>& records,
                                        const std::string& today) {
  league::LocalStandings local;
  local.month = MonthOfDate(today);
  if (local.month != 0) local.day = (today[3] - '0') * 10 + (today[4] - '0');
  for (std::size_t i = 2; i < records.size(); ++i) {
    const PlayerRecord& record = records[i];
    // Last month's players stay in the file until the first call of the month rolls it over.
    if (MonthOfDate(record.LastDate()) != local.month) continue;
    const std::string name = record.ShownName();
    if (name.empty()) continue;
    ++local.players;
    if (local.top.size() < league::kPlaces)
      local.top.push_back({name, record.Money(), record.LastDate(), {}});
  }
  return local;
}

std::string LeagueBulletin(const league::LeagueFile& table, bool ansi) {
  const std::vector<std::string> lines = league::TableLines(table);
  std::string bytes;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (ansi) {
      const std::string& line = lines[k];
      const bool heading = k == 0;
      const bool columns = line.rfind("Place ", 0) == 0 || line.rfind("Board ", 0) == 0;
      bytes += heading ? "\x1b[1;33m" : columns ? "\x1b[1;36m" : "\x1b[0;32m";
      bytes += line + "\x1b[0m" + kCrLf;
    } else {
      bytes += lines[k] + kCrLf;
    }
  }
  return bytes;
}

std::optional<league::LeagueFile> RunLeagueRound(const league::LeagueSettings& settings,
                                                 league::LocalStandings local,
                                                 const std::string& mono, const std::string& ansi,
                                                 const LeagueLog& log) {
  std::optional<league::LeagueFile> table;
  try {
    std::error_code error;
    std::filesystem::create_directories(kLeagueFolder, error);
    // Two nodes of one board leaving at once take their rounds one after the other.
    FileLock lock(LockFile(), StateFile(), FileLock::kExclusive);
    league::League league(settings, kLeagueFolder, log);
    for (league::LeaguePlayer& player : local.top) player.board = settings.address;
    local.least_sequence = static_cast<std::uint32_t>((std::time(nullptr) - k2020) / 60);
    table = league.Run(local);
  } catch (const host::DoorError& error) {
    log(std::string(kLeagueFolder) + " <=- No league round (" + error.what() + ")");
    return std::nullopt;
  } catch (const std::exception& error) {
    log(std::string(kLeagueFolder) + " <=- No league round (" + error.what() + ")");
    return std::nullopt;
  }
  if (table) WriteLeagueBulletins(*table, mono, ansi, log);
  return table;
}

std::optional<league::LeagueFile> StoredLeagueTable(const league::LeagueSettings& settings) {
  try {
    if (!std::filesystem::exists(kLeagueFolder)) return std::nullopt;
    FileLock lock(LockFile(), StateFile(), FileLock::kShared);
    return league::League(settings, kLeagueFolder, [](const std::string&) {}).CurrentTable();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<std::string> LinkStatusLines(const league::LeagueSettings& settings,
                                         const std::vector<league::League::LinkStatus>& links,
                                         std::time_t now) {
  std::vector<std::string> lines;
  lines.push_back(settings.IsHub() ? "Members (the date of their last standings):"
                                   : "Hub (the date of its last table):");
  for (const league::League::LinkStatus& link : links) {
    std::string line = "  " + link.link.Text();
    line += std::string(line.size() < 22 ? 22 - line.size() : 1, ' ');
    if (!link.sequence) {
      line += settings.IsHub() ? "no standings this month" : "no table yet";
    } else {
      const std::time_t when = k2020 + static_cast<std::time_t>(*link.sequence) * 60;
      std::tm local{};
      ::localtime_r(&when, &local);
      char date[32];
      std::strftime(date, sizeof date, "%m-%d-%Y %H:%M", &local);
      line += date;
      if (now - when >= kSilent)
        line += "  silent for " + std::to_string((now - when) / (24 * 60 * 60)) + " days";
    }
    lines.push_back(line);
  }
  return lines;
}

int RunLeagueCommand(bool show, const std::string& forget) {
  host::RealClock clock;
  auto log = [&](const std::string& text) {
    const std::string line =
        doorkit::WithoutControlBytes(text) + " on " + clock.DateText() + " at " + clock.TimeText();
    std::fprintf(stderr, "%s\n", host::Cp437TextToUtf8(line).c_str());
    try {
      host::AppendToFile(host::ResolvedPath("FIVEDRAW.ERR"), line + kCrLf);
    } catch (const host::DoorError&) {
    }
  };
  std::vector<std::string> lines;
  try {
    const host::ResolvedPath config(kConfigName);
    if (!host::FileExists(config)) {
      std::fprintf(stderr, "fivedraw: no %s in this folder (run it in the node folder)\n",
                   kConfigName);
      return 1;
    }
    lines = host::ReadTextLines(config);
  } catch (const host::DoorError& error) {
    std::fprintf(stderr, "fivedraw: %s cannot be read: %s\n", kConfigName, error.what());
    return 1;
  }
  LeagueConfig typed;
  std::string bbs_name;
  for (const doorkit::SettingLine& line : doorkit::ReadSettingLines(lines)) {
    if (line.key == "BBSNAME") bbs_name = line.typed;
    typed.Take(line.key, line.typed);
  }
  if (!typed.Set()) {
    std::fprintf(stderr, "fivedraw: %s has no LEAGUE setting\n", kConfigName);
    return 1;
  }
  std::vector<std::string> problems;
  std::optional<league::LeagueSettings> settings = LeagueSettingsFrom(typed, bbs_name, problems);
  if (!settings) {
    for (const std::string& problem : problems) log(problem);
    return 1;
  }
  if (!forget.empty()) {
    const std::optional<league::FtnAddress> link = league::ParseFtnAddress(forget);
    std::string why = link ? std::string() : forget + " is not an FTN address";
    if (link) {
      try {
        std::error_code error;
        std::filesystem::create_directories(kLeagueFolder, error);
        FileLock lock(LockFile(), StateFile(), FileLock::kExclusive);
        if (league::League(*settings, kLeagueFolder, log).Forget(*link, why)) return 0;
      } catch (const std::exception& error) {
        why = error.what();
      }
    }
    std::fprintf(stderr, "fivedraw: --league --forget: %s\n", why.c_str());
    return 1;
  }
  std::optional<league::LeagueFile> table;
  if (show) {
    table = StoredLeagueTable(*settings);
  } else {
    std::vector<PlayerRecord> records;
    try {
      const host::ResolvedPath players("FIVEDRAW.PLY");
      if (host::FileExists(players)) {
        FileLock lock("FIVEDRAW.PLY.LCK", "FIVEDRAW.PLY", FileLock::kShared);
        const std::string bytes = host::ReadReplacedFile(players);
        records.resize(bytes.size() / PlayerRecord::kSize);
        for (std::size_t i = 0; i < records.size(); ++i)
          std::copy_n(bytes.data() + i * PlayerRecord::kSize, PlayerRecord::kSize,
                      reinterpret_cast<char*>(records[i].bytes.data()));
      }
    } catch (const host::DoorError& error) {
      log(std::string("FIVEDRAW.PLY <=- No league round: the player file cannot be read (") +
          error.what() + ")");
      return 1;
    }
    // The bulletins may not replace the door's own files.
    for (const std::string* bulletin : {&typed.mono, &typed.ansi}) {
      if (bulletin->empty() || host::PlaceOf(*bulletin).device) continue;
      for (const char* own :
           {"FIVEDRAW.PLY", "FIVEDRAW.PLY.LCK", "FIVEDRAW.CFG", "FIVEDRAW.INS", "FIVEDRAW.ERR"})
        if (host::SameFile(*bulletin, own)) {
          log((bulletin == &typed.mono ? "LEAGUEMONO " : "LEAGUEANSI ") + *bulletin +
              " <=- Is the door's own file " + own);
          return 1;
        }
    }
    table = RunLeagueRound(*settings, LocalStandingsOf(records, clock.DateText()), typed.mono,
                           typed.ansi, log);
  }
  if (!table)
    std::printf("League %s: no table yet\n", settings->name.c_str());
  else if (show)
    for (const std::string& line : league::TableLines(*table))
      std::printf("%s\n", host::Cp437TextToUtf8(line).c_str());
  if (show) {
    std::vector<league::League::LinkStatus> links;
    try {
      if (std::filesystem::exists(kLeagueFolder)) {
        FileLock lock(LockFile(), StateFile(), FileLock::kShared);
        links = league::League(*settings, kLeagueFolder, [](const std::string&) {}).LinkStatuses();
      }
    } catch (const std::exception&) {
    }
    if (links.empty())
      for (const league::FtnAddress& link :
           settings->IsHub() ? settings->members : std::vector<league::FtnAddress>{*settings->hub})
        links.push_back({link, std::nullopt});
    std::printf("\n");
    for (const std::string& line : LinkStatusLines(*settings, links, std::time(nullptr)))
      std::printf("%s\n", line.c_str());
  }
  return 0;
}

}  // namespace contest
