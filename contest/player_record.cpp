// The 52-byte player record: its fields as the file stores them.

#include <algorithm>
#include <cstring>
#include <limits>

#include "contest/player.h"
#include "doorkit/text.h"

namespace contest {

namespace {

constexpr std::size_t kNameAt = 0, kNameWidth = 30;
constexpr std::size_t kDateAt = 30, kDateWidth = 10;
constexpr std::size_t kMoneyAt = 40;

std::string Field(const PlayerRecord& record, std::size_t at, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(record.bytes.data()) + at, width);
}

// Cuts the text to the field's width or pads it with blanks.
void SetField(PlayerRecord& record, std::size_t at, std::size_t width, const std::string& text) {
  std::size_t n = std::min(width, text.size());
  std::memcpy(record.bytes.data() + at, text.data(), n);
  std::memset(record.bytes.data() + at + n, ' ', width - n);
}

}  // namespace

std::string PlayerRecord::Name() const { return doorkit::TrimRight(StoredName()); }

std::string PlayerRecord::StoredName() const { return Field(*this, kNameAt, kNameWidth); }

std::string PlayerRecord::ShownStoredName() const {
  std::string shown = doorkit::WithoutControlBytes(StoredName());
  shown.resize(kNameWidth, ' ');
  return shown;
}

std::string PlayerRecord::ShownName() const { return doorkit::TrimRight(ShownStoredName()); }

void PlayerRecord::SetName(const std::string& name) { SetField(*this, kNameAt, kNameWidth, name); }

std::string PlayerRecord::LastDate() const { return Field(*this, kDateAt, kDateWidth); }

void PlayerRecord::SetLastDate(const std::string& date) {
  SetField(*this, kDateAt, kDateWidth, date);
}

std::int32_t PlayerRecord::Money() const {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[kMoneyAt + i];
  return static_cast<std::int32_t>(value);  // two's complement, as stored
}

void PlayerRecord::SetMoney(std::int32_t money) {
  auto value = static_cast<std::uint32_t>(money);
  for (int i = 0; i < 4; ++i) bytes[kMoneyAt + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PlayerRecord::AddMoney(std::int64_t amount) {
  constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
  // Money lies within int32, so only an amount beyond twice that range can overflow int64.
  std::int64_t sum = std::clamp(amount, 2 * kLow, 2 * kHigh) + Money();
  SetMoney(static_cast<std::int32_t>(std::clamp(sum, kLow, kHigh)));
}

PlayerRecord PlayerRecord::Made(const std::string& name, const std::string& date) {
  PlayerRecord record;  // every byte 0: money and the reserved fields
  record.SetName(name);
  record.SetLastDate(date);
  return record;
}

bool IsPlayerDate(const char* date) {
  auto digits = [date](int at) -> int {
    const char high = date[at], low = date[at + 1];
    if (high < '0' || high > '9' || low < '0' || low > '9') return -1;
    return (high - '0') * 10 + (low - '0');
  };
  const int month = digits(0), day = digits(3), century = digits(6), decade = digits(8);
  if (date[2] != '-' || date[5] != '-' || month < 1 || month > 12 || day < 1 || century < 0 ||
      decade < 0)
    return false;
  const int year = century * 100 + decade;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool IsPlayerDate(const std::string& date) {
  return date.size() == kDateWidth && IsPlayerDate(date.data());
}

std::string CallerMatchName(const std::string& caller_name) {
  if (caller_name.size() <= kNameWidth) return caller_name;
  return doorkit::TrimRight(caller_name.substr(0, kNameWidth));
}

}  // namespace contest
