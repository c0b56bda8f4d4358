#include "pc/key_sequence.h"

namespace platform {
namespace {

constexpr unsigned char kEsc = 0x1B;

std::string Extended(unsigned char scan) { return std::string(1, '\0') + static_cast<char>(scan); }

struct Code {
  int code;            // the final byte of a sequence, or the number before its "~"
  unsigned char scan;  // the PC scan code
};

// Final bytes of CSI and SS3 sequences: the cursor keys, Home and End, F1..F4; SyncTERM's
// and NetRunner's Insert (@), End (K), Page Up (V) and Page Down (U).
constexpr Code kFinals[] = {{'A', 0x48}, {'B', 0x50}, {'C', 0x4D}, {'D', 0x4B}, {'H', 0x47},
                            {'F', 0x4F}, {'P', 0x3B}, {'Q', 0x3C}, {'R', 0x3D}, {'S', 0x3E}};
constexpr Code kAnsiBbsFinals[] = {{'@', 0x52}, {'K', 0x4F}, {'V', 0x49}, {'U', 0x51}};

// ESC [ n ~ of the VT220, xterm, PuTTY and the Linux console: editing keys, F1..F12 (F11 and
// F12 are 0x85 and 0x86 on the PC).
constexpr Code kTildes[] = {{1, 0x47},  {2, 0x52},  {3, 0x53},  {4, 0x4F},  {5, 0x49},
                            {6, 0x51},  {7, 0x47},  {8, 0x4F},  {11, 0x3B}, {12, 0x3C},
                            {13, 0x3D}, {14, 0x3E}, {15, 0x3F}, {17, 0x40}, {18, 0x41},
                            {19, 0x42}, {20, 0x43}, {21, 0x44}, {23, 0x85}, {24, 0x86}};

template <std::size_t N>
std::string Lookup(const Code (&table)[N], int code) {
  for (const Code& entry : table) {
    if (entry.code == code) return Extended(entry.scan);
  }
  return {};
}

bool IsParameter(unsigned char b) { return b >= 0x20 && b <= 0x3F; }  // and intermediates
bool IsFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace

std::string CsiPcKey(const std::string& params, char final) {
  if (!params.empty() && params[0] >= '<' && params[0] <= '?') return {};  // private replies
  if (final == 'Z') return Extended(0x0F);                                 // Shift-Tab
  if (final != '~') {  // modifiers ("1;5") are ignored
    std::string key = Lookup(kFinals, final);
    return key.empty() && params.empty() ? Lookup(kAnsiBbsFinals, final) : key;
  }
  int first = 0;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    first = first * 10 + (c - '0');
    if (first > 999) return {};
  }
  return Lookup(kTildes, first);
}

std::string Ss3PcKey(char final) {
  if (final == 'M') return "\r";  // keypad Enter
  // The application keypad: j..o are * + , - . / and p..y the digits.
  static constexpr std::string_view kKeypad = "*+,-./0123456789";
  if (final >= 'j' && final <= 'y') return std::string(1, kKeypad[final - 'j']);
  return Lookup(kFinals, final);
}

void KeySequenceParser::Sequence(std::string pc_key, std::vector<SequenceKey>& keys) {
  pending_.clear();
  keys.push_back({SequenceKey::Kind::kSequence, 0, std::move(pc_key)});
}

void KeySequenceParser::Start(unsigned char byte, double now, std::vector<SequenceKey>& keys) {
  if (byte == kEsc) {
    pending_.assign(1, static_cast<char>(kEsc));
    since_ = now;
    return;
  }
  keys.push_back({SequenceKey::Kind::kByte, byte, {}});
}

void KeySequenceParser::Feed(unsigned char b, double now, std::vector<SequenceKey>& keys) {
  if (discarding_) {
    if (IsParameter(b)) return;
    discarding_ = false;
    if (IsFinal(b)) return;  // the final byte ends the garbage
  }
  if (pending_.empty()) return Start(b, now, keys);
  since_ = now;  // each byte of a sequence waits afresh for the next
  if (pending_.size() == 1) {
    if (b == '[' || b == 'O') {
      pending_ += static_cast<char>(b);
      return;
    }
    // ESC then anything else: the ESC on its own, then the byte (a new ESC waits anew).
    pending_.clear();
    keys.push_back({SequenceKey::Kind::kByte, kEsc, {}});
    return Start(b, now, keys);
  }
  const bool csi = pending_[1] == '[';
  if (pending_ == "\x1b[" && b == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
    pending_ += '[';
    return;
  }
  if (pending_ == "\x1b[[") {
    if (b >= 'A' && b <= 'E') return Sequence(Lookup(kTildes, 11 + (b - 'A')), keys);
    Sequence({}, keys);
    if (!IsFinal(b)) Start(b, now, keys);  // a control byte cuts it short and counts
    return;
  }
  if (IsParameter(b)) {
    if (pending_.size() >= kMaxSequence) {
      Sequence({}, keys);  // garbage: one key of no use, dropped up to its final byte
      discarding_ = true;
      return;
    }
    pending_ += static_cast<char>(b);
    return;
  }
  if (IsFinal(b)) {
    const std::string params = pending_.substr(2);
    return Sequence(csi ? CsiPcKey(params, static_cast<char>(b)) : Ss3PcKey(static_cast<char>(b)),
                    keys);
  }
  Sequence({}, keys);  // a control byte cuts the sequence short; it counts on its own
  Start(b, now, keys);
}

void KeySequenceParser::Expire(double now, std::vector<SequenceKey>& keys) {
  if (!Due(now)) return;
  std::string held;
  held.swap(pending_);
  for (char c : held) keys.push_back({SequenceKey::Kind::kByte, static_cast<unsigned char>(c), {}});
}

double KeySequenceParser::WaitLeft(double now) const {
  if (pending_.empty()) return kForever;
  if (Due(now)) return 0;
  // Just past the moment, so that a wait of this length ends with the sequence due.
  return since_ + escape_wait_ - now + 0.001;
}

}  // namespace platform
