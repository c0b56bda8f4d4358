#pragma once
// The information screens: the in-game help and odds panels, the pause they share with the
// deck view, and the paged instructions file FIVEDRAW.INS with its closing banner.

#include <string>

#include "contest/player.h"
#include "doorkit/door_services.h"
#include "game/cards.h"
#include "game/table.h"

namespace game {

class Info {
 public:
  // Where the game goes on after an information pause.
  enum class After {
    kReturn,        // back to the caller of the pause
    kDrawCardArea,  // the card area, buttons and cards are drawn again in full
  };

  Info(doorkit::DoorServices kit, Cards& cards, Table& table, contest::Players& players);

  // The help panel over the card area; leaves the cursor at row 19, column 35.
  void ShowHelp();
  // The odds panel over the card area; leaves the cursor at row 19, column 35.
  void ShowOdds();
  // The pause for the key "H" (help), "O" (odds) or "V" (deck view): shows the screen,
  // "Press Any Key", waits for a key. Help and odds go on with the card area once a bet
  // stands; everything else returns. Any other key shows nothing and returns.
  After InfoScreen(const std::string& command_key);
  // Pages through FIVEDRAW.INS, 20 lines a page, then shows the closing banner for five
  // seconds. A missing file goes to the error trap.
  void ShowInstructions();

  static constexpr int kPageLines = 20;
  static constexpr double kBannerSeconds = 5;

 private:
  // Opens the next page: PageLines counts from 2, so a page holds 20 lines.
  void NewPage();

  doorkit::DoorServices kit_;
  Cards& cards_;
  Table& table_;
  contest::Players& players_;
};

}  // namespace game
