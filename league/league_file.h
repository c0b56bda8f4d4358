#pragma once
// The files boards of a league send each other through their mailer: a member's standings
// (its month's top ten) to the hub, and the hub's league table back to every member. A
// small text format, versioned and signed with the link's key, that a sysop can read:
//
//   QUINTADEAL LEAGUE 2
//   TYPE STANDINGS                 (or TABLE)
//   LEAGUE QUINTA
//   FROM 1:234/5
//   BBS Kestrel Point
//   MONTH 202612
//   SEQUENCE 17
//   PLAYERS 212                    (the board's players; in a table, the league's)
//   BOARDS 9                       (a table only)
//   P <money> TAB <MM-DD-YYYY> TAB <board> TAB <name>   (the top ten, richest first)
//   B <board> TAB <best money> TAB <players> TAB <bbs name>  (a table: each board)
//   W <YYYYMM> TAB <money> TAB <board> TAB <bbs name> TAB <name>  (a table: last month's winner)
//   MAC <HMAC-SHA256 of every byte before this line, keyed with the link's key, 64 hex digits>
//
// Lines end with LF; names are UTF-8 (the door's CP437 names converted), without control
// characters or tabs. Version 1 ended with "CHECKSUM <CRC-32>" and is refused: anyone could
// write one for any board.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "league/address.h"

namespace league {

constexpr std::size_t kMostFileBytes = 16 * 1024;  // larger files are refused unread
constexpr std::size_t kPlaces = 10;
// The ranges a file's numbers must lie in, so that whatever a sound file carries, the hub's
// sums of them stay sound too: a board's players, the boards of a table, a table's players.
constexpr int kMostPlayers = 100'000;
constexpr int kMostBoards = 10'000;
constexpr long long kMostLeaguePlayers = static_cast<long long>(kMostPlayers) * kMostBoards;
constexpr std::size_t kMostBbsName = 80;  // characters of a board's name a file carries

struct LeaguePlayer {
  std::string name;  // CP437, as the player file holds it (trimmed, no control bytes)
  std::int32_t money = 0;
  std::string date;  // MM-DD-YYYY of the last call
  FtnAddress board;  // the board the player plays on
  bool operator==(const LeaguePlayer&) const = default;
};

struct LeagueBoard {
  FtnAddress address;
  std::string bbs_name;  // CP437
  std::int32_t best = 0;
  int players = 0;
  bool operator==(const LeagueBoard&) const = default;
};

struct LeagueWinner {
  int month = 0;  // YYYYMM
  LeaguePlayer player;
  std::string bbs_name;
  bool operator==(const LeagueWinner&) const = default;
};

struct LeagueFile {
  enum class Type { kStandings, kTable };
  Type type = Type::kStandings;
  std::string league;  // 1 to 8 letters or digits, upper case
  FtnAddress from;
  std::string bbs_name;  // CP437
  int month = 0;         // YYYYMM
  std::uint32_t sequence = 0;
  int players = 0;
  int boards = 0;
  std::vector<LeaguePlayer> top;  // richest first, at most ten
  std::vector<LeagueBoard> board_list;
  std::optional<LeagueWinner> last_winner;
  bool operator==(const LeagueFile&) const = default;
};

// Each kind of league file, in one place: the word of its TYPE line, the letter of its
// name ("quinta-1.100.2.0-s17.fdl"), who sends it, and whether it carries the league's
// boards (a BOARDS line, B and W records, players of any board, PLAYERS counting the
// league's). A new kind is a value of LeagueFile::Type and one row of kLeagueFileKinds.
struct LeagueFileKind {
  LeagueFile::Type type;
  const char* word;
  char letter;
  bool from_hub;  // the hub sends it to every member; otherwise a member sends it to the hub
  bool boards;
};

inline constexpr LeagueFileKind kLeagueFileKinds[] = {
    {LeagueFile::Type::kStandings, "STANDINGS", 's', false, false},
    {LeagueFile::Type::kTable, "TABLE", 't', true, true},
};

// The row of a kind.
const LeagueFileKind& KindOf(LeagueFile::Type type);

// The row whose TYPE word (or name's letter) this is; none for a word or letter of no kind.
const LeagueFileKind* KindOfWord(const std::string& word);
const LeagueFileKind* KindOfLetter(char letter);

// The file's bytes, signed with key: its MAC line last.
std::string FormatLeagueFile(const LeagueFile& file, const std::string& key);

// The bytes of a file whose lines before the MAC line are body: body and its MAC line,
// keyed with key.
std::string SignedLeagueFile(const std::string& body, const std::string& key);

// A board's line of a table as the file carries it ("B ...\n").
std::string FormatBoardLine(const LeagueBoard& board);

// Reads a file's bytes; the reason it is not a sound league file otherwise (a wrong
// header or version, no MAC line, a line out of place, a value out of range). Names are
// stripped of control characters; counts and amounts must lie in the player file's range.
// The MAC is only read here: VerifyLeagueMac checks it with the sender's key.
std::optional<LeagueFile> ParseLeagueFile(const std::string& bytes, std::string& why);

// Whether the MAC line of a sound file's bytes is the HMAC-SHA256 of the bytes before it
// keyed with key (compared in constant time).
bool VerifyLeagueMac(const std::string& bytes, const std::string& key);

// A UTF-8 text (a file's text, a file name) as CP437: characters the code page lacks,
// control characters and broken sequences are dropped.
std::string FileTextToCp437(const std::string& utf8);

// True for a league's name: 1 to 8 letters or digits.
bool ValidLeagueName(const std::string& name);

// The CRC-32 (IEEE 802.3) of bytes.
std::uint32_t Crc32(const std::string& bytes);

}  // namespace league
