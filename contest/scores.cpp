// The exit sequence and the top-score screen.

#include "contest/scores.h"

#include <algorithm>

#include "contest/league_round.h"
#include "doorkit/text.h"

namespace contest {

namespace {

constexpr std::size_t kMostShown = 17;  // records on the top-score screen
// Told to the caller when the player file could not be written for a full disk.
constexpr const char* kNotSaved = "The disk is full: your score could not be saved.";

}  // namespace

std::string ScoreLine(const PlayerRecord& record) {
  return record.ShownName() + " with" + doorkit::NumText(record.Money()) + " on " +
         record.LastDate();
}

Scores::Scores(doorkit::DoorServices kit, Players& players, const Settings& settings)
    : kit_(kit), players_(players), settings_(settings) {}

void Scores::ExitGame() {
  doorkit::Output& out = kit_.output;
  out.ClearScreen();
  out.Locate(8, 21);
  out.PrintCyan("Making door bulletins, please standby...");
  if (!players_.SavePlayer()) {
    out.Locate(9, 21);
    out.PrintRed(kNotSaved);
  }
  MakeBulletins();
  if (settings_.league.Set()) LeagueRound();
  out.Locate(10, 21);
  out.PrintYellow("Would you like to see the scores <y/N>?");
  if (kit_.input.WaitKey() == "Y") ShowScores();
  kit_.leave.LeaveDoor(kit_.session.ProgramTitle);
}

void Scores::LeagueRound() {
  const doorkit::Session& session = kit_.session;
  auto log = [this](const std::string& line) { players_.LogLine(line); };
  std::vector<std::string> problems;
  std::optional<league::LeagueSettings> settings =
      LeagueSettingsFrom(settings_.league, session.settings.bbs_name_typed, problems);
  for (const std::string& problem : problems) log(problem);
  if (!settings) return;
  std::vector<PlayerRecord> records;
  try {
    records = players_.ReadAll();
  } catch (const host::DoorError& error) {
    log(players_.FileName() + " <=- No league round: the player file cannot be read (" +
        error.what() + ")");
    return;
  }
  const std::optional<league::LeagueFile> table =
      RunLeagueRound(*settings, LocalStandingsOf(records, kit_.machine.clock.DateText()),
                     settings_.league.mono, settings_.league.ansi, log);
  const std::string line = league::CallerLeagueLine(settings->name, table,
                                                    players_.record.ShownName(), settings->address);
  // Above the bulletins' line, where neither the scores question (row 10) nor the closing
  // lines that follow it reach.
  const std::size_t half = std::min<std::size_t>(line.size() / 2, 40);
  kit_.output.Locate(6, static_cast<double>(41 - half));
  kit_.output.PrintGreen(line);
}

void Scores::TopScores() {
  doorkit::Output& out = kit_.output;
  out.ClearScreen();
  std::vector<PlayerRecord> records;
  kit_.leave.Trapped([&] { records = players_.ReadFirst(kMostShown); });
  const std::size_t shown = std::min(records.size(), kMostShown);
  const std::string caller = CallerMatchName(kit_.session.CallerName());
  for (std::size_t i = 0; i < shown; ++i) {
    const PlayerRecord& record = records[i];
    if (i == 2) {
      out.PrintWhiteOnBlue("The Top" + doorkit::NumText(static_cast<double>(shown - 2)) +
                           " Contenders");
      out.NewLine();
    }
    if (i < 2) {
      out.PrintWhiteOnBlue(i == 0 ? "Best Score This Year" : "Last Months Top Score");
      out.NewLine();
      out.PrintRed(ScoreLine(record));
      out.NewLine();
      out.NewLine();
      continue;
    }
    std::string line = record.ShownStoredName() + " with" + doorkit::NumText(record.Money()) +
                       " on " + record.LastDate();
    if (record.Name() == caller) {
      out.PrintWhite(line, {.blink = doorkit::Blink::kYes});
    } else {
      out.PrintGreen(line);
    }
    out.NewLine();
  }
  out.NewLine();
  out.PressEnterPrompt();
}

void Scores::ShowScores() {
  TopScores();
  kit_.input.WaitKey();
  kit_.output.ClearScreen();
}

}  // namespace contest
