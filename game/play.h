#pragma once
// Playing a hand: the game from "Begin game" until the caller quits or runs out of money.
// It shows the money, deals, asks for a bet, draws the table and runs the command loop in
// which cards are held or dropped, replacements drawn, the hand stayed and paid.
//
// The sequences of the game hand over to each other (set-up, card area, play screen,
// command loop, settlement, play screen again ...). Each returns the step it continues
// with and Run carries them out one after the other, so a long game never grows the stack.

#include <string>

#include "contest/player.h"
#include "contest/scores.h"
#include "contest/settings.h"
#include "doorkit/door_services.h"
#include "game/cards.h"
#include "game/hands.h"
#include "game/info.h"
#include "game/table.h"

namespace game {

class Play {
 public:
  enum class Step { kSetUpScreen, kDrawCardArea, kPlayScreen, kCommandLoop, kSettleHand };

  Play(doorkit::DoorServices kit, Cards& cards, Table& table, contest::Players& players,
       Hands& hands, contest::Scores& scores, Info& info, const contest::Settings& settings);

  // The game's entry from the main menu: reloads the caller, stakes a caller below $10 to
  // $100, shows the money, shuffles and deals, then plays. Ends in the exit sequence.
  [[noreturn]] void BeginGame();
  // Carries out the game's sequences from step on. Ends in the exit sequence.
  [[noreturn]] void Run(Step step);
  // Carries out one sequence and gives the one it continues with.
  Step Next(Step step);

  // The table panel, the odds and first bet at the start of a game, the buttons.
  Step SetUpScreen();
  // The sunken card area; the play screen then draws everything on it in full.
  Step DrawCardArea();
  // HELP and ODDS buttons, the five card slots and the hand's name.
  Step PlayScreen();
  // Reads and carries out commands until the hand ends (or a screen is to be redrawn).
  Step CommandLoop();
  // Pays the hand, takes the next bet and deals the next hand.
  Step SettleHand();

  // Switches card "1" to "5" between HOLD and DROP; any other key does nothing.
  void ToggleHold(const std::string& key);
  // Replaces every card marked DROP and counts a draw.
  void DrawCards();
  // The bet bar and prompt: returns with a bet between 1 and the money in Bet, or leaves
  // through the exit sequence (Q, or no money left).
  void BetInput();
  void BetPromptBox();
  void ClearButtonRows();
  void TopButtons();

  // The deal plus the draws a hand allows, from the DRAWS setting: its numeric value held
  // to 3..5 (a hand ends once DrawsUsed reaches it).
  static double LimitDraws(const std::string& setting);

  double MaxDraws = 3;
  double DrawsUsed = 0;
  bool RedrawAll = false;
  int SilentDraw = 0;
  std::string CommandKey;
  std::string BetText;

 private:
  // The help or odds pause for CommandKey; true when the card area is to be drawn again.
  bool ShowPanel();
  // Prints a button label in blue on white at a place.
  void Label(int row, int column, std::string_view text);

  doorkit::DoorServices kit_;
  Cards& cards_;
  Table& table_;
  contest::Players& players_;
  const contest::Settings& settings_;
  Hands& hands_;
  contest::Scores& scores_;
  Info& info_;
  std::size_t minutes_width_ = 4;  // the widest minutes text printed on row 1
};

}  // namespace game
