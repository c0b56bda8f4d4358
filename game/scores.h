#pragma once
// The exit sequence, the two bulletins and the top-score screen.

#include <string>
#include <vector>

#include "doorkit/door_kit.h"
#include "game/player.h"

namespace game {

class Scores {
 public:
  Scores(doorkit::DoorKit& kit, Players& players);

  // Saves the caller, writes the bulletins, offers the scores and leaves. Never returns.
  [[noreturn]] void ExitGame();
  void MakeBulletins();
  void TopScores();
  void ShowScores();

  // The bulletin bytes for a set of records (record 1, record 2, then the players).
  std::string PlainBulletin(const std::vector<PlayerRecord>& records) const;
  std::string AnsiBulletin(const std::vector<PlayerRecord>& records) const;

 private:
  doorkit::DoorKit& kit_;
  Players& players_;
};

}  // namespace game
