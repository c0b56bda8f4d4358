/*
 * Hands out queued keys from the front, calling Pump before each look at the queue.
 */
#include "platform/keyboard.h"

#include <algorithm>

namespace platform {

std::string Keyboard::ReadKey() {
  Pump();
  if (queue_.empty()) return {};
  std::string key = std::move(queue_.front());
  queue_.pop_front();
  return key;
}

// Only the first match goes: with a, b, b queued, taking b leaves a, b.
bool Keyboard::TakeKey(const std::string& key) {
  Pump();
  auto it = std::find(queue_.begin(), queue_.end(), key);
  if (it == queue_.end()) return false;
  queue_.erase(it);
  return true;
}

bool Keyboard::HasKey() {
  Pump();
  return !queue_.empty();
}

void FakeKeyboard::Type(const std::string& keys) {
  for (char c : keys) Push(std::string(1, c));
}

}  // namespace platform
