/*
 * Fills the hand slots in order and then the deck from its top down, swapping each slot with the
 * place where the wanted card lies now.
 */
#include "support/card_rig.h"

#include <gtest/gtest.h>

#include <utility>

namespace testing_support {

const std::vector<game::Card> kThreeKings = {{13, 1}, {13, 2}, {2, 3}, {13, 3}, {7, 4}};

void RigCards(game::Cards& c, const std::vector<game::Card>& hand,
              const std::vector<game::Card>& next) {
  auto exchange = [](game::Card& a, game::Card& b) {
    std::swap(a.Rank, b.Rank);
    std::swap(a.Suit, b.Suit);
  };
  auto place = [&](game::Card& slot, const game::Card& wanted) {
    auto same = [&](const game::Card& x) { return x.Rank == wanted.Rank && x.Suit == wanted.Suit; };
    if (same(slot)) return;
    // This search also covers slots already filled, so a card named in both lists would leave the
    // hand again for the deck.
    for (int i = 1; i <= 5; ++i) {
      if (&c.HandCards[i] != &slot && same(c.HandCards[i])) return exchange(slot, c.HandCards[i]);
    }
    for (int e = 1; e <= c.CardsLeft && e <= 52; ++e) {
      if (same(c.Deck[e])) return exchange(slot, c.Deck[e]);
    }
    ADD_FAILURE() << "card " << wanted.Rank << "/" << wanted.Suit << " is not to be had";
  };
  for (std::size_t i = 0; i < hand.size() && i < 5; ++i) place(c.HandCards[i + 1], hand[i]);
  for (std::size_t i = 0; i < next.size(); ++i) {
    // With 47 cards left, next[0] goes to entry 47 and next[1] to entry 46; wishes below entry 1
    // are dropped.
    int entry = c.CardsLeft - static_cast<int>(i);
    if (entry >= 1) place(c.Deck[entry], next[i]);
  }
}

}  // namespace testing_support
