#pragma once
// FidoNet-technology addresses (zone:net/node, zone:net/node.point) and where the
// Binkley-style outbound (BSO) keeps the files of a link: flow file and busy flag.

#include <optional>
#include <string>
#include <string_view>

namespace league {

struct FtnAddress {
  int zone = 0;
  int net = 0;
  int node = 0;
  int point = 0;

  // "1:234/5", or "1:234/5.6" for a point.
  std::string Text() const;
  bool operator==(const FtnAddress&) const = default;
  auto operator<=>(const FtnAddress&) const = default;
};

// The address a text names, or none: zone 1..32767, net and node 0..32767, an optional
// point 0..32767; nothing else in the text.
std::optional<FtnAddress> ParseFtnAddress(std::string_view text);

// Where a link's files stand in the outbound: the folder and the base name that ".flo"
// (the flow file) and ".bsy" (the busy flag) are added to.
struct BsoLink {
  std::string folder;
  std::string base;
  std::string FlowFile() const { return folder + "/" + base + ".flo"; }
  std::string BusyFlag() const { return folder + "/" + base + ".bsy"; }
};

// The BSO place of a link: net and node as eight hex digits in the outbound of the
// league's zone (other zones in "<outbound>.<zone as three hex digits>"), a point's files
// as "0000pppp" in the node's "<nnnnnnnn>.pnt" folder.
BsoLink LinkFor(const std::string& outbound, int outbound_zone, const FtnAddress& to);

}  // namespace league
