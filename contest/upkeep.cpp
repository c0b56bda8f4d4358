#include "contest/upkeep.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "doorkit/door_settings.h"
#include "doorkit/own_files.h"
#include "doorkit/text.h"
#include "host/cp437.h"
#include "host/files.h"

namespace contest {

namespace {

constexpr std::size_t kFirstPlayer = 2;  // index of record 3
constexpr std::size_t kBulletinRecords = 12;

std::string Shown(const PlayerRecord& record) { return host::Cp437TextToUtf8(record.ShownName()); }

std::string Money(const PlayerRecord& record) { return std::to_string(record.Money()); }

std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The width a UTF-8 text takes on a terminal: one column a character.
std::size_t Columns(const std::string& utf8) {
  std::size_t columns = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
  return columns;
}

std::string Padded(const std::string& utf8, std::size_t width) {
  const std::size_t columns = Columns(utf8);
  return columns >= width ? utf8 : utf8 + std::string(width - columns, ' ');
}

// Reads FIVEDRAW.CFG into the game's settings and the board's name, as a call's start-up
// reads it; false, with the reason, when the folder has none.
bool ReadConfiguration(const UpkeepParts& game, std::string& why) {
  const std::string name = game.kit.session.ProgramName + ".CFG";
  const host::ResolvedPath config(name);
  if (!host::FileExists(config)) {
    why = name + " not found: it names the bulletins";
    return false;
  }
  const doorkit::DoorSettingsRead read =
      doorkit::ReadDoorSettings(host::ReadTextLines(config), game.kit.session.program.read_setting);
  game.kit.session.board.name = read.settings.bbs_name;
  for (const std::string& line : game.settings.DropSharedFiles()) game.players.LogLine(line);
  why = doorkit::BulletinClash(game.kit.session, name, config, nullptr);
  return why.empty();
}

// Lists the players: one copy of the file is read under the lock, and the table goes out a
// line at a time once the lock is given back (a pager that holds the output holds no node).
void ListPlayers(const UpkeepParts& game, bool tsv, std::FILE* out) {
  const std::string bytes = game.players.ReadAllBytes();
  PutPlayersText(
      bytes.size() / PlayerRecord::kSize,
      [&](std::size_t i) {
        PlayerRecord r;
        std::memcpy(r.bytes.data(), bytes.data() + i * PlayerRecord::kSize, PlayerRecord::kSize);
        return r;
      },
      tsv, [&](const std::string& line) { std::fputs(line.c_str(), out); });
}

void WriteBulletins(const UpkeepParts& game) {
  game.scores.WriteBulletins(game.players.ReadFirst(kBulletinRecords));
}

}  // namespace

void PutPlayersText(std::size_t count, const std::function<PlayerRecord(std::size_t)>& record,
                    bool tsv, const std::function<void(const std::string&)>& put) {
  if (tsv) {
    put("kind\tplace\tname\tmoney\tlast_call\n");
    auto line = [&](const char* kind, const std::string& place, const PlayerRecord& r) {
      put(std::string(kind) + "\t" + place + "\t" + Shown(r) + "\t" + Money(r) + "\t" +
          doorkit::WithoutControlBytes(r.LastDate()) + "\n");
    };
    if (count > 0) line("year-best", "", record(0));
    if (count > 1) line("last-month-top", "", record(1));
    std::size_t place = 0;
    for (std::size_t i = kFirstPlayer; i < count; ++i) {
      const PlayerRecord r = record(i);
      if (IsPlayerDate(r.LastDate()))
        line("player", std::to_string(++place), r);
      else
        line("damaged", "", r);
    }
    return;
  }
  if (count <= kFirstPlayer) {
    put("No players this month.\n");
  } else {
    put("Place  Name                                  Money  Last call\n");
    std::size_t place = 0;
    for (std::size_t i = kFirstPlayer; i < count; ++i) {
      const PlayerRecord r = record(i);
      // A record without a date is no player's: it has no place, and calls pass it over.
      const bool damaged = !IsPlayerDate(r.LastDate());
      put(RightAligned(damaged ? "-" : std::to_string(++place), 5) + "  " + Padded(Shown(r), 30) +
          RightAligned(Money(r), 13) + "  " +
          (damaged ? "damaged: record " + std::to_string(i + 1) + " has no date" : r.LastDate()) +
          "\n");
    }
  }
  auto special = [&](const char* title, std::size_t i) {
    if (i >= count) return;
    const PlayerRecord r = record(i);
    put(std::string(title) + Shown(r) + " with " + Money(r) + " on " + r.LastDate() + "\n");
  };
  special("Last month's top score: ", 1);
  special("The year's best: ", 0);
}

std::string PlayersText(const std::vector<PlayerRecord>& records, bool tsv) {
  std::string text;
  PutPlayersText(
      records.size(), [&](std::size_t i) { return records[i]; }, tsv,
      [&](const std::string& line) { text += line; });
  return text;
}

int RunUpkeep(const UpkeepParts& game, const UpkeepRequest& request, std::FILE* out,
              std::FILE* err) {
  if (!request.folder.empty() && ::chdir(request.folder.c_str()) != 0) {
    std::fprintf(err, "fivedraw: cannot use the folder %s: %s\n", request.folder.c_str(),
                 std::strerror(errno));
    return 2;
  }
  game.NameProgram();
  int code = 0;
  try {
    std::string why;
    switch (request.kind) {
      case UpkeepRequest::Kind::kPlayers:
        // Only a node folder has players: elsewhere nothing is read, and no lock file made.
        if (!host::FileExists(game.kit.session.ProgramName + ".CFG")) {
          std::fprintf(
              err, "fivedraw: %s.CFG not found: this is not a node folder; no player was listed\n",
              game.kit.session.ProgramName.c_str());
          code = 1;
          break;
        }
        ListPlayers(game, request.tsv, out);
        break;
      case UpkeepRequest::Kind::kRemove: {
        if (!ReadConfiguration(game, why)) {
          std::fprintf(err, "fivedraw: %s; nothing was removed\n", why.c_str());
          code = 1;
          break;
        }
        const std::optional<PlayerRecord> removed = game.players.RemovePlayer(request.name);
        if (!removed) {
          std::fprintf(err, "fivedraw: no player %s in %s\n", request.name.c_str(),
                       game.players.FileName().c_str());
          code = 1;
          break;
        }
        std::fprintf(out, "Removed %s with %d (last call %s).\n", Shown(*removed).c_str(),
                     static_cast<int>(removed->Money()), removed->LastDate().c_str());
        WriteBulletins(game);
        break;
      }
      case UpkeepRequest::Kind::kBulletins:
        if (!ReadConfiguration(game, why)) {
          std::fprintf(err, "fivedraw: %s; no bulletin was written\n", why.c_str());
          code = 1;
          break;
        }
        WriteBulletins(game);
        break;
    }
  } catch (const host::DoorError& error) {
    std::fprintf(err, "fivedraw: %s\n", error.what());
    code = 1;
  }
  std::fflush(out);
  // Lines a step logged (a bulletin not written) reach standard error too.
  game.kit.leave.ReportLogged();
  return code;
}

}  // namespace contest
