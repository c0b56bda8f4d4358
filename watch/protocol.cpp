#include "watch/protocol.h"

#include <charconv>
#include <optional>

namespace watch {
namespace {

constexpr std::size_t kHeader = 3;
constexpr int kRows = pc::TextScreen::kRows;
constexpr int kColumns = pc::TextScreen::kColumns;
// Changed cells this close together are sent as one run.
constexpr int kJoinGap = 4;

bool KnownKind(char kind) {
  switch (static_cast<Kind>(kind)) {
    case Kind::kCall:
    case Kind::kRole:
    case Kind::kScreen:
    case Kind::kEnded:
    case Kind::kAttach:
    case Kind::kKey:
      return true;
  }
  return false;
}

// The whole text as a number; none when any of it is not one.
std::optional<long> ParseLong(std::string_view text) {
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::string Encode(Kind kind, std::string_view payload) {
  // A longer payload is cut without notice, so the length always matches the bytes that follow.
  if (payload.size() > kMaxPayload) payload = payload.substr(0, kMaxPayload);
  std::string bytes;
  bytes.reserve(kHeader + payload.size());
  bytes += static_cast<char>(kind);
  bytes += static_cast<char>(payload.size() & 0xFF);
  bytes += static_cast<char>(payload.size() >> 8);
  bytes += payload;
  return bytes;
}

Take TakeMessage(std::string& buffer, Message& message) {
  if (buffer.empty()) return Take::kNone;
  // Judged on the first byte, before the length has arrived. The buffer is left as it is, so a
  // further call gives kBad again.
  if (!KnownKind(buffer[0])) return Take::kBad;
  if (buffer.size() < kHeader) return Take::kNone;
  // The bytes go through unsigned char because a signed char of 0xFF would become -1 and set every
  // higher bit. Bytes 0x2C and 0x01 give 44 + 256 = 300.
  const std::size_t length = static_cast<unsigned char>(buffer[1]) |
                             static_cast<std::size_t>(static_cast<unsigned char>(buffer[2])) << 8;
  if (buffer.size() < kHeader + length) return Take::kNone;
  message.kind = static_cast<Kind>(buffer[0]);
  message.payload.assign(buffer, kHeader, length);
  buffer.erase(0, kHeader + length);
  return Take::kMessage;
}

std::string EncodeSummary(const CallSummary& call) {
  std::string text = call.node;
  text += '\0';
  text += call.caller;
  text += '\0';
  text += std::to_string(call.minutes_left);
  text += '\0';
  text += std::to_string(call.seconds_on);
  return text;
}

std::optional<CallSummary> DecodeSummary(std::string_view payload) {
  std::string_view fields[4];
  for (int i = 0; i < 4; ++i) {
    std::size_t end = i < 3 ? payload.find('\0') : payload.size();
    if (end == std::string_view::npos) return std::nullopt;
    fields[i] = payload.substr(0, end);
    payload.remove_prefix(i < 3 ? end + 1 : end);
  }
  const std::optional<long> minutes_left = ParseLong(fields[2]);
  const std::optional<long> seconds_on = ParseLong(fields[3]);
  if (!minutes_left || !seconds_on) return std::nullopt;
  return CallSummary{std::string(fields[0]), std::string(fields[1]), *minutes_left, *seconds_on};
}

// Payload: cursor row, cursor column, cursor shown (0 or 1); then runs of a row, a first
// column and a count, each followed by count pairs of character and attribute.
std::string ScreenDifference(const pc::TextScreen& now, const pc::TextScreen* before) {
  std::string bytes;
  bytes += static_cast<char>(now.CursorRow());
  bytes += static_cast<char>(now.CursorColumn());
  bytes += static_cast<char>(now.CursorVisible() ? 1 : 0);
  for (int row = 1; row <= kRows; ++row) {
    int column = 1;
    while (column <= kColumns) {
      auto differs = [&](int c) {
        return before == nullptr || !(now.At(row, c) == before->At(row, c));
      };
      if (!differs(column)) {
        ++column;
        continue;
      }
      int last = column;
      for (int c = column + 1; c <= kColumns && c <= last + kJoinGap; ++c)
        if (differs(c)) last = c;
      bytes += static_cast<char>(row);
      bytes += static_cast<char>(column);
      bytes += static_cast<char>(last - column + 1);
      for (int c = column; c <= last; ++c) {
        bytes += static_cast<char>(now.At(row, c).ch);
        bytes += static_cast<char>(now.At(row, c).attr);
      }
      column = last + 1;
    }
  }
  return bytes;
}

bool ApplyScreen(std::string_view payload, pc::TextScreen& screen) {
  if (payload.size() < 3) return false;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(payload[i]); };
  const int cursor_row = byte(0), cursor_column = byte(1), shown = byte(2);
  if (cursor_row < 1 || cursor_row > kRows || cursor_column < 1 || cursor_column > kColumns ||
      shown > 1)
    return false;
  std::size_t at = 3;
  while (at < payload.size()) {
    if (payload.size() - at < 3) return false;
    const int row = byte(at), column = byte(at + 1), count = byte(at + 2);
    at += 3;
    if (row < 1 || row > kRows || column < 1 || count < 1 || column + count - 1 > kColumns ||
        payload.size() - at < static_cast<std::size_t>(count) * 2)
      return false;
    for (int i = 0; i < count; ++i, at += 2)
      screen.PutCell(row, column + i, pc::Cell{byte(at), byte(at + 1)});
  }
  screen.MoveCursor(cursor_row, cursor_column);
  screen.ShowCursor(shown == 1);
  return true;
}

bool IsKey(std::string_view key) {
  if (key.size() == 1) return key[0] != '\0';
  // An extended key is a NUL and a code other than NUL, which is why a NUL alone is no key.
  return key.size() == 2 && key[0] == '\0' && key[1] != '\0';
}

}  // namespace watch
