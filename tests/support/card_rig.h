#pragma once
// Setting up known cards for tests of the game: the hand on the table and the next cards
// of the deck are made the ones asked for by exchanging cards between the hand and the
// deck, so every card is still there once.

#include <vector>

#include "game/cards.h"

namespace testing_support {

// Hand entries 1 to 5 become hand (as many as given); the top of the deck becomes next,
// next[0] being the next card to be drawn. A card found neither in the hand nor in the
// deck is reported as a test failure.
void RigCards(game::Cards& cards, const std::vector<game::Card>& hand,
              const std::vector<game::Card>& next = {});

// Three kings, a two and a seven (no straight, no flush).
extern const std::vector<game::Card> kThreeKings;

}  // namespace testing_support
