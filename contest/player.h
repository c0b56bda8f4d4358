#pragma once
// The player file FIVEDRAW.PLY: 52-byte records, record 1 the year's best, record 2 last
// month's top, the players after them ordered by money. LoadPlayer finds or makes the
// caller's record and rolls the monthly contest over; SavePlayer writes it back and
// re-sorts. Every change of the file is one atomic replacement under an advisory lock; each
// operation holds one copy of the file in memory.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contest/file_lock.h"
#include "doorkit/door_services.h"
#include "host/files.h"

namespace contest {

// One 52-byte record exactly as stored: Name 30, LastDate 10, Money int32 little-endian,
// two reserved 4-byte fields.
struct PlayerRecord {
  static constexpr int kSize = 52;
  std::array<std::uint8_t, kSize> bytes{};

  std::string Name() const;        // with trailing blanks removed
  std::string StoredName() const;  // all 30 characters
  // The name as shown and written for others to read: the stored name without control
  // bytes (below 32, and 127), padded to 30 again; ShownName trims the padding.
  std::string ShownStoredName() const;
  std::string ShownName() const;
  void SetName(const std::string& name);  // cut or padded to 30
  std::string LastDate() const;
  void SetLastDate(const std::string& date);
  std::int32_t Money() const;
  void SetMoney(std::int32_t money);
  // Adds to the money, held within the range of int32 (never wraps).
  void AddMoney(std::int64_t amount);

  // A record as the door makes one: the name and date given, no money, reserved fields 0.
  static PlayerRecord Made(const std::string& name, const std::string& date);
};

// Whether a stored LastDate is a date of the form MM-DD-YYYY: two-digit month 01 to 12, a
// day that month has, a four-digit year. A record without one (a hole of NUL bytes in the
// file, another program's crash) is damaged: the scan and the sort pass over it and leave
// it where and as it stands.
bool IsPlayerDate(const char* date);
bool IsPlayerDate(const std::string& date);

// The name under which a caller is stored and found again: the caller's name, or for a
// name longer than the name field the stored cut name without its trailing blanks.
std::string CallerMatchName(const std::string& caller_name);

class Players {
 public:
  // The longest player file the door reads (1.29 million records): a longer one is refused
  // as an unreadable one is, and nothing changes.
  static constexpr std::uint64_t kMostFileBytes = std::uint64_t{64} << 20;

  explicit Players(doorkit::DoorServices kit);

  // Finds or makes the caller's record in the player file and leaves it in record; the
  // first start in a new month rolls the contest over first. Runs under the error trap.
  void LoadPlayer();
  // Writes record over the caller's record and re-sorts the players by money, highest
  // first (equal amounts keep their order). Runs under the error trap, except for a full
  // disk: then the old file stays whole, the error is reported (LogLine, echoed) and the
  // result is false.
  bool SavePlayer();

  // All whole records of the file, read under a shared lock (for the readers); none for a
  // missing file. A failure is a DoorError: callers run it under the error trap.
  std::vector<PlayerRecord> ReadAll();
  // The first count whole records the same way, reading no more of the file than those.
  std::vector<PlayerRecord> ReadFirst(std::size_t count);
  // The bytes of all whole records, read the same way: one copy of the file, for a reader
  // that goes through every record once (record k at (k - 1) * PlayerRecord::kSize).
  std::string ReadAllBytes();
  // Removes the record of the player a call by caller_name would find (the name as the
  // start-up makes it: without control bytes, each word with a capital), or failing that the
  // first whose name as the listing shows it (without control bytes) reads the same once
  // made so (leading and doubled blanks gone), under the file's lock, replacing the file as
  // a save does; the record removed, or none when no player of that name is there. A
  // failure is a DoorError.
  std::optional<PlayerRecord> RemovePlayer(const std::string& caller_name);

  // The player file's name: PlayerFileName, or ProgramName + ".PLY" while that is unset.
  std::string FileName() const;

  // Appends text + " on " + the date and time as one line to the error log; like every
  // logged line it also reaches standard error at the exit, even when the log cannot take
  // it. A log that cannot be written does not stop the step.
  void LogLine(const std::string& text);

  std::string PlayerFileName;  // ProgramName + ".PLY"
  PlayerRecord record;         // PlayerRecord: the caller's record
  double Bet = 0;
  double MoneyLeft = 0;
  int QuitFlag = 0;
  // The call so far, for the call log: the money the player file held for the caller when
  // the call first loaded the record (-1 before), whether SavePlayer saved the record, and
  // the hands settled.
  std::int64_t money_at_start = -1;
  bool saved = false;
  int hands_played = 0;

 private:
  // The file's lock; when it cannot be taken at all, a line naming the folder goes to
  // the error log and standard error before the error goes on to the trap.
  std::unique_ptr<FileLock> Lock(FileLock::Mode mode);
  // SavePlayer's work on the file, every failure raised.
  void Save();
  // Logs once per call that the file is rewritten in place (the weaker way).
  void NoteReplaced(host::ReplaceWay way);
  // Logs once per call the damaged records of the file (numbers from 1), when there are.
  void NoteDamaged(const std::vector<std::size_t>& record_numbers);

  doorkit::DoorServices kit_;
  bool in_place_noted_ = false;
  bool damaged_noted_ = false;
};

}  // namespace contest
