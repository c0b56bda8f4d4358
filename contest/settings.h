#pragma once
// The game's own settings in FIVEDRAW.CFG, read through the door kit's configuration reader,
// and the game's own files, registered with the kit so that it knows none of their names.

#include <string>
#include <vector>

#include "doorkit/program_parts.h"
#include "doorkit/session.h"

namespace contest {

// The league settings as typed (LEAGUE, LEAGUEADDRESS, LEAGUEHUB, LEAGUEMEMBERS,
// LEAGUEOUTBOUND, LEAGUEINBOUND, LEAGUEKEYS, LEAGUEANSI, LEAGUEMONO); all empty without a
// league.
struct LeagueConfig {
  std::string name, address, hub, members, outbound, inbound, keys, ansi, mono;
  bool Set() const { return !name.empty(); }
  // Takes one line's key (upper case) and value as typed; false for a key not the league's.
  bool Take(const std::string& key, const std::string& typed);
};

struct Settings {
  // The bulletins, the scores page and the call log, as typed (a new file keeps the sysop's
  // spelling); empty for none.
  std::string ansi_bulletin;   // ANSIBULL
  std::string plain_bulletin;  // MONOBULL
  std::string scores_page;     // HTMLBULL: written with the bulletins
  std::string call_log;        // CALLLOG: one line appended per call
  // DRAWS upper-cased: the most draws a hand allows (see LimitDraws).
  std::string draws;
  // HOWMANY upper-cased: kept as read.
  std::string how_many;
  LeagueConfig league;

  // Whether key is one of the game's settings.
  static bool Knows(const std::string& key);
  // Takes one setting of the configuration; a key that is not the game's is left alone.
  void Read(const std::string& key, const std::string& value, const std::string& typed);
  // The files these settings name that the game writes, each with its key.
  std::vector<doorkit::WrittenFile> WrittenFiles() const;

  // One file, one job: CALLLOG, HTMLBULL, LEAGUEANSI and LEAGUEMONO (in that order) that
  // name the file of a bulletin (ANSIBULL, MONOBULL) or of one of them before it (the same
  // file, whatever spelling, case or link leads there) are the clashes: each is named with
  // the setting that keeps the file ("CALLLOG FIVEDRAW.ANS <=- Is the file of ANSIBULL
  // FIVEDRAW.ANS, and is not written"). A device (such as /dev/null) is no clash.
  std::vector<std::string> SharedFiles() const;
  // Empties every setting SharedFiles names, so that nothing writes it; returns its lines.
  std::vector<std::string> DropSharedFiles();
};

// Registers the game's own files (the player file, its lock file, the instructions) and
// settings with a session; settings is filled as the start-up reads the configuration.
void RegisterGame(doorkit::Session& session, Settings& settings);

}  // namespace contest
