#pragma once
// The scores page: the bulletins' top ten, last month's top score and the year's best as a
// small HTML5 page in UTF-8 for the board's web site. Self-contained: no scripts, no outside
// resources; names escaped and shown as a PC shows them.

#include <string>
#include <vector>

#include "contest/player.h"

namespace contest {

// The page for a set of records (record 1 the year's best, record 2 last month's top, then
// the players richest first), titled with the program's title and the board's name.
std::string ScoresPage(const std::string& program_title, const std::string& bbs_name,
                       const std::vector<PlayerRecord>& records);

}  // namespace contest
