// The door as a program: the real platform parts of this machine wired into one door kit
// and one game. Options come first; the rest of the command line is the drop file's path.
// Every way out of a call ends with exit code 0 and the terminal given back as it was found.

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "check/node_check.h"
#include "console/console.h"
#include "contest/league_round.h"
#include "contest/upkeep.h"
#include "doorkit/bar_command.h"
#include "doorkit/command_line.h"
#include "doorkit/door_kit.h"
#include "doorkit/text.h"
#include "game/game.h"
#include "host/clock.h"
#include "host/door_error.h"
#include "lines/charset_line.h"
#include "lines/line_stack.h"
#include "lines/stdio_line.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/port_bus.h"
#include "pc/random.h"
#include "pc/renderer.h"
#include "pc/text_screen.h"
#include "watch/replay.h"
#include "watch/watch_point.h"
#include "watch/watched_call.h"
#include "watch/watcher.h"

namespace {

// True when the tail selects local mode: then the sysop plays at the console and the
// standard input and output are not a caller's line.
bool LocalTail(const std::string& tail) {
  std::string text = doorkit::Upper(doorkit::Trim(tail));
  return text.empty() || text.rfind("LOCAL", 0) == 0;
}

// The upkeep commands on a machine of their own: no terminal, no line, no keys.
int RunUpkeepCommand(const doorkit::CommandLine& options) {
  pc::TextScreen screen;
  pc::HeadlessRenderer renderer;
  pc::NoKeyboard keyboard;
  host::RealClock clock;
  pc::Random random;
  pc::PortBus bus;
  pc::Machine machine{screen, renderer, keyboard, clock, random, bus};
  doorkit::DoorKit kit(machine);
  game::Game game(kit);
  contest::UpkeepRequest request;
  using Action = doorkit::CommandLine::Action;
  request.kind = options.action == Action::kPlayers  ? contest::UpkeepRequest::Kind::kPlayers
                 : options.action == Action::kRemove ? contest::UpkeepRequest::Kind::kRemove
                                                     : contest::UpkeepRequest::Kind::kBulletins;
  request.tsv = options.tsv;
  request.name = options.remove_name;
  request.folder = options.upkeep_folder;
  return contest::RunUpkeep(game.Upkeep(), request, stdout, stderr);
}

}  // namespace

int main(int argc, char** argv) {
  const doorkit::CommandLine options = doorkit::ParseCommandLine(argc, argv);
  switch (options.action) {
    case doorkit::CommandLine::Action::kHelp:
      std::fputs(doorkit::Help().c_str(), stdout);
      return 0;
    case doorkit::CommandLine::Action::kVersion:
      std::printf("%s\n", doorkit::VersionText().c_str());
      return 0;
    case doorkit::CommandLine::Action::kError:
      std::fprintf(stderr, "%s\n%s", options.error.c_str(), doorkit::Usage().c_str());
      return 2;
    case doorkit::CommandLine::Action::kWatch:
      return watch::RunWatcher(options.watch_folder, "FIVEDRAW", options.door_user);
    case doorkit::CommandLine::Action::kReplay:
      return watch::RunReplay(options.replay_file, 0, 1, stderr);
    case doorkit::CommandLine::Action::kCheck:
      return check::RunCheck(options.check_folder, stdout);
    case doorkit::CommandLine::Action::kLeague:
      return contest::RunLeagueCommand(options.league_show, options.league_forget);
    case doorkit::CommandLine::Action::kPlayers:
    case doorkit::CommandLine::Action::kRemove:
    case doorkit::CommandLine::Action::kBulletins:
      return RunUpkeepCommand(options);
    case doorkit::CommandLine::Action::kBar:
    case doorkit::CommandLine::Action::kUnbar:
    case doorkit::CommandLine::Action::kBarred: {
      using Kind = doorkit::BarRequest::Kind;
      const doorkit::BarRequest request{
          options.action == doorkit::CommandLine::Action::kBar     ? Kind::kBar
          : options.action == doorkit::CommandLine::Action::kUnbar ? Kind::kUnbar
                                                                   : Kind::kList,
          options.remove_name, options.upkeep_folder, "FIVEDRAW"};
      return doorkit::RunBarCommand(request, stdout, stderr);
    }
    case doorkit::CommandLine::Action::kRun:
      break;
  }
  lines::InstallHangupSignals();
  const std::string& tail = options.tail;

  pc::TextScreen screen;
  console::Console console(!LocalTail(tail));
  watch::WatchPoint watch_point(console.renderer(), console.keyboard());
  host::RealClock clock;
  pc::Random random;
  pc::PortBus bus;
  pc::Machine machine{screen, watch_point.renderer(), watch_point.keyboard(), clock, random, bus};
  machine.waits.push_back(&watch_point);
  doorkit::DoorKit kit(machine);
  game::Game game(kit);

  bool released = false;
  auto release = [&] {
    if (released) return;
    released = true;
    kit.output.Record().Close();
    watch_point.Close();
    console.renderer().Restore();
    bus.ShutdownLines();
  };
  kit.leave.SetReleaseHook(release);
  kit.startup.SetConsoleAvailable(console.OnTerminal());
  kit.startup.SetConsoleNote(console.Note());
  kit.startup.SetCharsetOption(options.charset);
  kit.startup.SetRawSocket(options.raw);
  // A call the drop file makes local is played at the terminal the door was started on.
  kit.startup.SetLocalCallHook([&] {
    console.CallerIsElsewhere();
    return console.OnTerminal();
  });
  // A watcher sees the caller's screen: the watch point follows every byte sent to the caller.
  kit.output.SetSentHook([&](std::string_view bytes) { watch_point.CallerSent(bytes); });
  kit.SetStartedHook([&] { watch::OpenWatchPoint(kit, watch_point); });
  kit.startup.SetStdio(options.stdio);
  kit.startup.SetLineFactory([&](int com, const lines::LineSpec& line) {
    bus.AttachLine(com, lines::MakeLineStack(line, doorkit::CallerCharset::LineCharset(
                                                       kit.session.settings.charset)));
    // A caller on a device or the board's descriptor leaves standard input and output to
    // the sysop.
    if (line.CallerElsewhere()) console.CallerIsElsewhere();
  });

  try {
    game.Run(tail);
  } catch (const host::ProgramExit& exit) {
    release();
    return exit.code();
  } catch (const host::DoorError& error) {
    release();
    kit.leave.ReportLogged();
    if (!kit.leave.StandardErrorIsCallerLine())
      std::fprintf(stderr, "FIVEDRAW: error %d%s: %s\n", error.number(), error.Described().c_str(),
                   error.what());
  } catch (const std::exception& error) {
    release();
    kit.leave.ReportLogged();
    if (!kit.leave.StandardErrorIsCallerLine())
      std::fprintf(stderr, "FIVEDRAW: %s\n", error.what());
  } catch (...) {
    release();
    kit.leave.ReportLogged();
    if (!kit.leave.StandardErrorIsCallerLine())
      std::fprintf(stderr, "FIVEDRAW: stopped by an unknown failure\n");
  }
  return 0;
}
