// Playing a hand: the bet prompt, the command loop, draws, settlement and the next deal.

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "game/game.h"
#include "host/door_error.h"
#include "pc/text_screen.h"
#include "support/card_rig.h"
#include "support/scripted_door.h"

namespace {

using game::Card;
using testing_support::Agreement;
using testing_support::Cells;
using testing_support::kThreeKings;
using testing_support::RigCards;
using testing_support::SameRows;
using testing_support::ScriptedDoor;

// The bet bar is up: "BET" and "QUIT" stand on the button row.
bool BetBarShown(const pc::TextScreen& screen) {
  return Cells(screen, 4, 13, 3) == "BET" && Cells(screen, 4, 64, 4) == "QUIT";
}

// The five cards on the table are real cards, each once.
void ExpectRealHand(const game::Cards& cards) {
  std::set<std::pair<int, int>> seen;
  for (int i = 1; i <= 5; ++i) {
    const Card& card = cards.HandCards[i];
    EXPECT_TRUE(card.Rank >= 1 && card.Rank <= 13 && card.Suit >= 1 && card.Suit <= 4);
    seen.insert({card.Rank, card.Suit});
  }
  EXPECT_EQ(seen.size(), 5u);
}

// An amount as the bet bar shows it: 15 characters.
std::string Amount(int value) {
  std::string text = std::to_string(value);
  text.resize(15, ' ');
  return text;
}

class PlayTest : public ::testing::Test {
 protected:
  PlayTest() {
    door.OpenRemote();
    game.NameProgram();
    game.settings.draws = "3";
  }

  // Plays from "Begin game" until the exit sequence ends the program.
  void PlayGame() { EXPECT_THROW(game.play.BeginGame(), host::ProgramExit); }

  ScriptedDoor door;
  game::Game game{door.kit};
};

// Hearts 1, spades 2, diamonds 3, clubs 4.
const std::vector<Card> kNothing = {{2, 1}, {5, 2}, {9, 3}, {11, 4}, {13, 1}};

TEST_F(PlayTest, BetPromptTakesDigitsWithinTheMoney) {
  struct Case {
    const char* keys;
    double bet;
  };
  const std::vector<Case> cases = {
      {"123\r", 12},          // the 3 would make 123 > 50 and goes again
      {"123\b\r", 1},         // Backspace takes the last digit
      {"12\x7f\r", 1},        // so does DEL
      {"\b5x\x1b!B0\r", 50},  // other keys change nothing; 50 is all the money
      {"0\r0\r9\r", 9},       // a zero bet is not taken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ScriptedDoor door;
    door.OpenRemote();
    game::Game game(door.kit);
    game.players.record.SetMoney(50);
    door.Keys(c.keys);
    game.play.BetInput();
    EXPECT_TRUE(door.ScriptDone());
    EXPECT_EQ(game.players.Bet, c.bet);
    EXPECT_EQ(game.players.MoneyLeft, 50 - c.bet);
    EXPECT_EQ(game.players.record.Money(), 50);  // the bet is taken only when the hand ends
    for (int row = 3; row <= 5; ++row)
      EXPECT_EQ(Cells(door.screen, row, 12, 58), std::string(58, ' '));
    EXPECT_EQ(Agreement(door), "");
  }
}

TEST_F(PlayTest, EnterOnNothingBlanksTheBarAndShowsBothAmounts) {
  game.players.record.SetMoney(50);
  door.Keys("\r7\r");
  game.play.BetInput();
  const pc::TextScreen& before = door.Before(0);
  EXPECT_TRUE(BetBarShown(before));
  EXPECT_EQ(Cells(before, 4, 18, 15), "0              ");
  EXPECT_EQ(Cells(before, 4, 42, 15), "50             ");
  const pc::TextScreen& blank = door.Before(1);
  EXPECT_EQ(Cells(blank, 3, 12, 58), std::string(58, ' '));
  EXPECT_EQ(Cells(blank, 4, 12, 58),
            std::string(6, ' ') + "0" + std::string(23, ' ') + "50" + std::string(26, ' '));
  EXPECT_EQ(game.players.Bet, 7);
}

TEST_F(PlayTest, QuitAtTheBetPromptKeepsTheMoney) {
  game.players.LoadPlayer();
  game.players.record.SetMoney(200);
  door.Keys("50QN");
  EXPECT_THROW(game.play.BetInput(), host::ProgramExit);
  EXPECT_EQ(game.players.QuitFlag, 2);
  EXPECT_EQ(door.StoredMoney(), 200);
}

TEST_F(PlayTest, NoMoneyLeftEndsTheGameWithoutAKey) {
  game.players.LoadPlayer();
  game.players.record.SetMoney(0);
  door.Keys("N");  // the scores question of the exit sequence
  EXPECT_THROW(game.play.BetInput(), host::ProgramExit);
  EXPECT_NE(ScriptedDoor::Row(door.Before(0), 10).find("Would you like to see the scores"),
            std::string::npos);
  EXPECT_EQ(door.StoredMoney(), 0);
}

TEST_F(PlayTest, AGameBeginsWithTheOddsAndAStakeForThePoor) {
  door.Keys("x");
  std::size_t bet = door.Queued();
  door.Keys("5\rSQN");
  PlayGame();
  const pc::TextScreen& odds = door.Before(0);
  EXPECT_EQ(ScriptedDoor::Row(odds, 6).find("You Have"), std::string::npos);
  EXPECT_EQ(Cells(odds, 8, 14, 11), "Royal Flush");
  EXPECT_EQ(Cells(odds, 19, 35, 13), "Press Any Key");
  // After the key the panel stays, its bottom line mended, while the bet is asked for.
  const pc::TextScreen& asking = door.Before(bet);
  EXPECT_EQ(Cells(asking, 8, 14, 11), "Royal Flush");
  EXPECT_EQ(Cells(asking, 19, 35, 13), std::string(13, '\xC4'));
  EXPECT_EQ(Cells(asking, 17, 22, 38), "Insert your bet, press ENTER when done");
  EXPECT_EQ(Cells(asking, 4, 42, 3), "100");  // a new player is staked $100
  EXPECT_NE(door.line->Sent().find("You Have \x1b[1;33;40m$100"), std::string::npos);
  EXPECT_EQ(Agreement(door), "");
}

TEST_F(PlayTest, DrawsSettingLimitsTheDrawsOfAHand) {
  struct Case {
    const char* draws;
    int allowed;  // draws after the deal
  };
  const std::vector<Case> cases = {{"3", 2}, {"", 2},  {"2", 2}, {"abc", 2},
                                   {"4", 3}, {"5", 4}, {"9", 4}, {"4.9", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("DRAWS=") + c.draws);
    ScriptedDoor door;
    door.OpenRemote();
    game::Game game(door.kit);
    game.NameProgram();
    game.settings.draws = c.draws;
    door.Keys("x5\r");
    for (int d = 1; d < c.allowed; ++d) door.Keys("1D");
    door.Keys("1");
    std::size_t last_draw = door.Queued();
    door.Keys("D");
    std::size_t next_bet = door.Queued();
    door.Keys("QN");
    EXPECT_THROW(game.play.BeginGame(), host::ProgramExit);
    EXPECT_TRUE(door.ScriptDone());
    EXPECT_FALSE(BetBarShown(door.Before(last_draw)));
    EXPECT_EQ(Cells(door.Before(last_draw), 4, 20, 4), "DRAW");
    // The last allowed draw ends the hand without a further key.
    EXPECT_TRUE(BetBarShown(door.Before(next_bet)));
  }
}

TEST_F(PlayTest, HandIsPaidInFullAsDealtAndAtHalfAfterADraw) {
  struct Case {
    const char* commands;
    std::vector<Card> hand;
    int money;
  };
  // A bet of 10: three of a kind pays 4 times as dealt, 2 times after any draw.
  const std::vector<Case> cases = {
      {"S", kThreeKings, 130},
      {"5DS", kThreeKings, 110},  // the seven replaced by a nine: still three kings
      {"DS", kThreeKings, 110},   // a draw with every card held still counts
      {"5DD", kThreeKings, 110},  // the second draw ends the hand by itself
      {"S", kNothing, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    ScriptedDoor door;
    door.OpenRemote();
    game::Game game(door.kit);
    game.NameProgram();
    game.settings.draws = "3";
    door.on_key = [&](std::size_t k) {
      if (k == 0) RigCards(game.cards, c.hand, {{9, 2}, {4, 1}});  // dealt, not yet shown
    };
    door.Keys("x10\r");
    door.Keys(c.commands);
    std::size_t next_bet = door.Queued();
    door.Keys("QN");
    EXPECT_THROW(game.play.BeginGame(), host::ProgramExit);
    EXPECT_TRUE(door.ScriptDone());
    ASSERT_TRUE(BetBarShown(door.Before(next_bet)));
    EXPECT_EQ(Cells(door.Before(next_bet), 4, 42, 15), Amount(c.money));
    contest::Players reader(door.kit);
    std::vector<contest::PlayerRecord> records = reader.ReadAll();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].Money(), c.money);
    EXPECT_EQ(Agreement(door), "");
  }
}

TEST_F(PlayTest, PanelsAndTheViewRestoreTheSameHand) {
  for (const char* command : {"H", "O", "V"}) {
    SCOPED_TRACE(command);
    ScriptedDoor door;
    door.OpenRemote();
    game::Game game(door.kit);
    game.NameProgram();
    door.Keys("x5\r2");
    std::size_t asked = door.Queued();
    door.Keys(command);
    std::size_t paused = door.Queued();
    door.Keys("x");
    std::size_t back = door.Queued();
    door.Keys("SQN");
    std::array<Card, 6> hand_before{};
    std::array<Card, 6> hand_after{};
    double bet_after = 0;
    door.on_key = [&](std::size_t k) {
      if (k == asked) std::copy_n(game.cards.HandCards.begin(), 6, hand_before.begin());
      if (k == back) {
        std::copy_n(game.cards.HandCards.begin(), 6, hand_after.begin());
        bet_after = game.players.Bet;
      }
    };
    EXPECT_THROW(game.play.BeginGame(), host::ProgramExit);
    EXPECT_EQ(Cells(door.Before(paused), 19, 35, 13), "Press Any Key");
    EXPECT_TRUE(SameRows(door.Before(asked), door.Before(back)));
    for (int i = 1; i <= 5; ++i) {
      EXPECT_EQ(hand_after[i].Rank, hand_before[i].Rank);
      EXPECT_EQ(hand_after[i].Suit, hand_before[i].Suit);
      EXPECT_EQ(hand_after[i].Hold, i == 2 ? game::HoldMark::kDrop : game::HoldMark::kHold);
    }
    EXPECT_EQ(bet_after, 5);
    EXPECT_EQ(Agreement(door), "");
  }
}

TEST_F(PlayTest, UnlistedKeysChangeNothingInTheCommandLoop) {
  door.Keys("x5\r");
  std::size_t first = door.Queued();
  const std::string ignored = "BQX60#\x1b\t\x7f";
  door.Keys(ignored);
  std::size_t stay = door.Queued();
  door.Keys("S");
  door.Chunk("\x08\x1b[A");  // typed at the next bet prompt: nothing there either
  door.Keys("QN");
  PlayGame();
  for (std::size_t k = first; k < stay; ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(SameRows(door.Before(first), door.Before(k + 1)));
  }
  EXPECT_EQ(Agreement(door), "");
}

TEST_F(PlayTest, TimeLeftLosesADigitWithoutLeavingItBehind) {
  const struct {
    double minutes;  // given to the session: one is held back, half a minute rounds down
    const char* before;
    const char* after;
  } cases[] = {{11.5, "10", "9"}, {1001.5, "1000", "999"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    ScriptedDoor door;
    door.OpenRemote(true, c.minutes);
    game::Game game(door.kit);
    game.NameProgram();
    door.Keys("x5\r");
    std::size_t later = door.Queued();
    door.Keys("11SQN");
    door.on_key = [&](std::size_t k) {
      if (k == later) door.clock.Advance(60);
    };
    EXPECT_THROW(game.play.BeginGame(), host::ProgramExit);
    EXPECT_EQ(ScriptedDoor::Row(door.Before(later), 1),
              std::string(31, ' ') + "Time Left -=> " + c.before);
    EXPECT_EQ(ScriptedDoor::Row(door.Before(later + 1), 1),
              std::string(31, ' ') + "Time Left -=> " + c.after);
  }
}

TEST_F(PlayTest, ToggleSwitchesAButtonBetweenHoldAndDrop) {
  door.Keys("x5\r");
  std::size_t k = door.Queued();
  door.Keys("44SQN");
  PlayGame();
  const int column = game::Table::SlotColumn(4);
  const struct {
    std::size_t moment;
    const char* label;
    std::uint8_t label_attr;
    std::uint8_t corner_attr;
  } shown[] = {{k, "HOLD", 0x71, 0x7F}, {k + 1, "DROP", 0x70, 0x70}, {k + 2, "HOLD", 0x71, 0x7F}};
  for (const auto& s : shown) {
    SCOPED_TRACE(s.label);
    const pc::TextScreen& screen = door.Before(s.moment);
    EXPECT_EQ(Cells(screen, 17, column + 3, 4), s.label);
    EXPECT_EQ(screen.At(17, column + 3).attr, s.label_attr);
    EXPECT_EQ(screen.At(16, column).attr, s.corner_attr);  // light when raised, dark pressed
  }
}

TEST_F(PlayTest, NextHandComesFromTheDeckOrAFreshShuffle) {
  for (int left : {20, 19}) {
    SCOPED_TRACE(left);
    ScriptedDoor door;
    door.OpenRemote();
    game::Game game(door.kit);
    game.NameProgram();
    auto& cards = game.cards;
    cards.ShuffleAndDeal();
    while (cards.CardsLeft > left) cards.ReplaceCard(1);
    std::vector<Card> top;
    for (int e = left; e > left - 5; --e) top.push_back(cards.Deck[e]);
    game.players.record.SetMoney(100);
    game.players.Bet = 5;
    game.hands.DrawCount = 1;
    game.hands.EvaluateHand();
    door.line->TakeSent();
    door.Keys("5\r");
    EXPECT_EQ(game.play.SettleHand(), game::Play::Step::kPlayScreen);
    bool shuffled = door.line->Sent().find(" Shuffling Deck..... ") != std::string::npos;
    EXPECT_EQ(shuffled, left < 20);
    EXPECT_EQ(cards.CardsLeft, left < 20 ? 47 : left - 5);
    for (int i = 1; i <= 5; ++i) {
      EXPECT_EQ(cards.HandCards[i].Hold, game::HoldMark::kHold);
      if (left >= 20) {
        EXPECT_EQ(cards.HandCards[i].Rank, top[i - 1].Rank);
        EXPECT_EQ(cards.HandCards[i].Suit, top[i - 1].Suit);
      }
    }
    EXPECT_EQ(game.play.DrawsUsed, 1);
    EXPECT_EQ(game.hands.DrawCount, 1);
    EXPECT_EQ(Cells(door.screen, 17, 14, 54), std::string(54, ' '));  // the message box is gone
  }
}

TEST_F(PlayTest, DroppingEveryCardOnEveryDrawNeverEmptiesTheTable) {
  game.settings.draws = "5";
  door.Keys("x5\r");
  // 47 cards after the deal; the first hand takes 20 and the second 2, so the third
  // starts from 15 and its fourth draw finds the deck empty.
  for (int draw = 0; draw < 4; ++draw) door.Keys("12345D");
  door.Keys("1\r12DS1\r");
  for (int draw = 0; draw < 4; ++draw) door.Keys("12345D");
  door.Keys("QN");
  int fewest = 52;
  door.on_key = [&](std::size_t) {
    ExpectRealHand(game.cards);
    fewest = std::min(fewest, game.cards.CardsLeft);
  };
  PlayGame();
  EXPECT_TRUE(door.ScriptDone());
  EXPECT_EQ(fewest, 0);
  EXPECT_EQ(Agreement(door), "");
}

}  // namespace
