#include "game/hands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "card_text.h"
#include "support/test_door.h"

namespace {

using card_text::Cells;
using card_text::Cp437;
using card_text::Cyan;
using card_text::SetHand;

class HandsTest : public ::testing::Test {
 protected:
  void SetUp() override { door.OpenLocal(); }

  testing_support::TestDoor door;
  game::Cards cards{door.kit};
  game::Table table{door.kit, cards};
  contest::Players players{door.kit};
  game::Hands hands{door.kit, cards, table, players};
};

struct NameCase {
  const char* hand;
  const char* name;
  double multiplier;
};

TEST_F(HandsTest, EveryHandIsNamedAndPricedOnTheTable) {
  const NameCase cases[] = {
      {"TH AH QH JH KH", "  ROYAL  FLUSH  ", 30},
      {"AS KS QS JS TS", "  ROYAL  FLUSH  ", 30},
      {"9C KC JC TC QC", " Straight Flush ", 25},
      {"3D AD 5D 2D 4D", " Straight Flush ", 25},  // ace low: not royal
      {"AH 2S 3D 4C 5H", "    Straight    ", 5},
      {"KS AH TD QC JH", "    Straight    ", 5},
      {"8H 6S TD 7C 9H", "    Straight    ", 5},
      {"JH QS KD AC 2H", "    Nothing     ", 0},  // ranks do not wrap past the king
      {"QH KS AD 2C 3H", "    Nothing     ", 0},
      {"2H 3S 4D 5C 9H", "    Nothing     ", 0},
      {"2H 5S 9D JC KH", "    Nothing     ", 0},
      {"7H 7S 7D 7C KH", " Four Of A Kind ", 20},
      {"AH KS AS AD AC", " Four Of A Kind ", 20},  // the ace as 14 plays no part in counts
      {"3H 3S 9D 9C 3C", "   Full House   ", 15},
      {"KH AS KD AC AH", "   Full House   ", 15},
      {"2S 5S 9S JS KS", "      Flush     ", 10},
      {"AH 3H 7H 9H KH", "      Flush     ", 10},
      {"QH QS QD 4C 9H", "Three Of A Kind ", 4},
      {"5H 5S JD JC 2H", "    Two Pair    ", 2},
      {"AH KS AD KC 9H", "    Two Pair    ", 2},
      {"2H 2S 7D 9C KH", "    One Pair    ", 1},
      {"AH KS AD 4C 9H", "    One Pair    ", 1},
      {"2H 3H 4H 5H 5S", "    One Pair    ", 1},  // a straight flush draw with a pair
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.hand);
    SetHand(cards, c.hand);
    // A full copy taken beforehand, since the evaluation sorts the cards and the order the player
    // sees must not change.
    const game::CardTable before = cards.HandCards;

    hands.EvaluateHand();

    EXPECT_EQ(hands.HandName, c.name);
    EXPECT_EQ(hands.PayMultiplier, c.multiplier);
    EXPECT_EQ(hands.HandName.size(), 16u);
    for (int i = 1; i <= 5; ++i) {  // only the working copy is sorted
      EXPECT_EQ(cards.HandCards[i].Rank, before[i].Rank);
      EXPECT_EQ(cards.HandCards[i].Suit, before[i].Suit);
    }
    // The name is padded to 16 characters to fill the box: with a frame bar on either side it
    // takes the 18 cells of columns 32 to 49.
    EXPECT_EQ(Cells(door.screen, 4, 32, 18), Cp437("│") + c.name + Cp437("│"));
    EXPECT_EQ(door.screen.At(4, 33).attr, Cyan());
    EXPECT_EQ(Cells(door.screen, 3, 32, 18), Cp437("┌────────────────┐"));
  }
}

TEST_F(HandsTest, EvaluationResultsMatchTheirMeaning) {
  struct Case {
    const char* hand;
    int pairs, kind, full_house, straight, flush;
  };
  const Case cases[] = {
      {"TH AH QH JH KH", 0, 0, 0, 5, 4},  {"AH 2S 3D 4C 5H", 0, 0, 0, 4, 0},
      {"2H 3S 4D 5C 9H", 0, 0, 0, 2, 0},  {"2S 5S 9S JS KH", 0, 0, 0, -4, 3},
      {"2H 5S 9S JS KS", 0, 0, 0, -4, 0},  // counted from the lowest card: stops at once
      {"2S 5S 9S JS 2H", 1, 0, 0, -4, 0},  // sorted 2S 2H 5S...: equal ranks keep their order
      {"3H 3S 9D 9C 3C", 0, 0, 1, -4, 0}, {"QH QS QD 4C 9H", 0, 3, 0, -4, 0},
      {"7H 7S 7D 7C KH", 0, 4, 0, -4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hand);
    SetHand(cards, c.hand);
    hands.EvaluateHand();
    EXPECT_EQ(hands.shape.pairs, c.pairs);
    EXPECT_EQ(hands.shape.kind, c.kind);
    EXPECT_EQ(hands.shape.full_house, c.full_house);
    EXPECT_EQ(hands.shape.straight_run, c.straight);
    EXPECT_EQ(hands.shape.flush_run, c.flush);
  }
}

TEST_F(HandsTest, AnEmptyHandIsNothing) {
  // Five blank entries agree in rank and suit, yet they must count neither as a set of equal cards
  // nor as a flush.
  cards.HandCards = {};
  hands.EvaluateHand();
  EXPECT_EQ(hands.HandName, "    Nothing     ");
  EXPECT_EQ(hands.PayMultiplier, 0);
}

TEST_F(HandsTest, PayHandTakesTheBetAndPaysTheProductAboveOne) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* what;
    const char* hand;
    double bet;
    int draw_count;
    std::int32_t money;
    std::int32_t money_after;
    int winnings;
  };
  const Case cases[] = {
      {"three of a kind as dealt", "QH QS QD 4C 9H", 10, 1, 100, 130, 40},
      {"three of a kind after a draw", "QH QS QD 4C 9H", 10, 2, 100, 110, 20},
      {"three of a kind after three draws", "QH QS QD 4C 9H", 10, 4, 100, 110, 20},
      {"nothing", "2H 5S 9D JC KH", 5, 1, 100, 95, 0},
      {"straight as dealt", "8H 6S TD 7C 9H", 7, 1, 100, 128, 35},
      {"two pair after a draw", "5H 5S JD JC 2H", 5, 2, 100, 100, 5},
      {"one pair, bet 1, as dealt", "2H 2S 7D 9C KH", 1, 1, 100, 99, 0},
      {"one pair, bet 2, as dealt", "2H 2S 7D 9C KH", 2, 1, 100, 100, 2},
      {"one pair, bet 2, after a draw", "AH KS AD 4C 9H", 2, 2, 100, 98, 0},
      {"one pair, bet 3, after a draw", "AH KS AD 4C 9H", 3, 2, 100, 98, 1},
      {"royal flush after a draw, odd bet", "AS KS QS JS TS", 3, 2, 3, 45, 45},
      {"royal flush beyond the money's range", "AS KS QS JS TS", kMax, 1, kMax, kMax, kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetHand(cards, c.hand);
    hands.EvaluateHand();
    players.record.SetMoney(c.money);
    players.Bet = c.bet;
    hands.DrawCount = c.draw_count;
    hands.Winnings = 99;  // left over from an earlier hand

    hands.PayHand();

    EXPECT_EQ(players.record.Money(), c.money_after);
    EXPECT_EQ(hands.Winnings, c.winnings);
  }
}

}  // namespace
