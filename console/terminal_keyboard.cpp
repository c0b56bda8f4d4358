#include "console/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "host/cp437.h"

namespace console {
namespace {

double SteadyNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, double now, std::vector<std::string>& keys) {
  // Stale pieces are settled first, so a byte arriving late is not joined to them.
  Expire(now, keys);
  now_ = now;
  for (unsigned char b : bytes) FeedByte(b, keys);
}

void KeyDecoder::Expire(double now, std::vector<std::string>& keys) {
  sequences_.Expire(now, parsed_);
  TakeKeys(keys);
  if (!utf8_pending_.empty() && now - utf8_since_ >= kEscapeWait) utf8_pending_.clear();
}

double KeyDecoder::WaitLeft(double now) const {
  double left = sequences_.WaitLeft(now);
  if (!utf8_pending_.empty()) {
    const double due = utf8_since_ + kEscapeWait;
    // The extra millisecond makes the wake land past the deadline: with 0.020 s left the wait is
    // 0.021 s.
    left = std::min(left, now >= due ? 0.0 : due - now + 0.001);
  }
  return left;
}

void KeyDecoder::FeedByte(unsigned char b, std::vector<std::string>& keys) {
  if (!utf8_pending_.empty()) return Utf8Byte(b, keys);
  // Inside an escape sequence a high byte belongs to the sequence parser, not to a new character.
  if (b >= 0x80 && utf8_ && !sequences_.Waiting()) {
    // C0, C1 and anything above F4 never start a valid UTF-8 character, so they are dropped like
    // stray continuation bytes.
    utf8_length_ = b >= 0xC2 && b <= 0xDF   ? 2
                   : b >= 0xE0 && b <= 0xEF ? 3
                   : b >= 0xF0 && b <= 0xF4 ? 4
                                            : 0;
    if (utf8_length_ == 0) return;  // not a lead byte
    utf8_pending_ = static_cast<char>(b);
    utf8_since_ = now_;
    return;
  }
  sequences_.Feed(b, now_, parsed_);
  TakeKeys(keys);
}

void KeyDecoder::TakeKeys(std::vector<std::string>& keys) {
  for (pc::SequenceKey& key : parsed_) {
    if (key.kind == pc::SequenceKey::Kind::kSequence) {
      if (!key.pc_key.empty()) keys.push_back(std::move(key.pc_key));
    } else if (key.byte == 0x1B) {
      keys.push_back("\x1b");
    } else {
      PlainByte(key.byte, keys);
    }
  }
  parsed_.clear();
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
  } else if (std::uint8_t c = host::UnicodeToCp437High(b)) {  // a Latin-1 byte is its code point
    keys.push_back(std::string(1, static_cast<char>(c)));
  }
}

void KeyDecoder::Utf8Byte(unsigned char b, std::vector<std::string>& keys) {
  if ((b & 0xC0) != 0x80) {  // the character broke off: drop it, start afresh with b
    utf8_pending_.clear();
    FeedByte(b, keys);
    return;
  }
  utf8_pending_ += static_cast<char>(b);
  if (utf8_pending_.size() < utf8_length_) return;
  char32_t cp = static_cast<unsigned char>(utf8_pending_[0]) & (0x7F >> utf8_length_);
  for (std::size_t i = 1; i < utf8_pending_.size(); ++i) {
    cp = (cp << 6) | (static_cast<unsigned char>(utf8_pending_[i]) & 0x3F);
  }
  utf8_pending_.clear();
  if (std::uint8_t c = host::UnicodeToCp437High(cp))
    keys.push_back(std::string(1, static_cast<char>(c)));
}

std::vector<std::string> DecodeKeys(std::string_view bytes, bool utf8) {
  KeyDecoder decoder(utf8);
  std::vector<std::string> keys;
  decoder.Feed(bytes, 0, keys);
  // No more bytes will follow, so the clock jumps ahead to settle what still waits.
  decoder.Expire(KeyDecoder::kEscapeWait, keys);
  return keys;
}

TerminalKeyboard::TerminalKeyboard(int fd, bool utf8) : fd_(fd), closed_(fd < 0), decoder_(utf8) {}

void TerminalKeyboard::Pump() {
  if (closed_) return;
  // One time serves every read, so a sequence split across two reads cannot expire between them.
  const double now = SteadyNow();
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

}  // namespace console

namespace console {

double TerminalKeyboard::DeviceWakeWithin() const {
  return decoder_.Waiting() ? decoder_.WaitLeft(SteadyNow()) : host::kForever;
}

}  // namespace console
