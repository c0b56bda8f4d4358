#pragma once
// The secret key of each link of the league, from the file LEAGUEKEYS names: one line per
// link, "<address> <key>", "#" starting a comment. On a member one line, the hub's; on the
// hub one per member. The key signs every league file sent on the link and verifies every
// file taken from it. The file is a secret: it is refused when its group or others may read
// or change it, and no key is ever named in a message.

#include <map>
#include <optional>
#include <string>

#include "league/address.h"

namespace league {

struct LinkKeys {
  std::map<FtnAddress, std::string> keys;
  // The key of a link; none when the file has no line for it.
  const std::string* Find(const FtnAddress& link) const;
};

// The keys file's keys; none, with why, for a file that is missing, not a regular file, open
// to its group or others, or holds a line that is not "<address> <key>" or names an address
// twice ("line 3 is not <address> <key>"; the key itself is never in why).
std::optional<LinkKeys> ReadLinkKeys(const std::string& path, std::string& why);

}  // namespace league
