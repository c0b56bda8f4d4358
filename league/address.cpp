/*
 * Reads an address with a cursor that each helper moves past what it accepted, writes it back as
 * text, and works out the outbound folder and base name of its link.
 */
#include "league/address.h"

#include <cstdio>

namespace league {

namespace {

constexpr int kMost = 32767;

// Reads digits at text[at...] into value; false when there are none or too many.
bool Number(std::string_view text, std::size_t& at, int& value) {
  const std::size_t start = at;
  long long total = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    total = total * 10 + (text[at] - '0');
    // Checked after each digit, so total never passes 32767 * 10 + 9 and a long run of digits
    // cannot overflow.
    if (total > kMost) return false;
    ++at;
  }
  value = static_cast<int>(total);
  return at > start;
}

bool Expect(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

// The width is a minimum, filled with zeros: 234 in four digits is "00ea".
std::string Hex(int value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, static_cast<unsigned>(value));
  return text;
}

}  // namespace

std::string FtnAddress::Text() const {
  std::string text = std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
  if (point != 0) text += "." + std::to_string(point);
  return text;
}

std::optional<FtnAddress> ParseFtnAddress(std::string_view text) {
  FtnAddress address;
  std::size_t at = 0;
  if (!Number(text, at, address.zone) || address.zone < 1 || !Expect(text, at, ':') ||
      !Number(text, at, address.net) || !Expect(text, at, '/') || !Number(text, at, address.node))
    return std::nullopt;
  // A dot must have digits after it, so "1:234/5." names no address.
  if (at < text.size() && (!Expect(text, at, '.') || !Number(text, at, address.point)))
    return std::nullopt;
  if (at != text.size()) return std::nullopt;
  return address;
}

BsoLink LinkFor(const std::string& outbound, int outbound_zone, const FtnAddress& to) {
  std::string folder = outbound;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // With "/out" for zone 1, the link 2:234/5 gets the folder "/out.002" and the base "00ea0005".
  if (to.zone != outbound_zone) folder += "." + Hex(to.zone, 3);
  const std::string node = Hex(to.net, 4) + Hex(to.node, 4);
  if (to.point == 0) return {folder, node};
  return {folder + "/" + node + ".pnt", "0000" + Hex(to.point, 4)};
}

}  // namespace league
