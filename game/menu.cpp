#include "game/menu.h"

#include <string>

#include "game/pause.h"

namespace game {

namespace {

using PrintRoutine = void (doorkit::Output::*)(std::string_view, const doorkit::PrintLook&);

// A key worth showing back at the menu's prompt: a printable character. Control bytes,
// escape sequences and extended keys would move or garble the caller's screen.
bool Echoable(const std::string& key) { return key.size() == 1 && key[0] >= 32 && key[0] <= 126; }

// A key the main menu acts on.
bool MenuChoice(const std::string& key) {
  return key == "B" || key == "I" || key == "S" || key == "Q";
}

// The most keys that are no choice one redraw of the menu answers: a receive ring's worth.
constexpr int kKeysPerRedraw = 2048;

}  // namespace

Menu::Menu(doorkit::DoorServices kit, Cards& cards, Table& table, contest::Players& players,
           contest::Scores& scores, Info& info, Play& play)
    : kit_(kit),
      cards_(cards),
      table_(table),
      players_(players),
      scores_(scores),
      info_(info),
      play_(play) {}

void Menu::Enter() {
  players_.LoadPlayer();
  if (!kit_.session.AnsiCaller()) AskAnsi();
  TitleScreen();
  MainMenu();
}

// The default is no: whatever WaitKey gives other than "Y", Enter included, ends in Quit, which
// does not return.
void Menu::AskAnsi() {
  auto& out = kit_.output;
  out.NewLine();
  out.PrintWhite("This program REQUIRES ANSI Color AND ANSI Graphics!!");
  out.NewLine();
  out.PrintWhite("Can you display ANSI Color AND ANSI Graphics <y/N>");
  if (kit_.input.WaitKey() == "Y") {
    kit_.session.caller.ansi = true;
    kit_.status.DrawStatusLine();
    return;
  }
  out.PrintCyan("Please come back when you have upgraded to color!");
  out.NewLine();
  Quit();
}

double Menu::Draw() {
  kit_.machine.random.ReseedFromClock(kit_.machine.clock.Now());
  return kit_.machine.random.Next();
}

bool Menu::StarField() {
  static const std::array<std::string_view, 6> kStarKinds = {"*", ".", "+", "\xF8", "\xF9", "\xFA"};
  static const std::array<PrintRoutine, 6> kStarColours = {
      &doorkit::Output::PrintRed,    &doorkit::Output::PrintWhite, &doorkit::Output::PrintBlue,
      &doorkit::Output::PrintYellow, &doorkit::Output::PrintCyan,  &doorkit::Output::PrintGreen,
  };
  auto& out = kit_.output;
  int colour = 0;
  for (int i = 0; i < kStars; ++i) {
    int row = static_cast<int>(Draw() * 23) + 1;
    int column = static_cast<int>(Draw() * 78) + 1;
    const bool blink = static_cast<int>(Draw() * 30) == 0;  // one star in 30 blinks
    int kind = static_cast<int>(Draw() * 6) + 1;
    if (out.PollKey() == " ") return false;
    out.Locate(row, column);
    (out.*kStarColours[colour])(kStarKinds[kind - 1], {.blink = doorkit::BlinkIf(blink)});
    colour = (colour + 1) % 6;
  }
  return true;
}

void Menu::BannerLine(int row, std::string_view text, PrintRoutine print,
                      const doorkit::PrintLook& look) {
  const int column = doorkit::Output::CenterColumn(std::string(text));
  kit_.output.Locate(row, column);
  (kit_.output.*print)(text, look);
}

void Menu::TitleScreen() {
  auto& out = kit_.output;
  auto& session = kit_.session;
  out.ClearScreen();
  out.CursorOff();
  // A space during the stars skips the banner and the credits as well, straight to the menu.
  if (!StarField()) return;

  const std::string stars(39, '*');
  BannerLine(6, stars, &doorkit::Output::PrintWhite);
  BannerLine(7, " Kestrelwood Productions ", &doorkit::Output::PrintWhiteOnBlue);
  BannerLine(8, "and", &doorkit::Output::PrintBlue);
  BannerLine(9, " " + session.BbsName() + " ", &doorkit::Output::PrintWhiteOnBlue);
  BannerLine(10, "  Present  ", &doorkit::Output::PrintWhiteOnRed);
  BannerLine(11, session.ProgramTitle, &doorkit::Output::PrintCyan,
             {.blink = doorkit::Blink::kYes});
  BannerLine(12, session.VersionText, &doorkit::Output::PrintCyan);
  BannerLine(13, stars, &doorkit::Output::PrintBlue);
  // A space leaves out the credits; when the time runs out instead, they follow.
  if (WaitForSpace(kit_, kTitleSeconds)) return;

  table_.DrawBox(5, 20, 39, 10, 1);
  table_.DrawBox(6, 22, 35, 8, 0);
  int row = 8;
  for (std::string_view line : kCredits) {
    BannerLine(row++, line, &doorkit::Output::PrintBlueOnWhite);
  }
  // The answer is not needed here: space or time-out, the menu comes next.
  WaitForSpace(kit_, kTitleSeconds);
}

void Menu::MainMenu() {
  struct Entry {
    int row;
    std::string_view letter;
    std::string_view text;
  };
  static constexpr std::array<Entry, 4> kEntries = {{
      {8, "B ", "Begin game"},
      {9, "I ", "Instructions on playing"},
      {10, "S ", "See the top scores"},
      {11, "Q ", "Quit to BBS"},
  }};
  auto& out = kit_.output;
  cards_.SetOutlinePieces();
  for (;;) {
    players_.Bet = 0;
    players_.QuitFlag = 0;
    table_.DrawBox(4, 18, 43, 13, 1);
    table_.DrawBox(5, 20, 39, 11, 0);
    table_.DrawBox(6, 22, 35, 9, 1);
    for (const Entry& entry : kEntries) {
      out.Locate(entry.row, 24);
      out.PrintBlackOnWhite(entry.letter);
      // A player with no money yet is pointed at the instructions.
      const bool blink = entry.row == 9 && players_.record.Money() == 0;
      out.PrintBlueOnWhite(entry.text, {.blink = doorkit::BlinkIf(blink)});
    }
    out.Locate(12, 30);
    out.PrintYellowOnWhite("Choice -=> ");
    out.PrintWhite("");
    out.BackSpace();
    // Shown from a copy: the tests below read the key itself.
    std::string key = kit_.input.WaitKey();
    // Keys that are no choice redraw the menu, once for a burst of them: the keys that came
    // with the first are taken before the redraw, up to the first choice among them.
    for (int taken = 1; !MenuChoice(key) && taken < kKeysPerRedraw; ++taken) {
      std::string next = kit_.input.TakeWaitingKey();
      if (next.empty()) break;
      key = std::move(next);
    }
    if (Echoable(key)) out.PrintYellow(std::string_view(key));

    // Each test is made whatever an earlier one did, on the same input: a Q, B or S that
    // was the last thing typed in the instructions acts at once.
    if (key == "I") {
      info_.ShowInstructions();
      key = kit_.input.LastInput();
    }
    if (key == "Q") break;
    if (key == "B") play_.BeginGame();
    if (key == "S") scores_.ShowScores();
  }
  Quit();
}

void Menu::Quit() {
  players_.QuitFlag = 2;
  players_.MoneyLeft = players_.record.Money();
  players_.Bet = 0;
  scores_.ExitGame();
}

}  // namespace game
