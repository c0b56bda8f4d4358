#include "doorkit/caller_keys.h"

namespace doorkit {

namespace {

constexpr unsigned char kEsc = 27;

}  // namespace

std::string CallerKeys::Next() {
  if (keys_off_) {
    while (com_.ComDataReady()) com_.ComReadByte();
    if (parser_.Waiting())
      parser_.Expire(clock_.Now() + pc::KeySequenceParser::kLineEscapeWait, parsed_);
    parsed_.clear();
    keys_.clear();
    return {};
  }
  // Bytes already waiting go on a held sequence, however long the door took to look: only
  // when none is left does a held ESC that waited in vain stand alone.
  for (;;) {
    for (const pc::SequenceKey& key : parsed_)
      if (key.kind == pc::SequenceKey::Kind::kByte) keys_.push_back(static_cast<char>(key.byte));
    parsed_.clear();
    if (!keys_.empty()) break;
    if (com_.ComDataReady()) {
      const auto byte = static_cast<unsigned char>(com_.ComReadByte());
      record_.Typed(byte);
      // The clock is read only for a byte that starts a wait or goes on one.
      const bool timed = byte == kEsc || parser_.Waiting();
      parser_.Feed(byte, timed ? clock_.Now() : 0, parsed_);
    } else if (parser_.Waiting()) {
      parser_.Expire(clock_.Now(), parsed_);
      if (parsed_.empty()) break;
    } else {
      break;
    }
  }
  if (keys_.empty()) return {};
  std::string key(1, keys_.front());
  keys_.pop_front();
  return key;
}

bool CallerKeys::Ready() {
  return !keys_.empty() || com_.ComDataReady() || parser_.Due(clock_.Now());
}

double CallerKeys::WakeWithin() {
  return parser_.Waiting() ? parser_.WaitLeft(clock_.Now()) : host::kForever;
}

void CallerKeys::Flush() {
  com_.ComFlush();
  // A sequence that waited in vain is over: its bytes go with the rest.
  if (parser_.Waiting()) parser_.Expire(clock_.Now(), parsed_);
  parsed_.clear();
  keys_.clear();
}

}  // namespace doorkit
