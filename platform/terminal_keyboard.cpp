#include "platform/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/cp437.h"

namespace platform {
namespace {

std::string Extended(char scan) { return std::string(1, '\0') + scan; }

struct Code {
  int code;            // the final byte of a sequence, or the number before its "~"
  unsigned char scan;  // the PC scan code
};

// Final bytes of CSI and SS3 sequences: the cursor keys, Home and End, F1..F4.
constexpr Code kFinals[] = {{'A', 0x48}, {'B', 0x50}, {'C', 0x4D}, {'D', 0x4B}, {'H', 0x47},
                            {'F', 0x4F}, {'P', 0x3B}, {'Q', 0x3C}, {'R', 0x3D}, {'S', 0x3E}};

// ESC [ n ~ of the VT220, xterm and the Linux console: editing keys, F1..F12 (F11 and F12
// are 0x85 and 0x86 on the PC).
constexpr Code kTildes[] = {{1, 0x47},  {2, 0x52},  {3, 0x53},  {4, 0x4F},  {5, 0x49},
                            {6, 0x51},  {7, 0x47},  {8, 0x4F},  {11, 0x3B}, {12, 0x3C},
                            {13, 0x3D}, {14, 0x3E}, {15, 0x3F}, {17, 0x40}, {18, 0x41},
                            {19, 0x42}, {20, 0x43}, {21, 0x44}, {23, 0x85}, {24, 0x86}};

template <std::size_t N>
std::string Lookup(const Code (&table)[N], int code) {
  for (const Code& entry : table) {
    if (entry.code == code) return Extended(static_cast<char>(entry.scan));
  }
  return {};
}

// The key of a CSI sequence (ESC [ params final); empty when it is none we know.
std::string CsiKey(std::string_view params, char final) {
  if (!params.empty() && params[0] >= '<' && params[0] <= '?') return {};  // private replies
  if (final == 'Z') return Extended(0x0F);                                 // Shift-Tab
  if (final != '~') return Lookup(kFinals, final);  // modifiers ("1;5") are ignored
  int first = 0;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    first = first * 10 + (c - '0');
    if (first > 999) return {};
  }
  return Lookup(kTildes, first);
}

// The key of an SS3 sequence (ESC O final), as terminals send in application mode.
std::string Ss3Key(char final) {
  if (final == 'M') return "\r";  // keypad Enter
  // The application keypad: j..o are * + , - . / and p..y the digits.
  static constexpr std::string_view kKeypad = "*+,-./0123456789";
  if (final >= 'j' && final <= 'y') return std::string(1, kKeypad[final - 'j']);
  return Lookup(kFinals, final);
}

void Emit(std::vector<std::string>& keys, std::string key) {
  if (!key.empty()) keys.push_back(std::move(key));
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, double now, std::vector<std::string>& keys) {
  Expire(now, keys);
  now_ = now;
  for (unsigned char b : bytes) FeedByte(b, keys);
}

void KeyDecoder::Expire(double now, std::vector<std::string>& keys) {
  if (!pending_.empty() && now - since_ >= kEscapeWait) Flush(keys);
}

void KeyDecoder::Flush(std::vector<std::string>& keys) {
  std::string held;
  held.swap(pending_);
  if (held.empty() || held[0] != '\x1b') return;  // an unfinished UTF-8 character
  keys.push_back("\x1b");
  for (std::size_t i = 1; i < held.size(); ++i)
    PlainByte(static_cast<unsigned char>(held[i]), keys);
}

void KeyDecoder::FeedByte(unsigned char b, std::vector<std::string>& keys) {
  if (discarding_) {
    if (b >= 0x20 && b <= 0x3F) return;
    discarding_ = false;
    if (b >= 0x40 && b <= 0x7E) return;  // the final byte ends the garbage
  }
  if (pending_.empty()) {
    if (b == 0x1B || (b >= 0x80 && utf8_)) {
      if (b >= 0x80) {
        utf8_length_ = b >= 0xC2 && b <= 0xDF   ? 2
                       : b >= 0xE0 && b <= 0xEF ? 3
                       : b >= 0xF0 && b <= 0xF4 ? 4
                                                : 0;
        if (utf8_length_ == 0) return;  // not a lead byte
      }
      pending_ = static_cast<char>(b);
      since_ = now_;
      return;
    }
    PlainByte(b, keys);
  } else if (pending_[0] == '\x1b') {
    EscapeByte(b, keys);
  } else {
    Utf8Byte(b, keys);
  }
}

void KeyDecoder::PlainByte(unsigned char b, std::vector<std::string>& keys) {
  switch (b) {
    case 0x00:
      return;  // would read as the start of an extended key
    case 0x0D:
    case 0x0A:
      keys.push_back("\r");
      return;
    case 0x7F:
    case 0x08:
      keys.push_back("\b");
      return;
    default:
      break;
  }
  if (b < 0x80) {
    keys.push_back(std::string(1, static_cast<char>(b)));
  } else if (std::uint8_t c = UnicodeToCp437High(b)) {  // a Latin-1 byte is its code point
    keys.push_back(std::string(1, static_cast<char>(c)));
  }
}

void KeyDecoder::EscapeByte(unsigned char b, std::vector<std::string>& keys) {
  if (pending_.size() == 1) {
    if (b == '[' || b == 'O') {
      pending_ += static_cast<char>(b);
      return;
    }
    // ESC then anything else: Esc, and the byte on its own (a new ESC starts a new wait).
    pending_.clear();
    keys.push_back("\x1b");
    FeedByte(b, keys);
    return;
  }
  const bool csi = pending_[1] == '[';
  if (csi && pending_ == "\x1b[" && b == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
    pending_ += '[';
    return;
  }
  if (pending_ == "\x1b[[") {
    pending_.clear();
    if (b >= 'A' && b <= 'E') Emit(keys, Lookup(kTildes, 11 + (b - 'A')));  // as ESC [ 11 ~ ...
    return;
  }
  if (b >= 0x20 && b <= 0x3F) {  // parameters and intermediates
    if (pending_.size() >= kMaxSequence) {
      pending_.clear();  // garbage: drop it whole, up to its final byte
      discarding_ = true;
      return;
    }
    pending_ += static_cast<char>(b);
    return;
  }
  std::string params = pending_.substr(2);
  pending_.clear();
  if (b >= 0x40 && b <= 0x7E) {
    Emit(keys, csi ? CsiKey(params, static_cast<char>(b)) : Ss3Key(static_cast<char>(b)));
    return;
  }
  FeedByte(b, keys);  // a control byte cuts the sequence short; it counts on its own
}

void KeyDecoder::Utf8Byte(unsigned char b, std::vector<std::string>& keys) {
  if ((b & 0xC0) != 0x80) {  // the character broke off: drop it, start afresh with b
    pending_.clear();
    FeedByte(b, keys);
    return;
  }
  pending_ += static_cast<char>(b);
  if (pending_.size() < utf8_length_) return;
  char32_t cp = static_cast<unsigned char>(pending_[0]) & (0x7F >> utf8_length_);
  for (std::size_t i = 1; i < pending_.size(); ++i) {
    cp = (cp << 6) | (static_cast<unsigned char>(pending_[i]) & 0x3F);
  }
  pending_.clear();
  if (std::uint8_t c = UnicodeToCp437High(cp)) keys.push_back(std::string(1, static_cast<char>(c)));
}

std::vector<std::string> DecodeKeys(std::string_view bytes, bool utf8) {
  KeyDecoder decoder(utf8);
  std::vector<std::string> keys;
  decoder.Feed(bytes, 0, keys);
  decoder.Expire(KeyDecoder::kEscapeWait, keys);
  return keys;
}

TerminalKeyboard::TerminalKeyboard(int fd, bool utf8) : fd_(fd), closed_(fd < 0), decoder_(utf8) {}

void TerminalKeyboard::Pump() {
  if (closed_) return;
  const double now =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  std::vector<std::string> keys;
  // A bounded number of reads per pump, so a flood of input cannot hold the door up.
  for (int reads = 0; reads < 16; ++reads) {
    pollfd p{fd_, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    if (!(p.revents & POLLIN)) {  // hung up or invalid with nothing left to read
      closed_ = true;
      break;
    }
    char buffer[256];
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      closed_ = true;
      break;
    }
    decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), now, keys);
  }
  decoder_.Expire(now, keys);
  for (auto& key : keys) Push(std::move(key));
}

}  // namespace platform
