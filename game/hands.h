#pragma once
// Naming a hand and paying it on the table: EvaluateHand, ShowHandName with the pay table,
// PayHand with the halving after a draw. What a hand is worth is worked out by the pure
// functions of hand_value.h; this class shows it and books it.

#include <array>
#include <string>

#include "contest/player.h"
#include "doorkit/door_services.h"
#include "game/cards.h"
#include "game/hand_value.h"
#include "game/table.h"

namespace game {

class Hands {
 public:
  Hands(doorkit::DoorServices kit, Cards& cards, Table& table, contest::Players& players);

  void EvaluateHand();
  void ShowHandName(int row, int column);
  void PayHand();

  // The shape of the hand last evaluated (its sorted cards, pairs, kinds and runs).
  HandShape shape;
  double PayMultiplier = 0;
  std::string HandName;
  int Winnings = 0;
  // 1 for the cards as dealt, +1 with every draw; kept by the game round.
  int DrawCount = 0;

 private:
  doorkit::DoorServices kit_;
  Cards& cards_;
  Table& table_;
  contest::Players& players_;
};

}  // namespace game
