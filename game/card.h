#pragma once
// How a card is coded: nothing but the card itself, for every part that deals in cards.

#include <array>

namespace game {

// Rank 1..13 (1 ace, 11 jack, 12 queen, 13 king), Suit 1..4 (hearts, spades, diamonds,
// clubs), 0 an empty entry. Hold 0 = HOLD, 1 = DROP.
struct Card {
  int Rank = 0;
  int Suit = 0;
  int Hold = 0;
};

// Entries 1 to 52; entry 0 is never used.
using CardTable = std::array<Card, 53>;

}  // namespace game
