#include "league/league_file.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>

#include "host/cp437.h"

namespace league {

namespace {

constexpr const char* kHeader = "QUINTADEAL LEAGUE 2";
constexpr const char* kOldHeader = "QUINTADEAL LEAGUE 1";
constexpr const char* kMac = "MAC ";
constexpr std::size_t kMacDigits = 64;

// A CP437 text as the file holds it: UTF-8, control bytes and tabs dropped.
std::string Out(const std::string& cp437) {
  std::string text;
  for (char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) continue;
    text += host::Cp437ToUtf8(byte);
  }
  return text;
}

// A UTF-8 text of the file as CP437: characters the code page lacks, control characters and
// broken sequences are dropped.
std::string In(const std::string& utf8) {
  std::string text;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int length = lead < 0x80         ? 1
                 : (lead >> 5) == 6  ? 2
                 : (lead >> 4) == 14 ? 3
                 : (lead >> 3) == 30 ? 4
                                     : 0;
    if (length == 0 || i + length > utf8.size()) {
      ++i;
      continue;
    }
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    bool whole = true;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) whole = false;
      code = (code << 6) | (next & 0x3F);
    }
    i += whole ? length : 1;
    if (!whole) continue;
    if (code < 32 || code == 127) continue;
    if (code < 128) {
      text += static_cast<char>(code);
    } else if (std::uint8_t byte = host::UnicodeToCp437High(code); byte != 0) {
      text += static_cast<char>(byte);
    }
  }
  return text;
}

// Keeps empty parts: "a,,b" gives three and an empty text gives one. The record checks rely on
// this, because an empty last part still counts towards the number of parts.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// A whole decimal number within [least, most].
bool Whole(const std::string& text, long long least, long long most, long long& value) {
  // Twelve characters hold every range asked for here and cannot overflow the total. A lone minus
  // sign is refused below, and value may be set even when the range test fails.
  if (text.empty() || text.size() > 12) return false;
  std::size_t at = text[0] == '-' ? 1 : 0;
  if (at == text.size()) return false;
  long long total = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') return false;
    total = total * 10 + (text[at] - '0');
  }
  value = text[0] == '-' ? -total : total;
  return value >= least && value <= most;
}

bool Money(const std::string& text, std::int32_t& money) {
  long long value = 0;
  if (!Whole(text, std::numeric_limits<std::int32_t>::min(),
             std::numeric_limits<std::int32_t>::max(), value))
    return false;
  money = static_cast<std::int32_t>(value);
  return true;
}

// Takes exactly six characters, the last two from 01 to 12: 202612 passes, while 202613 leaves 13
// and fails. month is written on success only.
bool Month(const std::string& text, int& month) {
  long long value = 0;
  if (text.size() != 6 || !Whole(text, 198001, 999912, value) || value % 100 < 1 ||
      value % 100 > 12)
    return false;
  month = static_cast<int>(value);
  return true;
}

// Checks the shape alone, digits and hyphens in their places, not whether the calendar has such a
// day.
bool Date(const std::string& text) {
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return false;
  for (int at : {0, 1, 3, 4, 6, 7, 8, 9})
    if (text[at] < '0' || text[at] > '9') return false;
  return true;
}

std::string Number(long long value) { return std::to_string(value); }

// A value of the file in a reason: CP437 as the log's lines are, at most 40 characters.
std::string Quoted(const std::string& value) { return In(value).substr(0, 40); }

// A board's name as a file carries it: at most kMostBbsName characters.
std::string BbsOut(const std::string& cp437) { return Out(cp437.substr(0, kMostBbsName)); }

// The HMAC-SHA256 of body keyed with key.
std::array<unsigned char, 32> Hmac(const std::string& body, const std::string& key) {
  std::array<unsigned char, 32> mac{};
  unsigned int length = 0;
  ::HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(body.data()), body.size(), mac.data(), &length);
  return mac;
}

// Where the last line (the MAC line) of a file's bytes begins; npos when there is none.
std::size_t LastLine(const std::string& bytes) {
  if (bytes.size() < 2 || bytes.back() != '\n') return std::string::npos;
  const std::size_t before = bytes.rfind('\n', bytes.size() - 2);
  return before == std::string::npos ? std::string::npos : before + 1;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Works a byte at a time with a table built on the first call. The polynomial is in its
// bit-reversed form, so bits shift out to the right; "123456789" gives cbf43926.
std::uint32_t Crc32(const std::string& bytes) {
  static const std::array<std::uint32_t, 256> kTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    return table;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) crc = kTable[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

const LeagueFileKind& KindOf(LeagueFile::Type type) {
  for (const LeagueFileKind& kind : kLeagueFileKinds)
    if (kind.type == type) return kind;
  return kLeagueFileKinds[0];
}

const LeagueFileKind* KindOfWord(const std::string& word) {
  for (const LeagueFileKind& kind : kLeagueFileKinds)
    if (word == kind.word) return &kind;
  return nullptr;
}

const LeagueFileKind* KindOfLetter(char letter) {
  for (const LeagueFileKind& kind : kLeagueFileKinds)
    if (letter == kind.letter) return &kind;
  return nullptr;
}

std::string FileTextToCp437(const std::string& utf8) { return In(utf8); }

bool ValidLeagueName(const std::string& name) {
  if (name.empty() || name.size() > 8) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

std::string FormatBoardLine(const LeagueBoard& board) {
  return "B " + board.address.Text() + "\t" + Number(board.best) + "\t" + Number(board.players) +
         "\t" + BbsOut(board.bbs_name) + "\n";
}

std::string FormatLeagueFile(const LeagueFile& file, const std::string& key) {
  const LeagueFileKind& kind = KindOf(file.type);
  std::string text = std::string(kHeader) + "\n";
  text += std::string("TYPE ") + kind.word + "\n";
  text += "LEAGUE " + file.league + "\n";
  text += "FROM " + file.from.Text() + "\n";
  text += "BBS " + BbsOut(file.bbs_name) + "\n";
  text += "MONTH " + Number(file.month) + "\n";
  text += "SEQUENCE " + Number(file.sequence) + "\n";
  text += "PLAYERS " + Number(file.players) + "\n";
  if (kind.boards) text += "BOARDS " + Number(file.boards) + "\n";
  for (const LeaguePlayer& player : file.top)
    text += "P " + Number(player.money) + "\t" + player.date + "\t" + player.board.Text() + "\t" +
            Out(player.name) + "\n";
  for (const LeagueBoard& board : file.board_list) text += FormatBoardLine(board);
  if (file.last_winner) {
    const LeagueWinner& winner = *file.last_winner;
    text += "W " + Number(winner.month) + "\t" + Number(winner.player.money) + "\t" +
            winner.player.board.Text() + "\t" + BbsOut(winner.bbs_name) + "\t" +
            Out(winner.player.name) + "\n";
  }
  return SignedLeagueFile(text, key);
}

std::string SignedLeagueFile(const std::string& body, const std::string& key) {
  static const char kHex[] = "0123456789abcdef";
  std::string text = body + kMac;
  for (unsigned char byte : Hmac(body, key)) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text + "\n";
}

bool VerifyLeagueMac(const std::string& bytes, const std::string& key) {
  const std::size_t last = LastLine(bytes);
  if (last == std::string::npos || bytes.size() - last != std::strlen(kMac) + kMacDigits + 1)
    return false;
  std::array<unsigned char, 32> given{};
  for (std::size_t k = 0; k < given.size(); ++k) {
    const int high = HexDigit(bytes[last + std::strlen(kMac) + 2 * k]);
    const int low = HexDigit(bytes[last + std::strlen(kMac) + 2 * k + 1]);
    if (high < 0 || low < 0) return false;
    given[k] = static_cast<unsigned char>(high * 16 + low);
  }
  const std::array<unsigned char, 32> wanted = Hmac(bytes.substr(0, last), key);
  return CRYPTO_memcmp(given.data(), wanted.data(), given.size()) == 0;
}

std::optional<LeagueFile> ParseLeagueFile(const std::string& bytes, std::string& why) {
  auto fail = [&](std::string reason) -> std::optional<LeagueFile> {
    why = std::move(reason);
    return std::nullopt;
  };
  if (bytes.size() > kMostFileBytes) return fail("larger than 16 KB");
  if (bytes.rfind(std::string(kOldHeader) + "\n", 0) == 0)
    return fail(
        "a league file of version 1, unsigned: its sender must upgrade fivedraw and set "
        "LEAGUEKEYS");
  if (bytes.rfind(std::string(kHeader) + "\n", 0) != 0)
    return fail("not a league file of version 2");
  // The MAC line is the last line; everything before it is what it signs.
  const std::size_t last = LastLine(bytes);
  if (last == std::string::npos || bytes.compare(last, std::strlen(kMac), kMac) != 0)
    return fail("no MAC line");
  const std::string mac = bytes.substr(last + std::strlen(kMac), bytes.size() - last - 5);
  bool hex = mac.size() == kMacDigits;
  for (char c : mac)
    if (HexDigit(c) < 0) hex = false;
  if (!hex) return fail("a MAC line that is not 64 lowercase hex digits");
  const std::string body = bytes.substr(0, last);

  LeagueFile file;
  std::vector<std::string> lines = Split(body.substr(0, body.size() - 1), '\n');
  std::size_t at = 1;
  auto field = [&](const char* key, std::string& value) {
    const std::string prefix = std::string(key) + " ";
    if (at >= lines.size() || lines[at].rfind(prefix, 0) != 0) return false;
    value = lines[at++].substr(prefix.size());
    return true;
  };
  std::string value;
  long long number = 0;
  const LeagueFileKind* kind = field("TYPE", value) ? KindOfWord(value) : nullptr;
  if (kind == nullptr) return fail("no TYPE line");
  file.type = kind->type;
  const bool boards = kind->boards;
  if (!field("LEAGUE", file.league) || !ValidLeagueName(file.league)) return fail("no LEAGUE line");
  if (!field("FROM", value)) return fail("no FROM line");
  std::optional<FtnAddress> from = ParseFtnAddress(value);
  if (!from) return fail("FROM " + Quoted(value) + " is not an address");
  file.from = *from;
  if (!field("BBS", value)) return fail("no BBS line");
  file.bbs_name = In(value);
  if (file.bbs_name.size() > kMostBbsName) return fail("a BBS name longer than 80 characters");
  if (!field("MONTH", value) || !Month(value, file.month)) return fail("no MONTH line");
  if (!field("SEQUENCE", value) || !Whole(value, 0, 0xFFFFFFFFll, number))
    return fail("no SEQUENCE line");
  file.sequence = static_cast<std::uint32_t>(number);
  if (!field("PLAYERS", value)) return fail("no PLAYERS line");
  const long long most_players = boards ? kMostLeaguePlayers : kMostPlayers;
  if (!Whole(value, 0, most_players, number))
    return fail("PLAYERS " + Quoted(value) + " is not a count of 0 to " + Number(most_players));
  file.players = static_cast<int>(number);
  if (boards) {
    if (!field("BOARDS", value)) return fail("no BOARDS line");
    if (!Whole(value, 0, kMostBoards, number))
      return fail("BOARDS " + Quoted(value) + " is not a count of 0 to " + Number(kMostBoards));
    file.boards = static_cast<int>(number);
  }
  for (; at < lines.size(); ++at) {
    const std::string& line = lines[at];
    if (line.size() < 2 || line[1] != ' ')
      return fail("line " + Number(at + 1) + " is not a record");
    const std::vector<std::string> parts = Split(line.substr(2), '\t');
    const char record = line[0];
    if (record == 'P' && parts.size() == 4) {
      LeaguePlayer player;
      std::optional<FtnAddress> board = ParseFtnAddress(parts[2]);
      if (!Money(parts[0], player.money) || !Date(parts[1]) || !board)
        return fail("line " + Number(at + 1) + " is not a player");
      player.date = parts[1];
      player.board = *board;
      player.name = In(parts[3]);
      if (player.name.empty() || player.name.size() > 30)
        return fail("line " + Number(at + 1) + " has no name of 1 to 30 characters");
      if (file.top.size() == kPlaces) return fail("more than ten players");
      if (!file.top.empty() && file.top.back().money < player.money)
        return fail("players not richest first");
      if (!boards && !(player.board == file.from)) return fail("a player of another board");
      file.top.push_back(player);
    } else if (record == 'B' && parts.size() == 4 && boards) {
      LeagueBoard board;
      std::optional<FtnAddress> address = ParseFtnAddress(parts[0]);
      if (!address || !Money(parts[1], board.best) || !Whole(parts[2], 0, kMostPlayers, number))
        return fail("line " + Number(at + 1) + " is not a board");
      board.address = *address;
      board.players = static_cast<int>(number);
      board.bbs_name = In(parts[3]);
      if (board.bbs_name.size() > kMostBbsName)
        return fail("line " + Number(at + 1) + " has a BBS name longer than 80 characters");
      if (file.board_list.size() == static_cast<std::size_t>(kMostBoards))
        return fail("too many boards");
      file.board_list.push_back(board);
    } else if (record == 'W' && parts.size() == 5 && boards && !file.last_winner) {
      LeagueWinner winner;
      std::optional<FtnAddress> board = ParseFtnAddress(parts[2]);
      if (!Month(parts[0], winner.month) || !Money(parts[1], winner.player.money) || !board)
        return fail("line " + Number(at + 1) + " is not a winner");
      winner.player.board = *board;
      winner.bbs_name = In(parts[3]);
      winner.player.name = In(parts[4]);
      if (winner.bbs_name.size() > kMostBbsName || winner.player.name.size() > 30)
        return fail("line " + Number(at + 1) + " has a name too long");
      file.last_winner = winner;
    } else {
      return fail("line " + Number(at + 1) + " is not a record");
    }
  }
  return file;
}

}  // namespace league
