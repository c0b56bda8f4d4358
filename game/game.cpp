#include "game/game.h"

#include "host/door_error.h"

namespace game {

Game::Game(doorkit::DoorKit& k)
    : kit(k),
      cards(k),
      table(k, cards),
      players(k),
      hands(k, cards, table, players),
      scores(k, players, settings),
      info(k, cards, table, players),
      play(k, cards, table, players, hands, scores, info, settings),
      menu(k, cards, table, players, scores, info, play),
      call_log(k, players, settings) {}

void Game::NameProgram() {
  kit.session.ProgramName = "FIVEDRAW";
  kit.session.ProgramTitle = "Quintadeal";
  kit.session.VersionText = "Ver. 1.0f";
  players.PlayerFileName = kit.session.ProgramName + ".PLY";
  contest::RegisterGame(kit.session, settings);
}

contest::UpkeepParts Game::Upkeep() {
  return {kit, settings, players, scores, [this] { NameProgram(); }};
}

void Game::Run(const std::string& command_tail) {
  try {
    NameProgram();
    kit.Start(command_tail);
    // A file that two settings name is written for the first only.
    for (const std::string& line : settings.DropSharedFiles()) players.LogLine(line);
    call_log.Begin();
    kit.leave.SetCallEndHook([this] { call_log.Write(); });
    kit.input.SetExitGame([this] { scores.ExitGame(); });
    menu.Enter();
  } catch (const host::DoorError& error) {
    kit.leave.Fatal(error);
  }
}

}  // namespace game
