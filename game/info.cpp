#include "game/info.h"

#include <array>
#include <string_view>
#include <vector>

#include "doorkit/text.h"
#include "game/pause.h"
#include "host/files.h"

namespace game {

namespace {

// The two parts are printed back to back, so their spaces keep the text in one column: the TOGGLE
// key has 12 characters and no space before its description, the others have 11 and one space.
struct HelpLine {
  std::string_view key;
  std::string_view description;
};

// Rows 8 to 16 of the help panel.
constexpr std::array<HelpLine, 9> kHelpLines = {{
    {"H - HELP,  ", " What you are reading now."},
    {"# - TOGGLE, ", "Toggle Hold / Draw for card #."},
    {"D - DRAW,  ", " Replaces drop cards and Keeps Hold cards."},
    {"S - STAY,  ", " Stop hand and take winnings if any."},
    {"O - ODDS,  ", " Displays possible hands and odds for each."},
    {"B - BET,   ", " Allows you to place your bet."},
    {"V - VIEW,  ", " View what cards are still left in the deck."},
    {"R - REDRAW,", " Redraws screen if it gets messed up."},
    {"Q - QUIT,  ", " Ends the game. Present scores will be saved."},
}};

// Rows 8 to 16 of the odds panel: fixed text, 54 characters each.
constexpr std::array<std::string_view, 9> kOddsLines = {
    "Royal Flush                4      649,740 - 1   30 - 1",
    "Straight Flush            36       72,193 - 1   25 - 1",
    "Four Of A Kind           624        4,165 - 1   20 - 1",
    "Full House             3,744          694 - 1   15 - 1",
    "Flush                  5,108          509 - 1   10 - 1",
    "Straight              10,200          255 - 1    5 - 1",
    "Three Of A Kind       54,912           47 - 1    4 - 1",
    "Two Pair             123,552           21 - 1    2 - 1",
    "One Pair           1,098,240            2 - 1    1 - 1",
};

constexpr std::string_view kOddsHeader = "Hand              Combinations       Odds      Payoff";
constexpr std::string_view kOddsFirstNote = "   Payoff is ONLY for the FIRST draw of the cards!   ";
constexpr std::string_view kOddsSecondNote = "      Subsequent Draws reduce the payoff by 1/2! ";
constexpr std::string_view kClosingBanner = " Watch for future Kestrelwood Releases ";

}  // namespace

Info::Info(doorkit::DoorServices kit, Cards& cards, Table& table, contest::Players& players)
    : kit_(kit), cards_(cards), table_(table), players_(players) {}

void Info::ShowHelp() {
  auto& out = kit_.output;
  table_.DrawBox(3, 12, 6, 3, 1);
  out.Locate(4, 13);
  out.PrintBlueOnWhite("HELP");
  table_.DrawBox(6, 12, 58, 14, 0);
  int row = 8;
  for (const HelpLine& line : kHelpLines) {
    out.Locate(row++, 13);
    out.PrintBlackOnWhite(line.key);
    out.PrintBlueOnWhite(line.description);
  }
  // InfoScreen prints its key prompt at the cursor, so this position places the prompt.
  out.Locate(19, 35);
}

void Info::ShowOdds() {
  auto& out = kit_.output;
  table_.DrawBox(3, 64, 6, 3, 1);
  out.Locate(4, 65);
  out.PrintBlueOnWhite("ODDS");
  table_.DrawBox(6, 12, 58, 14, 0);
  out.Locate(7, 14);
  out.PrintBlackOnWhite(kOddsHeader);
  int row = 8;
  // The payoffs in these lines are plain text, separate from the multipliers in PayLineOf. A
  // change to one must be made in the other as well, or the panel will promise what PayHand does
  // not pay.
  for (std::string_view line : kOddsLines) {
    out.Locate(row++, 14);
    out.PrintBlueOnWhite(line);
  }
  out.Locate(17, 14);
  out.PrintBlackOnWhite(kOddsFirstNote);
  out.Locate(18, 14);
  out.PrintBlackOnWhite(kOddsSecondNote);
  out.Locate(19, 35);
}

Info::After Info::InfoScreen(const std::string& command_key) {
  auto& out = kit_.output;
  if (command_key == "V") {
    cards_.ViewDeck(1, 25);
    out.PrintYellow("Press Any Key");
  } else if (command_key == "H" || command_key == "O") {
    if (command_key == "H") {
      ShowHelp();
    } else {
      ShowOdds();
    }
    out.PrintYellowOnWhite("Press Any Key");
  } else {
    // An unknown key leaves before WaitKey, so it never holds the game up.
    return After::kReturn;
  }
  kit_.input.WaitKey();
  // Help and odds cover the card area, but only a standing bet asks for it to be drawn again. With
  // a bet of 0, and after the deck view, the caller simply goes on.
  if (command_key == "V" || players_.Bet == 0) return After::kReturn;
  return After::kDrawCardArea;
}

void Info::NewPage() {
  kit_.output.ClearScreen();
  kit_.session.PageLines = 2;
}

void Info::ShowInstructions() {
  auto& out = kit_.output;
  auto& session = kit_.session;
  NewPage();

  // The whole file is read in one trapped step, which opens and closes it; a missing file
  // is reported, logged and ends the call like any other failing file step.
  std::vector<std::string> lines;
  std::string name = session.ProgramName + ".INS";
  kit_.leave.Trapped([&] { lines = host::ReadTextLines(name); });

  bool ended = false;
  for (const std::string& line : lines) {
    out.PrintCyan(std::string_view(line));
    session.MessageText.clear();
    kit_.input.PagedNewLine();
    if (session.PageLines != kPageLines + 2) continue;
    out.PrintYellow("Press ");
    out.PrintWhite("ENTER");
    out.PrintYellow(" to continue... or");
    out.PrintWhite(" E");
    out.PrintYellow(" to end.");
    out.PrintCyan("");
    if (doorkit::Upper(kit_.input.InputLine()) == "E") {
      ended = true;
      break;
    }
    NewPage();
  }
  if (!ended && session.PageLines != 2) kit_.input.PagePause();

  out.ClearScreen();
  for (int i = 0; i < 10; ++i) {
    session.MessageText.clear();
    kit_.input.PagedNewLine();
  }
  out.CenterPad(std::string(kClosingBanner));
  out.PrintWhiteOnBlue(kClosingBanner);
  PauseSeconds(kit_, kBannerSeconds);
}

}  // namespace game
