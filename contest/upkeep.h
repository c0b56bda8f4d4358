#pragma once
// The sysop's upkeep of the contest from the command line, safe beside running nodes: the
// players listed, one player's record removed, the bulletins rewritten. Each takes the
// player file's lock and replaces the file as a call does, and none reads a drop file,
// touches a caller or waits for a person while it holds the lock.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "contest/player.h"
#include "contest/scores.h"
#include "contest/settings.h"
#include "doorkit/door_services.h"

namespace contest {

// What the upkeep works on: the door kit's services, the game's settings, players and
// scores, and the game's naming of itself and its files (Game::NameProgram).
struct UpkeepParts {
  doorkit::DoorServices kit;
  Settings& settings;
  Players& players;
  Scores& scores;
  std::function<void()> NameProgram;
};

struct UpkeepRequest {
  enum class Kind { kPlayers, kRemove, kBulletins };
  Kind kind = Kind::kPlayers;
  bool tsv = false;    // kPlayers: tab-separated, for scripts
  std::string name;    // kRemove: the player, as a call would name them
  std::string folder;  // the node folder; empty: the current one
};

// Runs the request for the node folder (the process moves into it). Prints to out;
// refusals and failures go to err. Returns the exit code: 0 done, 1 nothing to do or a
// failure (no such player, no configuration to name the bulletins, a file step that
// failed), 2 a folder that cannot be used.
int RunUpkeep(const UpkeepParts& game, const UpkeepRequest& request, std::FILE* out,
              std::FILE* err);

// The players of a set of records (record 1 the year's best, record 2 last month's top,
// then the players richest first) as the sysop reads them, or as tab-separated lines for
// scripts; text in UTF-8. The count records are asked of record(i) one at a time and the
// text is handed to put a line at a time, so that the table is never held whole.
void PutPlayersText(std::size_t count, const std::function<PlayerRecord(std::size_t)>& record,
                    bool tsv, const std::function<void(const std::string&)>& put);
// The same text, whole.
std::string PlayersText(const std::vector<PlayerRecord>& records, bool tsv);

}  // namespace contest
