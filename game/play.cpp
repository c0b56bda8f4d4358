#include "game/play.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "doorkit/text.h"
#include "game/box_chars.h"

namespace game {

namespace {

// The bet bar's amounts: the digits without a leading blank, padded to 15 characters.
std::string Amount(double value) {
  std::string text = doorkit::Digits(value);
  // The blanks wipe the digits of a longer amount printed before, as when 1000 becomes 50. A text
  // already longer than 15 is not cut.
  if (text.size() < 15) text.resize(15, ' ');
  return text;
}

bool IsDigitKey(const std::string& key) {
  return key.size() == 1 && key[0] >= '0' && key[0] <= '9';
}

// Backspace (8); DEL (127) too, which many of today's terminals send for that key.
bool IsBackspaceKey(const std::string& key) { return key == "\b" || key == "\x7f"; }

}  // namespace

Play::Play(doorkit::DoorServices kit, Cards& cards, Table& table, contest::Players& players,
           Hands& hands, contest::Scores& scores, Info& info, const contest::Settings& settings)
    : kit_(kit),
      cards_(cards),
      table_(table),
      players_(players),
      settings_(settings),
      hands_(hands),
      scores_(scores),
      info_(info) {}

// A setting of "4" stays 4, "1" becomes 3 and "9" becomes 5. As the deal counts as the first draw,
// a limit of 3 leaves the caller two draws.
double Play::LimitDraws(const std::string& setting) {
  return std::clamp(doorkit::Val(setting), 3.0, 5.0);
}

void Play::BeginGame() {
  auto& out = kit_.output;
  out.ClearScreen();
  out.CursorOff();
  players_.LoadPlayer();
  for (int i = 0; i < 5; ++i) out.NewLine();
  if (players_.record.Money() < 10) players_.record.SetMoney(100);
  out.PrintWhite("You Have ");
  out.PrintYellow("$" + doorkit::Digits(players_.record.Money()));
  out.NewLine();
  cards_.ShuffleAndDeal();
  DrawsUsed = 1;
  RedrawAll = true;
  hands_.DrawCount = 1;
  MaxDraws = LimitDraws(settings_.draws);
  Run(Step::kSetUpScreen);
}

void Play::Run(Step step) {
  for (;;) step = Next(step);
}

Play::Step Play::Next(Step step) {
  switch (step) {
    case Step::kSetUpScreen:
      return SetUpScreen();
    case Step::kDrawCardArea:
      return DrawCardArea();
    case Step::kPlayScreen:
      return PlayScreen();
    case Step::kCommandLoop:
      return CommandLoop();
    case Step::kSettleHand:
      return SettleHand();
  }
  // Reached only by a value that names no step.
  return Step::kSetUpScreen;
}

Play::Step Play::SetUpScreen() {
  auto& out = kit_.output;
  if (RedrawAll) {
    out.ClearScreen();
    out.CursorOff();
  }
  table_.DrawBox(2, 10, 62, 20, 0);
  if (players_.Bet == 0) {
    // The start of a game: the odds first, then the first bet over them.
    CommandKey = "O";
    info_.InfoScreen(CommandKey);
    out.Locate(19, 35);
    out.PrintBlackOnWhite(std::string(13, kBoxLine));
    BetPromptBox();
    BetInput();
    ClearButtonRows();
  }
  table_.DrawButton(0);
  TopButtons();
  return Step::kDrawCardArea;
}

Play::Step Play::DrawCardArea() {
  table_.DrawBox(6, 12, 58, 14, 1);
  RedrawAll = true;
  return Step::kPlayScreen;
}

Play::Step Play::PlayScreen() {
  table_.DrawBox(3, 64, 6, 3, 0);
  Label(4, 65, "ODDS");
  table_.DrawBox(3, 12, 6, 3, 0);
  Label(4, 13, "HELP");
  for (int i = 1; i <= 5; ++i) table_.DrawCardSlot(i, RedrawAll);
  hands_.EvaluateHand();
  if (RedrawAll) RedrawAll = false;
  return Step::kCommandLoop;
}

Play::Step Play::CommandLoop() {
  auto& out = kit_.output;
  for (;;) {
    out.Locate(1, 32);
    out.PrintRed("Time Left -=>");
    // Padded to the widest minutes shown there, so that fewer digits than last time leave
    // none of the old ones behind.
    std::string minutes = kit_.session.ShownMinutes;
    minutes_width_ = std::max(minutes_width_, minutes.size());
    minutes.resize(minutes_width_, ' ');
    out.PrintGreen(minutes);
    if (DrawsUsed >= MaxDraws) return Step::kSettleHand;

    out.Locate(22, 1);
    CommandKey = kit_.input.WaitKey();
    if (CommandKey == "S") {
      DrawsUsed = MaxDraws;
      continue;
    }
    if (CommandKey == "H" && ShowPanel()) return Step::kDrawCardArea;
    if (CommandKey == "V") {
      info_.InfoScreen(CommandKey);
      CommandKey = "R";
    }
    if (CommandKey == "R") {
      RedrawAll = true;
      return Step::kSetUpScreen;
    }
    if (CommandKey == "O" && ShowPanel()) return Step::kDrawCardArea;
    if (CommandKey == "D") DrawCards();
    ToggleHold(CommandKey);
  }
}

void Play::ToggleHold(const std::string& key) {
  if (key.size() != 1 || key[0] < '1' || key[0] > '5') return;
  int i = key[0] - '0';
  Card& card = cards_.HandCards[i];
  card.Hold = card.Hold == HoldMark::kHold ? HoldMark::kDrop : HoldMark::kHold;
  int column = Table::SlotColumn(i);
  table_.DrawBox(16, column, 10, 3, Table::HoldBoxStyle(card.Hold));
  kit_.output.Locate(17, column + 3);
  table_.HoldLabel(card.Hold);
}

void Play::DrawCards() {
  auto& out = kit_.output;
  out.Locate(4, 33);
  out.PrintWhiteOnBlue("  <<< WAIT >>>  ", {.blink = doorkit::Blink::kYes});
  table_.DrawButton(1);
  for (int i = 1; i <= 5; ++i) {
    if (cards_.HandCards[i].Hold != HoldMark::kDrop) continue;
    cards_.ReplaceCard(i);
    if (SilentDraw != 1) table_.DrawCardSlot(i, RedrawAll);
  }
  ++DrawsUsed;
  ++hands_.DrawCount;
  if (SilentDraw != 1) hands_.EvaluateHand();
  table_.DrawButton(0);
}

Play::Step Play::SettleHand() {
  BetPromptBox();
  ++players_.hands_played;
  hands_.PayHand();
  DrawsUsed = 0;
  hands_.DrawCount = 0;
  hands_.Winnings = 0;
  hands_.PayMultiplier = 0;
  BetInput();
  for (int i = 1; i <= 5; ++i) cards_.HandCards[i].Hold = HoldMark::kDrop;
  TopButtons();
  if (cards_.CardsLeft < 20) {
    table_.DrawBox(16, 14, 54, 3, 0);
    kit_.output.Locate(17, 30);
    cards_.ShuffleAndDeal();
  }
  // Deals the next hand: every card is replaced, unless a fresh deal left none marked.
  RedrawAll = false;
  SilentDraw = 1;
  DrawCards();
  SilentDraw = 0;
  ClearButtonRows();
  return Step::kPlayScreen;
}

void Play::BetPromptBox() {
  table_.DrawBox(16, 14, 54, 3, 0);
  kit_.output.Locate(17, 22);
  kit_.output.PrintYellowOnWhite("Insert your bet, press ENTER when done");
}

void Play::ClearButtonRows() {
  for (int k = 1; k <= 3; ++k) {
    kit_.output.Locate(15 + k, 14);
    kit_.output.PrintWhiteOnWhite(std::string(54, ' '));
  }
}

void Play::TopButtons() {
  table_.DrawBox(3, 26, 6, 3, 0);
  Label(4, 27, "STAY");
  table_.DrawBox(3, 50, 6, 3, 0);
  Label(4, 51, "VIEW");
  table_.DrawBox(3, 56, 8, 3, 0);
  Label(4, 57, "REDRAW");
}

void Play::BetInput() {
  auto& out = kit_.output;
  table_.DrawBox(3, 12, 50, 3, 0);
  Label(4, 13, "BET");
  Label(4, 37, "$$$");
  table_.DrawBox(3, 62, 8, 3, 0);
  Label(4, 64, "QUIT");

  CommandKey = " ";
  BetText.clear();
  for (;;) {
    if (IsBackspaceKey(CommandKey) && !BetText.empty()) BetText.pop_back();
    if (IsDigitKey(CommandKey)) BetText += CommandKey;
    if (CommandKey == "Q") {
      players_.QuitFlag = 2;
      scores_.ExitGame();
    }
    // A bet never exceeds the money: the digit that made it too large goes again.
    if (!BetText.empty() && doorkit::Val(BetText) > players_.record.Money()) BetText.pop_back();
    if (CommandKey == "\r") {
      for (int k = 1; k <= 3; ++k) {
        out.Locate(2 + k, 12);
        out.PrintWhiteOnWhite(std::string(58, ' '));
      }
      if (doorkit::Val(BetText) > 0) return;
    }
    players_.Bet = doorkit::Val(BetText);
    players_.MoneyLeft = players_.record.Money() - players_.Bet;
    out.Locate(4, 18);
    out.PrintYellow(Amount(players_.Bet));
    out.Locate(4, 42);
    out.PrintGreen(Amount(players_.MoneyLeft));
    if (players_.Bet == 0 && players_.MoneyLeft == 0) {
      CommandKey = "Q";  // no money left: the game ends without waiting for a key
    } else {
      CommandKey = kit_.input.WaitKey();
    }
  }
}

bool Play::ShowPanel() { return info_.InfoScreen(CommandKey) == Info::After::kDrawCardArea; }

void Play::Label(int row, int column, std::string_view text) {
  kit_.output.Locate(row, column);
  kit_.output.PrintBlueOnWhite(text);
}

}  // namespace game
