#pragma once
// What a hand of five cards is worth: its shape (pairs, kinds, a full house, the runs of a
// straight and a flush), its name and multiplier on the pay table, and what a bet wins.
// Pure functions of the cards and the bet; nothing here prints or keeps state.

#include <array>
#include <cstdint>
#include <string>

#include "game/card.h"

namespace game {

struct HandShape {
  // Rows 1 to 6 of the cards sorted by rank, lowest first (row 6: an ace above a king);
  // row 0 unused.
  std::array<Card, 7> sorted{};
  int pairs = 0;         // 1 one pair, 2 two pairs
  int kind = 0;          // 3 or 4 of a kind
  int full_house = 0;    // 1 for a full house
  int straight_run = 0;  // 4 or more: a straight; 5: ace high
  int flush_run = 0;     // 4: all five of one suit
};

// The shape of five cards.
HandShape ShapeOf(const std::array<Card, 5>& cards);

struct PayLine {
  std::string name;  // as the name box shows it, 16 characters
  double multiplier = 0;
};

// The pay table's line for a shape: "    Nothing     " and 0 when it pays nothing.
PayLine PayLineOf(const HandShape& shape);

struct Payout {
  std::int64_t stake = 0;  // the whole dollars the bet takes
  int winnings = 0;        // what the hand pays back
  double multiplier = 0;   // as paid: halved after a draw
};

// What a bet on a hand of that multiplier pays after draw_count deals (1 as dealt, more
// after a draw halve it); bets and winnings are whole dollars within int32.
Payout PayoutOf(double multiplier, double bet, int draw_count);

}  // namespace game
