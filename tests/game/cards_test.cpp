#include "game/cards.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "card_text.h"
#include "support/test_door.h"

namespace {

using card_text::BlackOnWhite;
using card_text::BlueOnWhite;
using card_text::Cells;
using card_text::Cp437;
using card_text::ParseCard;
using card_text::RedOnWhite;
using game::Card;
using game::Cards;

// Rank and suit as one number 0..51, or -1 for anything that is not a real card.
int CardId(const Card& c) {
  // An emptied entry also gives -1, so a test that finds no -1 among the ids knows that no blank
  // slipped in.
  if (c.Rank < 1 || c.Rank > 13 || c.Suit < 1 || c.Suit > 4) return -1;
  // The ace of hearts (suit 1, rank 1) gives 0, the ace of spades (suit 2) gives 13, and the king
  // of clubs gives 3 * 13 + 12 = 51.
  return (c.Suit - 1) * 13 + c.Rank - 1;
}

// The cards of hand entries 1..5 and deck entries 1..CardsLeft, as ids.
std::vector<int> CardsInPlay(const Cards& cards) {
  std::vector<int> ids;
  // Doubles are kept in the list; callers put it into a set and compare sizes to find them. It
  // reads deck entries up to CardsLeft, so that count must be right first.
  for (int i = 1; i <= 5; ++i) ids.push_back(CardId(cards.HandCards[i]));
  for (int e = 1; e <= cards.CardsLeft; ++e) ids.push_back(CardId(cards.Deck[e]));
  return ids;
}

bool IsEmpty(const Card& c) {
  return c.Rank == 0 && c.Suit == 0 && c.Hold == game::HoldMark::kHold;
}

class CardsTest : public ::testing::Test {
 protected:
  void SetUp() override { door.OpenRemote(); }

  // The door must stay declared before the cards, because members are built in this order and
  // Cards is constructed from door.kit.
  testing_support::TestDoor door;
  Cards cards{door.kit};
};

TEST_F(CardsTest, RanksAndSuitsAreWrittenInTheirColours) {
  const std::vector<std::pair<int, std::string>> ranks = {
      {1, "A"}, {2, "2"}, {9, "9"}, {10, "10"}, {11, "J"}, {12, "Q"}, {13, "K"}, {0, "0"}};
  // Rank 0, which no real card has, comes out as its plain number.
  for (const auto& [rank, text] : ranks) EXPECT_EQ(Cards::RankText(rank), text) << rank;

  struct SuitCase {
    int suit;
    std::string symbol;
    std::uint8_t attr;
  };
  // Suits are numbered hearts, spades, diamonds, clubs, which is not the order of their symbol
  // bytes 3 to 6.
  const SuitCase suits[] = {{1, "\x03", RedOnWhite()},
                            {2, "\x06", BlackOnWhite()},
                            {3, "\x04", RedOnWhite()},
                            {4, "\x05", BlackOnWhite()}};
  for (const auto& c : suits) {
    cards.SetSuitSymbol(c.suit);
    EXPECT_EQ(cards.SuitSymbol, c.symbol) << c.suit;
    door.kit.output.Locate(1, 1);
    // Two letters are printed from column 1, so looking at the Y in column 2 shows that the colour
    // holds for the whole text and not just its first character.
    std::string text = "XY";
    cards.SuitPrint(text, c.suit);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(door.screen.At(1, 2).ch, 'Y');
    EXPECT_EQ(door.screen.At(1, 2).attr, c.attr) << c.suit;
  }

  // Drops the bytes sent for the four real suits, so that the check after the loop sees what the
  // bad suits send.
  door.TakeSent();
  // A suit outside 1 to 4 prints nothing, yet the caller's text is still emptied.
  for (int suit : {0, 5, -1}) {
    std::string text = "Z";
    cards.SuitPrint(text, suit);
    EXPECT_TRUE(text.empty()) << suit;
  }
  EXPECT_EQ(door.TakeSent(), "");
  EXPECT_EQ(door.ScreenRow(1).find('Z'), std::string::npos);
}

TEST_F(CardsTest, ShuffleAndDealLeavesFortySevenCardsAndAFullSet) {
  for (int e = 1; e <= 52; ++e)
    cards.HandCards[e].Hold = game::HoldMark::kDrop;  // stale marks must not survive
  door.kit.output.Locate(5, 1);
  cards.ShuffleAndDeal();

  EXPECT_EQ(Cells(door.screen, 5, 1, 21), " Shuffling Deck..... ");
  EXPECT_EQ(door.screen.At(5, 21).attr, pc::MakeAttribute(14, 0));
  EXPECT_EQ(door.screen.CursorRow(), 6);
  EXPECT_EQ(door.screen.CursorColumn(), 1);
  EXPECT_EQ(door.TakeSent(), "\x1b[5;1H\x1b[1;33;40m Shuffling Deck..... \n\r\x1b[1;37;40m");

  ASSERT_EQ(cards.CardsLeft, 47);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_NE(CardId(cards.HandCards[i]), -1) << i;
    EXPECT_EQ(cards.HandCards[i].Hold, game::HoldMark::kHold) << i;
  }
  for (int e = 6; e <= 52; ++e) EXPECT_TRUE(IsEmpty(cards.HandCards[e])) << e;
  for (int e = 48; e <= 52; ++e) EXPECT_TRUE(IsEmpty(cards.Deck[e])) << e;
  std::vector<int> ids = CardsInPlay(cards);
  EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), 52u);
  EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).count(-1), 0u);
}

TEST(CardsDealTest, TheHandIsTheTopFiveOfTheShuffledDeck) {
  // Two doors with the same generator and clock: one shuffles only, one deals.
  testing_support::TestDoor shuffled_door;
  testing_support::TestDoor dealt_door;
  shuffled_door.OpenLocal();
  dealt_door.OpenLocal();
  Cards shuffled(shuffled_door.kit);
  Cards dealt(dealt_door.kit);

  for (int e = 1; e <= 52; ++e)
    shuffled.HandCards[e] = Card{(e - 1) % 13 + 1, (e - 1) / 13 + 1, game::HoldMark::kDrop};
  shuffled.ShuffleDeck(shuffled.Deck, 52);
  for (int e = 1; e <= 52; ++e) EXPECT_TRUE(IsEmpty(shuffled.HandCards[e])) << e;
  std::set<int> ids;
  for (int e = 1; e <= 52; ++e) ids.insert(CardId(shuffled.Deck[e]));
  EXPECT_EQ(ids.size(), 52u);
  EXPECT_EQ(ids.count(-1), 0u);

  dealt.ShuffleAndDeal();
  for (int p = 1; p <= 5; ++p) {
    EXPECT_EQ(CardId(dealt.HandCards[p]), CardId(shuffled.Deck[53 - p])) << p;
  }
  for (int e = 1; e <= 47; ++e) EXPECT_EQ(CardId(dealt.Deck[e]), CardId(shuffled.Deck[e])) << e;
}

TEST_F(CardsTest, ReplaceCardTakesTopCardsInEntryOrder) {
  cards.ShuffleAndDeal();
  const game::CardTable hand = cards.HandCards;
  const game::CardTable deck = cards.Deck;
  for (int i : {1, 3, 5}) cards.HandCards[i].Hold = game::HoldMark::kDrop;

  for (int i = 1; i <= 5; ++i) {
    if (cards.HandCards[i].Hold == game::HoldMark::kDrop) cards.ReplaceCard(i);
  }

  EXPECT_EQ(cards.CardsLeft, 44);
  EXPECT_EQ(CardId(cards.HandCards[1]), CardId(deck[47]));
  EXPECT_EQ(CardId(cards.HandCards[3]), CardId(deck[46]));
  EXPECT_EQ(CardId(cards.HandCards[5]), CardId(deck[45]));
  EXPECT_EQ(CardId(cards.HandCards[2]), CardId(hand[2]));
  EXPECT_EQ(CardId(cards.HandCards[4]), CardId(hand[4]));
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(cards.HandCards[i].Hold, game::HoldMark::kHold) << i;
  for (int e = 45; e <= 47; ++e) EXPECT_TRUE(IsEmpty(cards.Deck[e])) << e;

  // The dropped cards are gone until the next shuffle: neither in the hand nor in the deck.
  std::vector<int> ids = CardsInPlay(cards);
  std::set<int> in_play(ids.begin(), ids.end());
  EXPECT_EQ(in_play.size(), 49u);
  for (int i : {1, 3, 5}) EXPECT_EQ(in_play.count(CardId(hand[i])), 0u) << i;
}

TEST_F(CardsTest, ReplaceCardOnAnEmptyDeckDealsFromTheCardsNotInTheHand) {
  card_text::SetHand(cards, "AH KS TD 2C 7H");
  std::set<int> old_hand;
  for (int i = 1; i <= 5; ++i) {
    old_hand.insert(CardId(cards.HandCards[i]));
    cards.HandCards[i].Hold = game::HoldMark::kDrop;
  }
  cards.Deck = {};
  cards.CardsLeft = 0;

  for (int i = 1; i <= 5; ++i) cards.ReplaceCard(i);

  // A fresh deck of the 47 other cards was formed; five of them are now the hand.
  EXPECT_EQ(cards.CardsLeft, 42);
  std::vector<int> ids = CardsInPlay(cards);
  std::set<int> in_play(ids.begin(), ids.end());
  EXPECT_EQ(in_play.size(), 47u);
  EXPECT_EQ(in_play.count(-1), 0u);
  for (int id : old_hand) EXPECT_EQ(in_play.count(id), 0u) << id;
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(cards.HandCards[i].Hold, game::HoldMark::kHold) << i;
}

TEST_F(CardsTest, ViewDeckFansEachSuitSortedByRank) {
  // Deck order on purpose unsorted; no diamonds left.
  const char* left[] = {"QS", "7C", "TS", "KH", "AS", "2C", "4S"};
  int n = 0;
  for (const char* code : left) cards.Deck[++n] = ParseCard(code);
  cards.Deck[n + 1] = ParseCard("9D");  // above CardsLeft: already dealt, never shown
  cards.CardsLeft = n;

  // The spades start three rows below the hearts although a card is six rows high, so blocks
  // overlap and a later suit covers the lower part of an earlier one.
  cards.ViewDeck(1, 25);

  // Hearts (rows 4..9): one card, shown whole; its lower half lies under the spades.
  EXPECT_EQ(Cells(door.screen, 4, 25, 9), Cp437("┌──────┐␣"));
  EXPECT_EQ(Cells(door.screen, 5, 25, 9), Cp437("│K␣␣␣␣␣│␣"));
  EXPECT_EQ(Cells(door.screen, 6, 25, 9), Cp437("│♥␣␣␣␣␣│␣"));
  // Spades (rows 7..12), shown whole since the diamonds' block is blank.
  const char* spades[] = {"┌─┌─┌──┌──────┐␣", "│A│4│10│Q␣␣␣␣␣│␣", "│♠│♠│♠␣│♠␣␣␣␣␣│␣",
                          "│␣│␣│␣␣│␣␣␣␣␣♠│␣", "│␣│␣│␣␣│␣␣␣␣␣Q│␣", "└─└─└──└──────┘␣"};
  // A covered card shows two columns, but a ten needs three because its rank has two digits. The
  // ace starts at column 25, the four at 27, the ten at 29 and the queen at 32, and the last of
  // the 16 cells is the blank to the right of her frame.
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(Cells(door.screen, 7 + k, 25, 16), Cp437(spades[k])) << "row " << 7 + k;
  }
  // Clubs (rows 13..18).
  const char* clubs[] = {"┌─┌──────┐", "│2│7␣␣␣␣␣│", "│♣│♣␣␣␣␣␣│",
                         "│␣│␣␣␣␣␣♣│", "│␣│␣␣␣␣␣7│", "└─└──────┘"};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(Cells(door.screen, 13 + k, 25, 10), Cp437(clubs[k])) << "row " << 13 + k;
  }
  EXPECT_EQ(door.ScreenRow(19), "");
  EXPECT_EQ(door.ScreenRow(3), "");

  // Colours: the frame blue, ranks and symbols in the suit's colour.
  EXPECT_EQ(door.screen.At(7, 25).attr, BlueOnWhite());
  EXPECT_EQ(door.screen.At(8, 26).attr, BlackOnWhite());   // A of spades
  EXPECT_EQ(door.screen.At(9, 31).attr, BlackOnWhite());   // the blank after the ten's ♠
  EXPECT_EQ(door.screen.At(10, 38).attr, BlackOnWhite());  // ♠ of the queen
  EXPECT_EQ(door.screen.At(10, 37).attr, BlueOnWhite());
  EXPECT_EQ(door.screen.At(5, 26).attr, RedOnWhite());  // K of hearts

  // The cursor ends where the information pause writes its "Press Any Key", so moving it here
  // moves that prompt too.
  EXPECT_EQ(door.screen.CursorRow(), 19);
  EXPECT_EQ(door.screen.CursorColumn(), 35);
}

TEST_F(CardsTest, ViewDeckOfAnEmptyDeckDrawsNoCards) {
  cards.CardsLeft = 0;
  cards.ViewDeck(1, 25);
  // No frame may appear for a suit without cards; the cursor is still placed as after a full view.
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(door.ScreenRow(row), "") << row;
  EXPECT_EQ(door.screen.CursorRow(), 19);
  EXPECT_EQ(door.screen.CursorColumn(), 35);
}

}  // namespace
