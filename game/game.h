#pragma once
// The whole game over one door kit: the cards, the table, the players, the hands, the
// scores, the information screens, the playing of hands and the menu, wired together.

#include <string>

#include "contest/call_log.h"
#include "contest/player.h"
#include "contest/scores.h"
#include "contest/settings.h"
#include "contest/upkeep.h"
#include "doorkit/door_kit.h"
#include "game/cards.h"
#include "game/hands.h"
#include "game/info.h"
#include "game/menu.h"
#include "game/play.h"
#include "game/table.h"

namespace game {

struct Game {
  explicit Game(doorkit::DoorKit& kit);

  // The whole program for a command-line tail: names the door, runs the door start-up,
  // hands the watches the exit sequence, then the caller's record, the ANSI question, the
  // title and the menu. Every way out ends the program with ProgramExit; an error outside
  // any trapped step is logged and leaves the door.
  [[noreturn]] void Run(const std::string& command_tail);

  // Sets ProgramName, ProgramTitle, VersionText and the player file's name, and registers
  // the game's own files and settings with the session.
  void NameProgram();

  // What the sysop's upkeep commands work on (contest::RunUpkeep).
  contest::UpkeepParts Upkeep();

  doorkit::DoorKit& kit;
  contest::Settings settings;
  Cards cards;
  Table table;
  contest::Players players;
  Hands hands;
  contest::Scores scores;
  Info info;
  Play play;
  Menu menu;
  contest::CallLog call_log;
};

}  // namespace game
