// The player file and the monthly contest. Each operation takes the file's lock, reads the
// whole file once, works on the records where they stand in that one copy and, when
// anything changed, replaces the file in one step: at every moment the file is the old one
// or the new one, whole.

#include "contest/player.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "doorkit/text.h"

namespace contest {

namespace {

constexpr std::size_t kSize = PlayerRecord::kSize;
constexpr std::size_t kFirstPlayer = 2;  // index of record 3
constexpr std::size_t kNameWidth = 30, kDateAt = 30, kMoneyAt = 40;
constexpr std::size_t kDamagedNamed = 10;  // damaged records a log line names by number

// The file's bytes as records: record i (from 0) at i * 52; a trailing partial record is
// not one of them.
std::size_t WholeRecords(const std::string& bytes) { return bytes.size() / kSize; }

char* At(std::string& bytes, std::size_t i) { return bytes.data() + i * kSize; }
const char* At(const std::string& bytes, std::size_t i) { return bytes.data() + i * kSize; }

PlayerRecord RecordAt(const std::string& bytes, std::size_t i) {
  PlayerRecord entry;
  std::memcpy(entry.bytes.data(), At(bytes, i), kSize);
  return entry;
}

void Append(std::string& bytes, const PlayerRecord& entry) {
  bytes.append(reinterpret_cast<const char*>(entry.bytes.data()), kSize);
}

std::int32_t MoneyAt(const std::string& bytes, std::size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(At(bytes, i) + kMoneyAt);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (p[1] << 8) | (p[2] << 16) |
                                   (static_cast<std::uint32_t>(p[3]) << 24));
}

// The contest key of an MM-DD-YYYY date: YYYYMM as a number.
double DateKey(const std::string& date) {
  std::string padded = date;
  padded.resize(10, ' ');
  return doorkit::Val(padded.substr(6, 4) + padded.substr(0, 2));
}

// DateKey of a stored date, without building texts when it is all digits where it counts.
double DateKeyAt(const char* date) {
  static constexpr int kDigits[] = {6, 7, 8, 9, 0, 1};
  double key = 0;
  for (int at : kDigits) {
    if (date[at] < '0' || date[at] > '9') return DateKey(std::string(date, 10));
    key = key * 10 + (date[at] - '0');
  }
  return key;
}

// The stored form of a name as it must stand in the name field to match: the name padded
// to 30; no stored name matches a name that ends in a blank or is longer than the field.
bool MatchField(const std::string& name, char (&field)[kNameWidth]) {
  if (name.size() > kNameWidth || (!name.empty() && name.back() == ' ')) return false;
  std::memset(field, ' ', kNameWidth);
  std::memcpy(field, name.data(), name.size());
  return true;
}

std::string YearOf(const std::string& date) {
  return date.size() >= 4 ? date.substr(date.size() - 4) : date;
}

// The new month begins: the month's top (stale, the record that was met) becomes last
// month's top and, when richer, the year's best; every player record goes.
void RollOver(std::string& bytes, const PlayerRecord& stale, const std::string& today) {
  PlayerRecord year_best = RecordAt(bytes, 0);
  PlayerRecord last_month_top = RecordAt(bytes, 1);
  if (YearOf(today) != YearOf(stale.LastDate())) {
    year_best.SetMoney(0);
    last_month_top.SetMoney(0);
  }
  if (stale.Money() > year_best.Money()) year_best = stale;
  last_month_top = stale;
  bytes.clear();
  Append(bytes, year_best);
  Append(bytes, last_month_top);
}

// The numbers (from 1) of the player records without a date: damaged records.
std::vector<std::size_t> DamagedRecords(const std::string& bytes) {
  std::vector<std::size_t> damaged;
  for (std::size_t i = kFirstPlayer; i < WholeRecords(bytes); ++i)
    if (!IsPlayerDate(At(bytes, i) + kDateAt)) damaged.push_back(i + 1);
  return damaged;
}

// Sorts records 3 and up by money, highest first, equal amounts keeping their order, in
// the bytes themselves; a damaged record (damaged: its numbers, ascending) keeps its place
// and the players are sorted among the places around it. True when anything moved.
bool SortByMoney(std::string& bytes, const std::vector<std::size_t>& damaged) {
  const std::size_t n = WholeRecords(bytes);
  if (n <= kFirstPlayer + 1) return false;
  std::vector<std::size_t> places;  // places[k]: the index of the k-th player's record
  places.reserve(n - kFirstPlayer - damaged.size());
  auto next_damaged = damaged.begin();
  for (std::size_t i = kFirstPlayer; i < n; ++i) {
    if (next_damaged != damaged.end() && *next_damaged == i + 1) {
      ++next_damaged;
      continue;
    }
    places.push_back(i);
  }
  const std::size_t players = places.size();
  std::vector<std::int32_t> money(players);
  bool sorted = true;
  for (std::size_t k = 0; k < players; ++k) {
    money[k] = MoneyAt(bytes, places[k]);
    if (k > 0 && money[k] > money[k - 1]) sorted = false;
  }
  if (sorted) return false;
  std::vector<std::uint32_t> order(players);  // order[k]: the player that goes to place k
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return money[a] > money[b]; });
  // Each cycle of the permutation is followed once, with one record held aside.
  std::vector<bool> placed(players, false);
  char held[kSize];
  for (std::size_t start = 0; start < players; ++start) {
    if (placed[start] || order[start] == start) continue;
    std::memcpy(held, At(bytes, places[start]), kSize);
    std::size_t place = start;
    for (;;) {
      placed[place] = true;
      const std::size_t from = order[place];
      if (from == start) {
        std::memcpy(At(bytes, places[place]), held, kSize);
        break;
      }
      std::memcpy(At(bytes, places[place]), At(bytes, places[from]), kSize);
      place = from;
    }
  }
  return true;
}

}  // namespace

Players::Players(doorkit::DoorServices kit) : kit_(kit) {}

std::string Players::FileName() const {
  return PlayerFileName.empty() ? kit_.session.ProgramName + ".PLY" : PlayerFileName;
}

void Players::LogLine(const std::string& text) {
  try {
    kit_.leave.LogError(kit_.session.ProgramName, text + " on " + kit_.machine.clock.DateText() +
                                                      " at " + kit_.machine.clock.TimeText());
  } catch (const host::DoorError&) {
    // The line is kept for standard error all the same.
  }
}

std::unique_ptr<FileLock> Players::Lock(FileLock::Mode mode) {
  try {
    return std::make_unique<FileLock>(FileName() + ".LCK", FileName(), mode);
  } catch (const LockWaitEnded&) {
    // The board ends the call while another node holds the file: the call leaves as after
    // a hang-up, with the file as the other node leaves it.
    kit_.session.NoteCallEnd(doorkit::CallEnd::kHangUp);
    LogLine(FileName() + " <=- Left while another node held the file's lock");
    kit_.leave.LeaveDoor(kit_.session.ProgramTitle);
  } catch (const host::DoorError& error) {
    if (error.number() == host::kPermissionDenied) {
      LogLine(FileName() + " <=- No lock: " + error.what());
    }
    throw;
  }
}

void Players::NoteReplaced(host::ReplaceWay way) {
  if (way != host::ReplaceWay::kInPlace || in_place_noted_) return;
  in_place_noted_ = true;
  LogLine(FileName() + " <=- Rewritten in place: the folder may not be written");
}

void Players::NoteDamaged(const std::vector<std::size_t>& record_numbers) {
  if (record_numbers.empty() || damaged_noted_) return;
  damaged_noted_ = true;
  std::string numbers;
  for (std::size_t k = 0; k < record_numbers.size() && k < kDamagedNamed; ++k)
    numbers += (k == 0 ? "" : ", ") + std::to_string(record_numbers[k]);
  if (record_numbers.size() > kDamagedNamed)
    numbers += " and " + std::to_string(record_numbers.size() - kDamagedNamed) + " more";
  const bool one = record_numbers.size() == 1;
  LogLine(FileName() + " <=- Record" + (one ? " " : "s ") + numbers +
          (one ? " has no date (damaged): passed over and kept as it stands"
               : " have no date (damaged): passed over and kept as they stand"));
}

void Players::LoadPlayer() {
  kit_.leave.Trapped([this] {
    auto lock = Lock(FileLock::kExclusive);
    const host::ResolvedPath path(FileName());
    bool interrupted = false;
    // With room for a new caller's record: appending it moves no copy of the file.
    std::string bytes = host::ReadReplacedFile(path, &interrupted, kSize, kMostFileBytes);
    const std::string today = kit_.machine.clock.DateText();
    // A rewrite that a kill interrupted is finished (or undone) by writing the file again.
    bool changed = interrupted;

    // A new or empty file gets its two special records; so does one too short to have them.
    if (WholeRecords(bytes) < kFirstPlayer) {
      bytes.resize(WholeRecords(bytes) * kSize);
      while (WholeRecords(bytes) < kFirstPlayer) Append(bytes, PlayerRecord::Made("No One", today));
      changed = true;
    }
    char field[kNameWidth];
    const bool can_match = MatchField(CallerMatchName(kit_.session.CallerName()), field);
    const double today_key = DateKey(today);
    std::size_t i = kFirstPlayer;
    bool found = false;
    std::vector<std::size_t> damaged;
    // One pass over the records: a roll-over leaves none to pass over. A damaged record
    // is no player's and no month's: it neither rolls the contest over nor is found.
    while (i < WholeRecords(bytes)) {
      const char* entry = At(bytes, i);
      if (!IsPlayerDate(entry + kDateAt)) {
        damaged.push_back(i + 1);
        ++i;
        continue;
      }
      if (DateKeyAt(entry + kDateAt) < today_key) {
        RollOver(bytes, RecordAt(bytes, i), today);
        changed = true;
        i = kFirstPlayer;
        damaged.clear();
        continue;
      }
      if (can_match && std::memcmp(entry, field, kNameWidth) == 0) {
        found = true;
        break;
      }
      ++i;
    }
    if (!found) {
      // Whole records only: a trailing partial record is overwritten by a new caller.
      bytes.resize(WholeRecords(bytes) * kSize);
      Append(bytes, PlayerRecord::Made(kit_.session.CallerName(), today));
      changed = true;
    }
    NoteDamaged(damaged);
    record = RecordAt(bytes, i);
    if (changed) {
      bytes.resize(WholeRecords(bytes) * kSize);
      NoteReplaced(host::ReplaceFile(path, bytes));
    }
    record.SetLastDate(today);  // in memory only: it reaches the file at the exit
    if (money_at_start < 0) money_at_start = record.Money();
  });
}

bool Players::SavePlayer() {
  if (QuitFlag == 2) record.SetMoney(doorkit::RoundHalfEven(MoneyLeft + Bet));
  bool written = true;
  kit_.leave.Trapped([&] {
    try {
      Save();
    } catch (const host::DoorError& error) {
      if (error.number() != host::kDiskFull) throw;
      written = false;
      kit_.session.NoteCallEnd(doorkit::CallEnd::kDiskFull);
      LogLine(FileName() + " <=- Disk full, the score was not saved (" + error.what() + ")");
    }
  });
  saved = written;
  return written;
}

void Players::Save() {
  auto lock = Lock(FileLock::kExclusive);
  const host::ResolvedPath path(FileName());
  bool interrupted = false;
  std::string bytes = host::ReadReplacedFile(path, &interrupted, 0, kMostFileBytes);
  if (WholeRecords(bytes) <= kFirstPlayer) return;
  bool changed = interrupted;
  char field[kNameWidth];
  if (MatchField(record.Name(), field)) {
    for (std::size_t i = kFirstPlayer; i < WholeRecords(bytes); ++i) {
      char* entry = At(bytes, i);
      if (std::memcmp(entry, field, kNameWidth) != 0 || !IsPlayerDate(entry + kDateAt)) continue;
      if (std::memcmp(entry, record.bytes.data(), kSize) != 0) {
        std::memcpy(entry, record.bytes.data(), kSize);
        changed = true;
      }
      break;
    }
  }
  // A trailing partial record is never read and stays as it was.
  const std::vector<std::size_t> damaged = DamagedRecords(bytes);
  NoteDamaged(damaged);
  if (SortByMoney(bytes, damaged)) changed = true;
  if (changed) NoteReplaced(host::ReplaceFile(path, bytes));
}

std::optional<PlayerRecord> Players::RemovePlayer(const std::string& caller_name) {
  auto lock = Lock(FileLock::kExclusive);
  const host::ResolvedPath path(FileName());
  bool interrupted = false;
  std::string bytes = host::ReadReplacedFile(path, &interrupted, 0, kMostFileBytes);
  std::optional<PlayerRecord> removed;
  char field[kNameWidth];
  const std::string name =
      CallerMatchName(doorkit::ProperName(doorkit::WithoutControlBytes(caller_name)));
  // The record a call by that name finds; failing that, the first whose name as the listing
  // shows it reads the same with one blank between capitalised words (a name stored with
  // control bytes, or with leading or doubled blanks, by an earlier version).
  std::size_t at = 0;
  if (MatchField(name, field))
    for (std::size_t i = kFirstPlayer; i < WholeRecords(bytes) && at == 0; ++i)
      if (std::memcmp(At(bytes, i), field, kNameWidth) == 0) at = i;
  for (std::size_t i = kFirstPlayer; i < WholeRecords(bytes) && at == 0 && !name.empty(); ++i)
    if (doorkit::ProperName(RecordAt(bytes, i).ShownName()) == name) at = i;
  if (at != 0) {
    removed = RecordAt(bytes, at);
    bytes.erase(at * kSize, kSize);
  }
  // A rewrite that a kill interrupted is finished by writing the file again.
  if (removed || interrupted) NoteReplaced(host::ReplaceFile(path, bytes));
  return removed;
}

std::vector<PlayerRecord> Players::ReadAll() {
  return ReadFirst(static_cast<std::size_t>(-1) / kSize);
}

std::string Players::ReadAllBytes() {
  auto lock = Lock(FileLock::kShared);
  std::string bytes = host::ReadReplacedFile(FileName());
  bytes.resize(WholeRecords(bytes) * kSize);
  return bytes;
}

std::vector<PlayerRecord> Players::ReadFirst(std::size_t count) {
  auto lock = Lock(FileLock::kShared);
  const std::string bytes = count >= static_cast<std::size_t>(-1) / kSize
                                ? host::ReadReplacedFile(FileName(), nullptr, 0, kMostFileBytes)
                                : host::ReadReplacedStart(FileName(), count * kSize);
  std::vector<PlayerRecord> records(WholeRecords(bytes));
  for (std::size_t i = 0; i < records.size(); ++i) records[i] = RecordAt(bytes, i);
  return records;
}

}  // namespace contest
