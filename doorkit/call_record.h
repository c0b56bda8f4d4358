#pragma once
// The record of a call (CALLREC): what the caller was sent, and with CALLRECKEYS=ON what
// they typed, kept as an asciicast file in a folder of the sysop's, written as the call goes
// so that a killed door leaves a record that plays up to the kill. A record that cannot be
// written is logged once and dropped; the call goes on as if none were asked for.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "host/clock.h"

namespace doorkit {

// The screen a record is played on: the door's 80 x 25.
inline constexpr int kRecordWidth = 80;
inline constexpr int kRecordHeight = 25;

// CALLREC, CALLRECKEYS and CALLRECDAYS.
struct CallRecordSettings {
  std::string folder;  // as typed; empty: no record
  bool keys = false;   // the caller's keys too ("i" events)
  int days = 30;       // records older than this are removed at the exit; 0: never
};

// The caller's name as the file name may hold it: ASCII letters and digits as they are,
// every run of anything else one "_", none at either end, at most 32 characters; "caller"
// when nothing is left. It never holds a "/", a "." or a control byte.
std::string SafeCallerName(std::string_view cp437_name);

// "<YYYYMMDD-HHMMSS>-node<N>-<caller>.cast" for a call that started at start (local time);
// N is the node's digits, 0 when the drop file gives none.
std::string CallRecordName(std::time_t start, std::string_view node, std::string_view caller);

// Whether a file name has that form (only such files are ever removed as old records).
bool IsCallRecordName(std::string_view name);

// The UTF-8 a terminal shows for bytes the door sends: the controls the door sends as they
// are, every other byte the character of its glyph (the UTF-8 line's rule).
std::string SentAsUtf8(std::string_view cp437);

class CallRecord {
 public:
  explicit CallRecord(host::Clock& clock) : clock_(clock) {}
  ~CallRecord();
  CallRecord(const CallRecord&) = delete;
  CallRecord& operator=(const CallRecord&) = delete;

  // Where a failure is logged (one line, once a call).
  void SetFailureLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }

  // Begins the record of a call: a new file in the folder (never one that exists), mode
  // 0640, its header written at once, titled "<program>: <caller> on node <N> of <board>".
  // Nothing when the folder is empty.
  void Start(const CallRecordSettings& settings, std::string_view program, std::string_view caller,
             std::string_view node, std::string_view board);
  bool On() const { return fd_ >= 0; }
  // The record's path, once started (kept after a failure, for the log).
  const std::string& Path() const { return path_; }

  // One write to the caller, in CP437: one "o" event.
  void Sent(std::string_view cp437) {
    if (fd_ >= 0) [[unlikely]]
      AddSent(cp437);
  }
  // A byte the caller typed (CP437), kept with CALLRECKEYS=ON: the bytes typed since the
  // last event become one "i" event.
  void Typed(std::uint8_t cp437) {
    if (fd_ >= 0 && keys_) [[unlikely]]
      typed_ += static_cast<char>(cp437);
  }
  // Hands the events so far to the file (every wait of the door does, before it sleeps).
  void Flush();
  // Ends the record (flushed, closed) and removes the folder's records older than the
  // settings' days. Nothing the second time.
  void Close();

 private:
  // Out of line, so that a call without a record sends as it would without the recorder.
  [[gnu::noinline]] void AddSent(std::string_view cp437);
  void AddTyped();
  // The time of the events of this pass of the door: read once, at its first event (the
  // caller gets a pass's writes together, at the wait that ends it).
  std::string_view Stamp();
  void Fail(const std::string& why);

  host::Clock& clock_;
  std::function<void(const std::string&)> log_;
  CallRecordSettings settings_;
  std::string path_;
  int fd_ = -1;
  bool keys_ = false;
  bool closed_ = false;
  double start_ = 0;
  std::string stamp_;  // empty: not read yet this pass
  std::string typed_;
  std::string pending_;  // event lines not yet written
  std::string escaped_;  // the text of the event being made
};

// Removes the records (IsCallRecordName, regular files) of folder last written more than
// days before now; the names it could not remove go to failed. Returns how many it removed.
int RemoveOldCallRecords(const std::string& folder, int days, std::time_t now,
                         std::string* failed = nullptr);

}  // namespace doorkit
