#include "pc/key_sequence.h"

#include <string_view>
#include <utility>

#include "pc/keyboard.h"

namespace pc {
namespace {

using enum KeySequenceState;
using enum ScanCode;

constexpr unsigned char kEsc = 0x1B;

// What a byte does, in the state it comes in.
enum class Action : unsigned char {
  kByte,      // the byte is a key of its own
  kHold,      // the byte (an ESC) starts a sequence: it is held until the rest comes
  kCollect,   // the byte goes on the held sequence; one past kMaxSequence makes the sequence
              // garbage, no key, and its bytes are dropped up to its final byte
  kDispatch,  // the byte ends the sequence: the key the key table gives it, or no key
  kNoKey,     // the byte ends a sequence that is no key
  kLoneEsc,   // the held ESC is a key of its own; the byte is read again from the ground
  kAltKey,    // ESC and the byte are Alt and a letter, where the reader takes Alt keys and the
              // key table has that one; otherwise as kLoneEsc
  kCutShort,  // the byte cuts the sequence short, no key; it is read again from the ground
  kDrop,      // the byte is dropped
  kAgain,     // the byte is read again from the ground
};
using enum Action;

struct Transition {
  KeySequenceState state;
  unsigned char first, last;  // the bytes it takes, first to last
  Action action;
  KeySequenceState next;
};

// The forms of the sequences. Each state's rows are read in order and the first that holds
// the byte is taken, so each state ends with a row for every byte. Bytes 0x20..0x3F are
// parameters (and intermediates), 0x40..0x7E end a sequence; any other byte (a control, an
// ESC, DEL, a high byte) cuts a sequence short and counts on its own.
constexpr Transition kTransitions[] = {
    {kGround, kEsc, kEsc, kHold, kEscape},
    {kGround, 0x00, 0xFF, kByte, kGround},

    {kEscape, '[', '[', kCollect, kCsiEntry},
    {kEscape, 'O', 'O', kCollect, kSs3Entry},
    {kEscape, 'A', 'Z', kAltKey, kGround},
    {kEscape, 'a', 'z', kAltKey, kGround},
    {kEscape, 0x00, 0xFF, kLoneEsc, kGround},

    {kCsiEntry, '[', '[', kCollect, kLinuxEntry},
    {kCsiEntry, '<', '?', kCollect, kCsiPrivate},
    {kCsiEntry, 0x20, 0x3F, kCollect, kCsiParameter},
    {kCsiEntry, 0x40, 0x7E, kDispatch, kGround},
    {kCsiEntry, 0x00, 0xFF, kCutShort, kGround},

    {kCsiParameter, 0x20, 0x3F, kCollect, kCsiParameter},
    {kCsiParameter, 0x40, 0x7E, kDispatch, kGround},
    {kCsiParameter, 0x00, 0xFF, kCutShort, kGround},

    {kCsiPrivate, 0x20, 0x3F, kCollect, kCsiPrivate},
    {kCsiPrivate, 0x40, 0x7E, kNoKey, kGround},
    {kCsiPrivate, 0x00, 0xFF, kCutShort, kGround},

    {kLinuxEntry, 0x40, 0x7E, kDispatch, kGround},
    {kLinuxEntry, 0x00, 0xFF, kCutShort, kGround},

    {kSs3Entry, 0x20, 0x3F, kCollect, kSs3Entry},
    {kSs3Entry, 0x40, 0x7E, kDispatch, kGround},
    {kSs3Entry, 0x00, 0xFF, kCutShort, kGround},

    {kOverlong, 0x20, 0x3F, kDrop, kOverlong},
    {kOverlong, 0x40, 0x7E, kDrop, kGround},
    {kOverlong, 0x00, 0xFF, kAgain, kGround},
};

const Transition& TransitionFor(KeySequenceState state, unsigned char byte) {
  for (const Transition& t : kTransitions) {
    if (t.state == state && byte >= t.first && byte <= t.last) return t;
  }
  return kTransitions[1];  // not reached: every state ends with a row for every byte
}

// How a complete sequence begins.
enum class Introducer : unsigned char {
  kCsi,    // ESC [
  kSs3,    // ESC O
  kLinux,  // ESC [ [
  kAlt,    // ESC alone, the final byte the letter
};
using enum Introducer;

// A key: a character, or NUL and a scan code.
struct PcKey {
  char character;
  ScanCode scan;
};
constexpr PcKey Ext(ScanCode scan) { return {'\0', scan}; }
constexpr PcKey Char(char c) { return {c, ScanCode{}}; }

// What an entry asks of a sequence's parameters: anything, no parameter bytes at all, or
// that the first (or the second, the modifier) be a given number.
constexpr int kAny = -1;
constexpr int kNone = -2;

struct KeyEntry {
  Introducer introducer;
  char final;
  int number;    // the first parameter, kAny, or kNone (no parameter bytes at all)
  int modifier;  // the second parameter (xterm's modifiers, 5 for Ctrl, 3 for Alt), or kAny
  PcKey key;
  int code = kAny;  // the third parameter (the character of ESC [ 27 ; m ; code ~), or kAny
};

// The Alt modifier of xterm's parameters (1 + 2), and the code points of the letters.
constexpr int kAltModifier = 3;
constexpr int kModifiedKey = 27;  // ESC [ 27 ; modifier ; code ~ (xterm's modifyOtherKeys)
constexpr int Code(char letter) { return static_cast<unsigned char>(letter); }

// The keys of the sequences. The first entry that matches a sequence gives its key, so a
// narrower entry goes before a wider one of the same final byte. A sequence no entry
// matches is a key of no use (no key).
constexpr KeyEntry kKeys[] = {
    // The cursor keys, Home and End, F1..F4 (xterm, VTE, VT100, PuTTY, SyncTERM, NetRunner).
    {kCsi, 'A', kAny, kAny, Ext(kUp)},
    {kCsi, 'B', kAny, kAny, Ext(kDown)},
    {kCsi, 'C', kAny, kAny, Ext(kRight)},
    {kCsi, 'D', kAny, kAny, Ext(kLeft)},
    {kCsi, 'H', kAny, kAny, Ext(kHome)},
    {kCsi, 'F', kAny, kAny, Ext(kEnd)},
    {kCsi, 'P', kAny, kAny, Ext(kF1)},
    {kCsi, 'Q', kAny, kAny, Ext(kF2)},
    {kCsi, 'R', kAny, kAny, Ext(kF3)},
    {kCsi, 'S', kAny, kAny, Ext(kF4)},
    {kCsi, 'Z', kAny, kAny, Ext(kShiftTab)},
    // SyncTERM's and NetRunner's Insert, End, Page Up and Page Down; with parameters these
    // finals are a terminal's commands.
    {kCsi, '@', kNone, kAny, Ext(kInsert)},
    {kCsi, 'K', kNone, kAny, Ext(kEnd)},
    {kCsi, 'V', kNone, kAny, Ext(kPageUp)},
    {kCsi, 'U', kNone, kAny, Ext(kPageDown)},
    // ESC [ n ~ of the VT220, xterm, PuTTY, rxvt and the Linux console.
    {kCsi, '~', 1, kAny, Ext(kHome)},
    {kCsi, '~', 2, kAny, Ext(kInsert)},
    {kCsi, '~', 3, kAny, Ext(kDelete)},
    {kCsi, '~', 4, kAny, Ext(kEnd)},
    {kCsi, '~', 5, kAny, Ext(kPageUp)},
    {kCsi, '~', 6, kAny, Ext(kPageDown)},
    {kCsi, '~', 7, kAny, Ext(kHome)},
    {kCsi, '~', 8, kAny, Ext(kEnd)},
    {kCsi, '~', 11, kAny, Ext(kF1)},
    {kCsi, '~', 12, kAny, Ext(kF2)},
    {kCsi, '~', 13, kAny, Ext(kF3)},
    {kCsi, '~', 14, kAny, Ext(kF4)},
    {kCsi, '~', 15, kAny, Ext(kF5)},
    {kCsi, '~', 17, kAny, Ext(kF6)},
    {kCsi, '~', 18, kAny, Ext(kF7)},
    {kCsi, '~', 19, kAny, Ext(kF8)},
    {kCsi, '~', 20, kAny, Ext(kF9)},
    {kCsi, '~', 21, kAny, Ext(kF10)},
    {kCsi, '~', 23, kAny, Ext(kF11)},
    {kCsi, '~', 24, kAny, Ext(kF12)},
    // The Linux console's F1..F5.
    {kLinux, 'A', kAny, kAny, Ext(kF1)},
    {kLinux, 'B', kAny, kAny, Ext(kF2)},
    {kLinux, 'C', kAny, kAny, Ext(kF3)},
    {kLinux, 'D', kAny, kAny, Ext(kF4)},
    {kLinux, 'E', kAny, kAny, Ext(kF5)},
    // SS3: the cursor keys, Home and End, F1..F4 (VT100 application mode, xterm), and the
    // application keypad: Enter, * + , - . / and the digits.
    {kSs3, 'A', kAny, kAny, Ext(kUp)},
    {kSs3, 'B', kAny, kAny, Ext(kDown)},
    {kSs3, 'C', kAny, kAny, Ext(kRight)},
    {kSs3, 'D', kAny, kAny, Ext(kLeft)},
    {kSs3, 'H', kAny, kAny, Ext(kHome)},
    {kSs3, 'F', kAny, kAny, Ext(kEnd)},
    {kSs3, 'P', kAny, kAny, Ext(kF1)},
    {kSs3, 'Q', kAny, kAny, Ext(kF2)},
    {kSs3, 'R', kAny, kAny, Ext(kF3)},
    {kSs3, 'S', kAny, kAny, Ext(kF4)},
    {kSs3, 'M', kAny, kAny, Char('\r')},
    {kSs3, 'j', kAny, kAny, Char('*')},
    {kSs3, 'k', kAny, kAny, Char('+')},
    {kSs3, 'l', kAny, kAny, Char(',')},
    {kSs3, 'm', kAny, kAny, Char('-')},
    {kSs3, 'n', kAny, kAny, Char('.')},
    {kSs3, 'o', kAny, kAny, Char('/')},
    {kSs3, 'p', kAny, kAny, Char('0')},
    {kSs3, 'q', kAny, kAny, Char('1')},
    {kSs3, 'r', kAny, kAny, Char('2')},
    {kSs3, 's', kAny, kAny, Char('3')},
    {kSs3, 't', kAny, kAny, Char('4')},
    {kSs3, 'u', kAny, kAny, Char('5')},
    {kSs3, 'v', kAny, kAny, Char('6')},
    {kSs3, 'w', kAny, kAny, Char('7')},
    {kSs3, 'x', kAny, kAny, Char('8')},
    {kSs3, 'y', kAny, kAny, Char('9')},
    // The sysop's Alt keys: ESC and the letter (either case), ESC [ code ; 3 u (kitty, foot,
    // xterm's formatOtherKeys) and ESC [ 27 ; 3 ; code ~ (xterm's modifyOtherKeys).
    {kAlt, 'h', kAny, kAny, Ext(kAltH)},
    {kAlt, 'H', kAny, kAny, Ext(kAltH)},
    {kAlt, 'k', kAny, kAny, Ext(kAltK)},
    {kAlt, 'K', kAny, kAny, Ext(kAltK)},
    {kAlt, 'l', kAny, kAny, Ext(kAltL)},
    {kAlt, 'L', kAny, kAny, Ext(kAltL)},
    {kCsi, 'u', Code('h'), kAltModifier, Ext(kAltH)},
    {kCsi, 'u', Code('k'), kAltModifier, Ext(kAltK)},
    {kCsi, 'u', Code('l'), kAltModifier, Ext(kAltL)},
    {kCsi, '~', kModifiedKey, kAltModifier, Ext(kAltH), Code('h')},
    {kCsi, '~', kModifiedKey, kAltModifier, Ext(kAltK), Code('k')},
    {kCsi, '~', kModifiedKey, kAltModifier, Ext(kAltL), Code('l')},
};

// A parameter that is no number: no digit, or a number past 999 (no key has one).
constexpr int kNoNumber = -3;

// The number at the start of text, or kNoNumber.
int LeadingNumber(std::string_view text) {
  int number = kNoNumber;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    number = (number == kNoNumber ? 0 : number * 10) + (c - '0');
    if (number > 999) return kNoNumber;
  }
  return number;
}

// True when a sequence's first parameter (its number, and whether it has parameter bytes at
// all) is what an entry asks.
bool NumberMatches(int wanted, int number, bool parameters) {
  if (wanted == kAny) return true;
  if (wanted == kNone) return !parameters;
  return number == wanted;
}

// The introducer of the sequence held in a state that dispatches, and its length.
std::pair<Introducer, std::size_t> IntroducerOf(KeySequenceState state) {
  if (state == kEscape) return {kAlt, 1};
  if (state == kSs3Entry) return {kSs3, 2};
  if (state == kLinuxEntry) return {kLinux, 3};
  return {kCsi, 2};  // kCsiEntry, kCsiParameter
}

// The key of a complete sequence, held in a dispatching state and ended by final.
std::string KeyOf(KeySequenceState state, std::string_view held, unsigned char final) {
  const auto [introducer, length] = IntroducerOf(state);
  const std::string_view parameters = held.substr(length);
  const int number = LeadingNumber(parameters);
  const std::size_t semicolon = parameters.find(';');
  const int modifier = semicolon == std::string_view::npos
                           ? kNoNumber
                           : LeadingNumber(parameters.substr(semicolon + 1));
  const std::size_t second = semicolon == std::string_view::npos
                                 ? std::string_view::npos
                                 : parameters.find(';', semicolon + 1);
  const int code =
      second == std::string_view::npos ? kNoNumber : LeadingNumber(parameters.substr(second + 1));
  for (const KeyEntry& entry : kKeys) {
    if (entry.introducer != introducer || static_cast<unsigned char>(entry.final) != final)
      continue;
    if (!NumberMatches(entry.number, number, !parameters.empty())) continue;
    if (entry.modifier != kAny && entry.modifier != modifier) continue;
    if (entry.code != kAny && entry.code != code) continue;
    if (entry.key.character != '\0') return std::string(1, entry.key.character);
    return ExtendedKey(entry.key.scan);
  }
  return {};
}

SequenceKey Byte(unsigned char b) { return {SequenceKey::Kind::kByte, b, {}}; }

}  // namespace

void KeySequenceParser::EndSequence(std::string pc_key, std::vector<SequenceKey>& keys) {
  pending_.clear();
  keys.push_back({SequenceKey::Kind::kSequence, 0, std::move(pc_key)});
}

void KeySequenceParser::Feed(unsigned char b, double now, std::vector<SequenceKey>& keys) {
  const Transition& t = TransitionFor(state_, b);
  const KeySequenceState state = state_;
  state_ = t.next;
  switch (t.action) {
    case kByte:
      keys.push_back(Byte(b));
      return;
    case kHold:
      pending_.assign(1, static_cast<char>(b));
      since_ = now;
      return;
    case kCollect:
      if (pending_.size() >= kMaxSequence) {
        EndSequence({}, keys);
        state_ = kOverlong;
        return;
      }
      pending_ += static_cast<char>(b);
      since_ = now;  // each byte of a sequence waits afresh for the next
      return;
    case kDispatch:
      return EndSequence(KeyOf(state, pending_, b), keys);
    case kNoKey:
      return EndSequence({}, keys);
    case kAltKey:
      if (alt_keys_) {
        if (std::string key = KeyOf(state, pending_, b); !key.empty())
          return EndSequence(std::move(key), keys);
      }
      state_ = kGround;
      [[fallthrough]];
    case kLoneEsc:
      pending_.clear();
      keys.push_back(Byte(kEsc));
      return Feed(b, now, keys);
    case kCutShort:
      EndSequence({}, keys);
      return Feed(b, now, keys);
    case kDrop:
      return;
    case kAgain:
      return Feed(b, now, keys);
  }
}

void KeySequenceParser::Expire(double now, std::vector<SequenceKey>& keys) {
  if (!Due(now)) return;
  std::string held;
  held.swap(pending_);
  state_ = kGround;
  for (char c : held) keys.push_back(Byte(static_cast<unsigned char>(c)));
}

double KeySequenceParser::WaitLeft(double now) const {
  if (pending_.empty()) return host::kForever;
  if (Due(now)) return 0;
  // Just past the moment, so that a wait of this length ends with the sequence due.
  return since_ + escape_wait_ - now + 0.001;
}

}  // namespace pc
