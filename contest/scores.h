#pragma once
// The exit sequence, the two bulletins and the top-score screen.

#include <string>
#include <vector>

#include "contest/player.h"
#include "contest/settings.h"
#include "doorkit/door_services.h"

namespace contest {

// A record's score line: its name without trailing blanks, " with", the money in the
// number-to-text form, " on " and the date as stored ("Joe with 1250 on 12-01-1995").
std::string ScoreLine(const PlayerRecord& record);

class Scores {
 public:
  Scores(doorkit::DoorServices kit, Players& players, const Settings& settings);

  // Saves the caller, writes the bulletins, offers the scores and leaves. Never returns.
  [[noreturn]] void ExitGame();
  // Writes the plain bulletin (MONOBULL), then the ANSI one (ANSIBULL), then the scores
  // page (HTMLBULL), each replaced whole (in a folder the door may not write, rewritten in
  // place without a journal); an empty name skips that one, and two names of one file
  // write the ANSI bulletin alone. A bulletin that cannot be written is skipped with a line
  // in the log (and on standard error); only the player file's reading runs under the
  // error trap.
  void MakeBulletins();
  // MakeBulletins' writing, for records already read.
  void WriteBulletins(const std::vector<PlayerRecord>& records);
  // With a league: the board's league round after the caller's save (its bulletins
  // written), and the caller's league line on the exit screen.
  void LeagueRound();
  // Clears the screen and lists the year's best, last month's top and up to 15 players,
  // the caller's own line blinking; ends with the Enter prompt.
  void TopScores();
  // TopScores, a key, and a cleared screen.
  void ShowScores();

  // The bulletin bytes for a set of records (record 1, record 2, then the players); a
  // missing record 1 or 2 shows as a blank one.
  std::string PlainBulletin(const std::vector<PlayerRecord>& records) const;
  std::string AnsiBulletin(const std::vector<PlayerRecord>& records) const;

 private:
  doorkit::DoorServices kit_;
  Players& players_;
  const Settings& settings_;
};

}  // namespace contest
