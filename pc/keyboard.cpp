#include "pc/keyboard.h"

#include <algorithm>

namespace pc {

std::string Keyboard::TakeQueued() {
  while (!queue_.empty()) {
    std::string key = std::move(queue_.front());
    queue_.pop_front();
    auto trapped = held_.find(key);
    if (trapped == held_.end()) return key;
    ++trapped->second;
    ++held_presses_;
  }
  return {};
}

void Keyboard::Trap(const std::string& key, bool on) {
  if (on) {
    held_.emplace(key, 0);
  } else if (auto trapped = held_.find(key); trapped != held_.end()) {
    // Untrapping drops the presses still held; the total must lose them too, or WakeWithin would
    // go on returning 0.
    held_presses_ -= trapped->second;
    held_.erase(trapped);
  }
}

bool Keyboard::TakeKey(const std::string& key) {
  Pump();
  if (auto trapped = held_.find(key); trapped != held_.end() && trapped->second > 0) {
    --trapped->second;
    --held_presses_;
    return true;
  }
  auto it = std::find(queue_.begin(), queue_.end(), key);
  if (it == queue_.end()) return false;
  queue_.erase(it);
  return true;
}

double Keyboard::WakeWithin() const {
  if (held_presses_ > 0) return 0;
  return DeviceWakeWithin();
}

bool Keyboard::HasKey() {
  Pump();
  return !queue_.empty();
}

bool Keyboard::AnyPress() {
  Pump();
  return !queue_.empty() || held_presses_ > 0;
}

void FakeKeyboard::Type(const std::string& keys) {
  for (char c : keys) Push(std::string(1, c));
}

}  // namespace pc
