#include "lines/loopback_line.h"

namespace lines {

bool LoopbackLine::Receive(std::uint8_t& byte) {
  if (incoming_.empty() || (honour_rts_ && !rts_)) return false;
  byte = incoming_.front();
  incoming_.pop_front();
  return true;
}

void LoopbackLine::Feed(const std::string& bytes) {
  for (char c : bytes) incoming_.push_back(static_cast<std::uint8_t>(c));
}

std::string LoopbackLine::TakeSent() {
  std::string sent;
  sent.swap(sent_);
  return sent;
}

}  // namespace lines
