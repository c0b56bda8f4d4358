#pragma once
// The program's spine once the door has started: the caller's record, the ANSI question,
// the animated title screen and the main menu, which leads into the game, the
// instructions, the top scores or the way out.

#include <array>
#include <string_view>

#include "contest/player.h"
#include "contest/scores.h"
#include "doorkit/door_services.h"
#include "game/cards.h"
#include "game/info.h"
#include "game/play.h"
#include "game/table.h"

namespace game {

class Menu {
 public:
  Menu(doorkit::DoorServices kit, Cards& cards, Table& table, contest::Players& players,
       contest::Scores& scores, Info& info, Play& play);

  // After the door start-up: loads the caller's record, asks a caller whose drop file does
  // not promise ANSI whether the terminal shows it, then the title and the main menu.
  // Every way out ends the program.
  [[noreturn]] void Enter();
  // The ANSI question. Returns when the caller answers Y (the status line is drawn
  // again); any other answer leaves through the exit sequence as a quit.
  void AskAnsi();
  // The star field, the banner and the credits; the space bar ends it at once.
  void TitleScreen();
  // The menu loop; leaves into the game or the exit sequence.
  [[noreturn]] void MainMenu();

  // The credit lines of the title's second stage (at most 33 characters each).
  static constexpr std::array<std::string_view, 4> kCredits = {
      "Five-card draw video poker",
      "Hold, draw and stay",
      "Pays one pair to a royal flush",
      "Good luck at the table!",
  };
  static constexpr int kStars = 150;
  static constexpr double kTitleSeconds = 5;

 private:
  // The star field; false when the space bar ended it.
  bool StarField();
  // The banner line text at a row, centred, printed as look says.
  void BannerLine(int row, std::string_view text,
                  void (doorkit::Output::*print)(std::string_view, const doorkit::PrintLook&),
                  const doorkit::PrintLook& look = {});
  // A uniform number in [0,1), the generator reseeded from the clock just before.
  double Draw();
  // Leaves as the caller's own quit: the money unchanged, no bet.
  [[noreturn]] void Quit();

  doorkit::DoorServices kit_;
  Cards& cards_;
  Table& table_;
  contest::Players& players_;
  contest::Scores& scores_;
  Info& info_;
  Play& play_;
};

}  // namespace game
