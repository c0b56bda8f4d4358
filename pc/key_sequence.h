#pragma once
// The key sequences terminals send for their cursor, editing and function keys, read byte by
// byte: ESC [ A..D and ESC O A..D (xterm, VTE, VT100, PuTTY, SyncTERM, NetRunner), ESC [ n ~
// with n 1..24 (VT220, xterm, PuTTY, the Linux console), ESC O P..S, ESC [ [ A..E (the Linux
// console), each with or without parameters such as ESC [ 1 ; 5 A; for the sysop's
// terminals also Alt and a letter, sent as ESC and the letter or in the CSI forms with the
// Alt modifier (ESC [ 104 ; 3 u, ESC [ 27 ; 3 ; 104 ~). One parser for every
// reader of keys: the caller's bytes, the sysop's terminal and the watcher's terminal. A
// sequence is one key however its bytes arrive; a lone ESC is told apart from a sequence's
// start by a short wait for the rest.
//
// The parser is two tables (key_sequence.cpp): the transitions (state, byte range, action,
// next state), which know the forms of sequences, and the keys, which give each complete
// sequence its PC key. A new sequence of a known form is one row of the keys; a new form is
// rows of the transitions.

#include <cstddef>
#include <string>
#include <vector>

#include "host/clock.h"

namespace pc {

// What the parser makes of the bytes fed to it.
struct SequenceKey {
  enum class Kind {
    kByte,      // a byte that belongs to no sequence (a lone ESC among them)
    kSequence,  // a whole sequence: one key
  };
  Kind kind = Kind::kByte;
  unsigned char byte = 0;  // kByte: the byte
  std::string pc_key;      // kSequence: the PC key (NUL + scan code, or a keypad character),
                           // empty for a sequence no PC key matches
};

// Where the parser stands in a sequence.
enum class KeySequenceState : unsigned char {
  kGround,        // nothing held
  kEscape,        // ESC held
  kCsiEntry,      // ESC [ held
  kCsiParameter,  // ESC [ and its parameter bytes held
  kCsiPrivate,    // ESC [ and a private marker (< = > ?) held: a terminal's reply
  kLinuxEntry,    // ESC [ [ held: the Linux console's function keys
  kSs3Entry,      // ESC O held, with any parameter bytes after it
  kOverlong,      // past an overlong sequence, dropping it up to its final byte
};

// Whether ESC and a letter is Alt and the letter: for the sysop's terminals. On a caller's
// line it stays ESC, then the letter.
enum class AltKeys : bool { kNo, kYes };

class KeySequenceParser {
 public:
  explicit KeySequenceParser(double escape_wait = kEscapeWait, AltKeys alt_keys = AltKeys::kNo)
      : escape_wait_(escape_wait), alt_keys_(alt_keys == AltKeys::kYes) {}

  // How long an ESC waits for the rest of its sequence, in seconds: on a terminal at hand,
  // and on a caller's line, whose bytes may come one by one over a slow line or a network.
  static constexpr double kEscapeWait = 0.1;
  static constexpr double kLineEscapeWait = 0.25;
  // Longest escape sequence taken; a longer one is garbage and is dropped up to its end.
  static constexpr std::size_t kMaxSequence = 16;

  // Takes one byte, read at time now (seconds, any steady scale; looked at only when the
  // byte starts a wait or goes on a held sequence), and appends the keys it completes. The
  // wait counts from the last byte of a sequence held.
  void Feed(unsigned char byte, double now, std::vector<SequenceKey>& keys);
  // Ends a sequence that has waited the escape wait by now: its ESC becomes a byte of its own,
  // and so does every byte held after it.
  void Expire(double now, std::vector<SequenceKey>& keys);
  // True while part of a sequence is held back.
  bool Waiting() const { return !pending_.empty(); }
  // True when something is held and has waited the escape wait by now.
  bool Due(double now) const { return Waiting() && now >= since_ + escape_wait_; }
  // Seconds from now until the held part of a sequence is due (0 when it is), kForever
  // when nothing is held.
  double WaitLeft(double now) const;

 private:
  // Ends the held sequence as one key: pc_key, or no key when it is empty.
  void EndSequence(std::string pc_key, std::vector<SequenceKey>& keys);

  double escape_wait_;
  bool alt_keys_;
  KeySequenceState state_ = KeySequenceState::kGround;
  std::string pending_;  // an unfinished sequence, its ESC first
  double since_ = 0;     // when the last byte of pending_ came
};

}  // namespace pc
