#pragma once
// The league as the game runs it: the settings of FIVEDRAW.CFG made into the league's, this
// board's month taken from the player file, one round under the league folder's lock after
// each call's save and for `fivedraw --league`, and the league's two bulletins.

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contest/player.h"
#include "contest/settings.h"
#include "doorkit/session.h"
#include "league/league.h"

namespace contest {

// The league's state folder in the node folder.
constexpr const char* kLeagueFolder = "LEAGUE";

// The league settings from the typed values and BBSNAME; none, with a line for each fault
// in problems, when they make no league ("LEAGUEADDRESS=1:2 is not an FTN address").
std::optional<league::LeagueSettings> LeagueSettingsFrom(const LeagueConfig& typed,
                                                         const std::string& bbs_name,
                                                         std::vector<std::string>& problems);

// YYYYMM of an MM-DD-YYYY date; 0 for a date that is not one.
int MonthOfDate(const std::string& date);

// This board's standings for the month and day of today: the players of the records (record
// 3 on, richest first) whose last call was this month, and the first ten of them.
league::LocalStandings LocalStandingsOf(const std::vector<PlayerRecord>& records,
                                        const std::string& today);

// The league bulletin's bytes: the table's lines ended by CR LF, in colour for ANSI.
std::string LeagueBulletin(const league::LeagueFile& table, bool ansi);

using LeagueLog = std::function<void(const std::string&)>;

// One league round for the board: under the league folder's lock, the round itself, then
// the bulletins (an empty name skips one; two names of one file write the ANSI one). Returns
// the table to show. Never throws: what fails is logged.
std::optional<league::LeagueFile> RunLeagueRound(const league::LeagueSettings& settings,
                                                 league::LocalStandings local,
                                                 const std::string& mono, const std::string& ansi,
                                                 const LeagueLog& log);

// The table the league folder holds now, read under its lock; none before the first.
std::optional<league::LeagueFile> StoredLeagueTable(const league::LeagueSettings& settings);

// The lines `fivedraw --league --show` prints after the table: each link (on the hub each
// member, on a member the hub) with the date of its last file the state holds, counted from
// its sequence number (the minutes since 2020 began), "silent" after seven days; now is
// the time of today.
std::vector<std::string> LinkStatusLines(const league::LeagueSettings& settings,
                                         const std::vector<league::League::LinkStatus>& links,
                                         std::time_t now);

// `fivedraw --league` in the current folder, the node folder: a round; show: print the table
// and the links instead; forget (an address): forget that link's last sequence and
// standings. Log lines go to the error log and standard error. Returns the exit code.
int RunLeagueCommand(bool show, const std::string& forget);

}  // namespace contest
