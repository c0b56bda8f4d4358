#pragma once
// How a card is coded: nothing but the card itself, for every part that deals in cards.

#include <array>

namespace game {

// Whether the caller keeps a card of the hand at the draw (HOLD) or has it replaced (DROP).
enum class HoldMark { kHold, kDrop };

// Rank 1..13 (1 ace, 11 jack, 12 queen, 13 king), Suit 1..4 (hearts, spades, diamonds,
// clubs), 0 an empty entry.
struct Card {
  int Rank = 0;
  int Suit = 0;
  HoldMark Hold = HoldMark::kHold;
};

// Entries 1 to 52; entry 0 is never used.
using CardTable = std::array<Card, 53>;

}  // namespace game
