// The player file and the monthly contest. Each operation takes the file's lock, reads the
// whole file, works on the records in memory and, when anything changed, replaces the file
// in one step: at every moment the file is the old one or the new one, whole.

#include "game/player.h"

#include <algorithm>

#include "doorkit/text.h"
#include "game/file_lock.h"
#include "platform/files.h"

namespace game {

namespace {

constexpr std::size_t kSize = PlayerRecord::kSize;
constexpr std::size_t kFirstPlayer = 2;  // index of record 3

// The whole records of the file's bytes; a trailing partial record is not one of them.
std::vector<PlayerRecord> SplitRecords(const std::string& bytes) {
  std::vector<PlayerRecord> records(bytes.size() / kSize);
  for (std::size_t i = 0; i < records.size(); ++i)
    std::copy_n(bytes.data() + i * kSize, kSize, reinterpret_cast<char*>(records[i].bytes.data()));
  return records;
}

std::string JoinRecords(const std::vector<PlayerRecord>& records) {
  std::string bytes;
  bytes.reserve(records.size() * kSize);
  for (const PlayerRecord& record : records)
    bytes.append(reinterpret_cast<const char*>(record.bytes.data()), kSize);
  return bytes;
}

// The contest key of an MM-DD-YYYY date: YYYYMM as a number.
double DateKey(const std::string& date) {
  std::string padded = date;
  padded.resize(10, ' ');
  return doorkit::Val(padded.substr(6, 4) + padded.substr(0, 2));
}

std::string YearOf(const std::string& date) {
  return date.size() >= 4 ? date.substr(date.size() - 4) : date;
}

// The new month begins: the month's top (stale, the record that was met) becomes last
// month's top and, when richer, the year's best; every player record goes.
void RollOver(std::vector<PlayerRecord>& records, PlayerRecord stale, const std::string& today) {
  PlayerRecord year_best = records[0];
  PlayerRecord last_month_top = records[1];
  if (YearOf(today) != YearOf(stale.LastDate())) {
    year_best.SetMoney(0);
    last_month_top.SetMoney(0);
  }
  if (stale.Money() > year_best.Money()) year_best = stale;
  last_month_top = stale;
  records = {year_best, last_month_top};
}

}  // namespace

Players::Players(doorkit::DoorKit& kit) : kit_(kit) {}

std::string Players::FileName() const {
  return PlayerFileName.empty() ? kit_.session.ProgramName + ".PLY" : PlayerFileName;
}

void Players::LoadPlayer() {
  kit_.leave.Trapped([this] {
    FileLock lock(FileName() + ".LCK", FileLock::kExclusive);
    const std::string path = platform::ResolvePath(FileName());
    std::vector<PlayerRecord> records = SplitRecords(platform::ReadWholeFile(path));
    const std::string today = kit_.machine.clock.DateText();
    const std::string caller = CallerMatchName(kit_.session.CallerName());
    bool changed = false;

    // A new or empty file gets its two special records; so does one too short to have them.
    while (records.size() < kFirstPlayer) {
      records.push_back(PlayerRecord::Made("No One", today));
      changed = true;
    }
    const double today_key = DateKey(today);
    std::size_t i = kFirstPlayer;
    bool found = false;
    while (i < records.size()) {
      if (DateKey(records[i].LastDate()) < today_key) {
        RollOver(records, records[i], today);
        changed = true;
        i = kFirstPlayer;
        continue;
      }
      if (records[i].Name() == caller) {
        found = true;
        break;
      }
      ++i;
    }
    if (!found) {
      records.push_back(PlayerRecord::Made(kit_.session.CallerName(), today));
      changed = true;
    }
    Record = records[i];
    // Whole records only: a trailing partial record is overwritten by a new caller.
    if (changed) platform::ReplaceFile(path, JoinRecords(records));
    Record.SetLastDate(today);  // in memory only: it reaches the file at the exit
  });
}

void Players::SavePlayer() {
  if (QuitFlag == 2) Record.SetMoney(doorkit::RoundHalfEven(MoneyLeft + Bet));
  kit_.leave.Trapped([this] {
    FileLock lock(FileName() + ".LCK", FileLock::kExclusive);
    const std::string path = platform::ResolvePath(FileName());
    const std::string old_bytes = platform::ReadWholeFile(path);
    std::vector<PlayerRecord> records = SplitRecords(old_bytes);
    if (records.size() <= kFirstPlayer) return;
    const std::string name = Record.Name();
    for (std::size_t i = kFirstPlayer; i < records.size(); ++i) {
      if (records[i].Name() == name) {
        records[i] = Record;
        break;
      }
    }
    std::stable_sort(
        records.begin() + kFirstPlayer, records.end(),
        [](const PlayerRecord& a, const PlayerRecord& b) { return a.Money() > b.Money(); });
    // A trailing partial record is never read and stays as it was.
    std::string bytes = JoinRecords(records) + old_bytes.substr(records.size() * kSize);
    if (bytes != old_bytes) platform::ReplaceFile(path, bytes);
  });
}

std::vector<PlayerRecord> Players::ReadAll() {
  FileLock lock(FileName() + ".LCK", FileLock::kShared);
  return SplitRecords(platform::ReadWholeFile(FileName()));
}

}  // namespace game
