#include "league/league.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "host/door_error.h"
#include "host/files.h"
#include "league/outbound.h"

namespace league {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStateHeader = "FIVEDRAW LEAGUE STATE 2\n";
constexpr const char* kOldStateHeader = "FIVEDRAW LEAGUE STATE 1\n";
constexpr long long kOldBusyFlag = 2 * 60 * 60;  // seconds
constexpr const char* kExtension = ".fdl";
// Added after the whole name, so an unfinished file ends in ".fdl.tmp" and the scans for ".fdl" in
// NextSequence and FlushAll pass it by.
constexpr const char* kTemporary = ".tmp";

// Changes ASCII letters only, whatever the locale; other bytes stay as they are.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Ignores case, so a file that arrives as "X.FDL" is found too.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && Lower(text.substr(text.size() - end.size())) == Lower(end);
}

// The address in a file name: "1.100.2.0".
std::string NameAddress(const FtnAddress& a) {
  return std::to_string(a.zone) + "." + std::to_string(a.net) + "." + std::to_string(a.node) + "." +
         std::to_string(a.point);
}

// What a league file's name says: league, sender, kind and sequence.
struct FileNameParts {
  std::string league;
  FtnAddress from;
  LeagueFile::Type kind = LeagueFile::Type::kStandings;
  std::uint32_t sequence = 0;
};

// Ten characters at most keep value within 9999999999, far below the limit of long long, while
// still admitting the largest 32-bit number, 4294967295. Leading zeros are accepted.
bool Digits(const std::string& text, long long most, long long& value) {
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= most;
}

std::optional<FileNameParts> ParseFileName(const std::string& name) {
  const std::string base = Lower(name.substr(0, name.size() - std::strlen(kExtension)));
  const std::size_t first = base.find('-');
  const std::size_t last = base.rfind('-');
  if (first == std::string::npos || first == last || last + 2 >= base.size()) return std::nullopt;
  FileNameParts parts;
  parts.league = Upper(base.substr(0, first));
  const std::string address = base.substr(first + 1, last - first - 1);
  long long numbers[4] = {};
  std::size_t at = 0;
  for (int k = 0; k < 4; ++k) {
    const std::size_t end = k < 3 ? address.find('.', at) : address.size();
    if (end == std::string::npos || !Digits(address.substr(at, end - at), 32767, numbers[k]))
      return std::nullopt;
    at = end + 1;
  }
  if (at != address.size() + 1 || numbers[0] < 1) return std::nullopt;
  parts.from = {static_cast<int>(numbers[0]), static_cast<int>(numbers[1]),
                static_cast<int>(numbers[2]), static_cast<int>(numbers[3])};
  const LeagueFileKind* kind = KindOfLetter(base[last + 1]);
  long long sequence = 0;
  if (kind == nullptr || !Digits(base.substr(last + 2), 0xFFFFFFFFll, sequence))
    return std::nullopt;
  parts.kind = kind->type;
  parts.sequence = static_cast<std::uint32_t>(sequence);
  return parts;
}

// A regular file's bytes, at most limit + 1 of them (so a larger file shows as larger); a
// symbolic link or anything but a regular file is not read (why says what it is).
bool ReadLimited(const std::string& path, std::size_t limit, std::string& bytes, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    why = errno == ELOOP ? "a symbolic link, not a file" : std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    why = "not a regular file";
    return false;
  }
  bytes.assign(limit + 1, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  return true;
}

// Writes bytes whole under path: a temporary file beside it, renamed over it (the round
// flushes all it wrote at once, before it saves its state).
bool WriteWhole(const std::string& path, const std::string& bytes, std::string& why) {
  // The rename replaces the directory entry and leaves an existing file's contents alone. That
  // matters in the spool, where one file can be hard-linked under several members.
  const std::string temporary = path + kTemporary;
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  // One write may take only part of the bytes, so the loop goes on from done until all are out.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      why = n < 0 ? std::strerror(errno) : "nothing written";
      ::close(fd);
      ::unlink(temporary.c_str());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so the file gets its final name only
  // after close succeeds.
  if (::close(fd) != 0) {
    why = std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    why = std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// A file as its league file; the caller keeps only sound ones.
std::optional<LeagueFile> Parsed(const std::string& bytes) {
  std::string why;
  return ParseLeagueFile(bytes, why);
}

// Two files alike but for their sequence numbers.
bool SameButSequence(LeagueFile a, LeagueFile b) {
  // Both are copies, so clearing the numbers leaves the callers' files as they were.
  a.sequence = b.sequence = 0;
  return a == b;
}

// The winner of a table: its top player, named by month, with the board's name.
std::optional<LeagueWinner> WinnerOf(const LeagueFile& table) {
  if (table.top.empty()) return std::nullopt;
  LeagueWinner winner;
  winner.month = table.month;
  winner.player = table.top.front();
  winner.player.date.clear();  // a winner is named by month
  for (const LeagueBoard& board : table.board_list)
    if (board.address == winner.player.board) winner.bbs_name = board.bbs_name;
  return winner;
}

int MonthBefore(int month) { return month % 100 == 1 ? month - 89 : month - 1; }

// A path in a log line: the log's lines are CP437 text, the file system's names UTF-8.
std::string Shown(const std::string& path) { return FileTextToCp437(path); }

std::string Plural(long long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string MonthText(int month) {
  static const char* const kNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};
  // A month is year * 100 + month. For 202601, (1 + 11) % 12 gives index 0, January, and 202601 /
  // 100 gives 2026; for 202512, 23 % 12 gives 11, December.
  return std::string(kNames[(month % 100 + 11) % 12]) + " " + std::to_string(month / 100);
}

std::string Cut(const std::string& text, std::size_t width) {
  return text.size() <= width ? text : text.substr(0, width);
}

std::string Padded(const std::string& text, std::size_t width) {
  std::string cut = Cut(text, width);
  // Cutting first keeps width - cut.size() from going below zero, which would wrap to a huge
  // count.
  return cut + std::string(width - cut.size(), ' ');
}

// Never cuts: an amount wider than its column pushes the line to the right rather than losing
// digits.
std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The state file: a header, the counter and month, then each kept league file as
// "<TAG> <length>" and its bytes, and a checksum line over everything before it.

std::string FormatState(const LeagueState& state) {
  std::string text = kStateHeader;
  text += "COUNTER " + std::to_string(state.counter) + "\n";
  text += "MONTH " + std::to_string(state.month) + "\n";
  auto file = [&](const char* tag, const std::string& bytes) {
    text += std::string(tag) + " " + std::to_string(bytes.size()) + "\n" + bytes;
  };
  if (state.sent) file("SENT", *state.sent);
  if (state.table) file("TABLE", *state.table);
  for (const auto& [address, bytes] : state.members) file("MEMBER", bytes);
  for (const auto& [address, bytes] : state.last_members) file("LASTMEMBER", bytes);
  if (state.last_table) file("LASTTABLE", *state.last_table);
  if (state.winner) {
    // The winner travels as a table of its own, so its names keep the file's rules (the
    // state's checksum keeps it whole; no link's key signs it).
    LeagueFile holder;
    holder.type = LeagueFile::Type::kTable;
    holder.league = "W";
    holder.from = state.winner->player.board;
    holder.month = state.winner->month;
    holder.last_winner = state.winner;
    file("WINNER", FormatLeagueFile(holder, ""));
  }
  char checksum[32];
  std::snprintf(checksum, sizeof checksum, "END %08x\n", Crc32(text));
  return text + checksum;
}

std::optional<LeagueState> ParseState(const std::string& bytes) {
  if (bytes.rfind(kStateHeader, 0) != 0 || bytes.size() < 14) return std::nullopt;
  const std::size_t end = bytes.size() - 13;  // "END xxxxxxxx\n"
  char checksum[32];
  std::snprintf(checksum, sizeof checksum, "END %08x\n", Crc32(bytes.substr(0, end)));
  if (bytes.compare(end, std::string::npos, checksum) != 0) return std::nullopt;
  LeagueState state;
  std::size_t at = std::strlen(kStateHeader);
  auto line = [&](std::string& text) {
    const std::size_t stop = bytes.find('\n', at);
    if (stop == std::string::npos || stop >= end) return false;
    text = bytes.substr(at, stop - at);
    at = stop + 1;
    return true;
  };
  std::string text;
  long long number = 0;
  if (!line(text) || text.rfind("COUNTER ", 0) != 0 ||
      !Digits(text.substr(8), 0xFFFFFFFFll, number))
    return std::nullopt;
  state.counter = static_cast<std::uint32_t>(number);
  if (!line(text) || text.rfind("MONTH ", 0) != 0 || !Digits(text.substr(6), 999912, number))
    return std::nullopt;
  state.month = static_cast<int>(number);
  while (at < end) {
    if (!line(text)) return std::nullopt;
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos || !Digits(text.substr(blank + 1), 1 << 20, number) ||
        at + static_cast<std::size_t>(number) > end)
      return std::nullopt;
    const std::string tag = text.substr(0, blank);
    std::string file = bytes.substr(at, static_cast<std::size_t>(number));
    at += static_cast<std::size_t>(number);
    std::optional<LeagueFile> parsed = Parsed(file);
    if (!parsed) return std::nullopt;
    if (tag == "SENT") {
      state.sent = std::move(file);
    } else if (tag == "TABLE") {
      state.table = std::move(file);
    } else if (tag == "MEMBER") {
      state.members[parsed->from] = std::move(file);
    } else if (tag == "LASTMEMBER") {
      state.last_members[parsed->from] = std::move(file);
    } else if (tag == "LASTTABLE") {
      state.last_table = std::move(file);
    } else if (tag == "WINNER" && parsed->last_winner) {
      state.winner = parsed->last_winner;
    } else {
      return std::nullopt;
    }
  }
  return state;
}

// ---------------------------------------------------------------------------------------

std::string LeagueFileName(const std::string& league, const FtnAddress& from, LeagueFile::Type kind,
                           std::uint32_t sequence) {
  return Lower(league) + "-" + NameAddress(from) + "-" + KindOf(kind).letter +
         std::to_string(sequence) + kExtension;
}

LeagueFile CombineTable(const LeagueSettings& settings, const LocalStandings& local,
                        const std::vector<LeagueFile>& members,
                        const std::optional<LeagueWinner>& winner) {
  LeagueFile table;
  table.type = LeagueFile::Type::kTable;
  table.league = settings.name;
  table.from = settings.address;
  table.bbs_name = settings.bbs_name;
  table.month = local.month;
  table.last_winner = winner;

  struct Entry {
    const LeaguePlayer* player;
    std::size_t board;  // index in boards, for equal amounts: the board listed first wins
  };
  std::vector<LeagueBoard> boards;
  std::vector<Entry> entries;
  auto add = [&](const FtnAddress& address, const std::string& bbs_name,
                 const std::vector<LeaguePlayer>& top, int players) {
    LeagueBoard board{address, bbs_name, top.empty() ? 0 : top.front().money, players};
    for (const LeaguePlayer& player : top) entries.push_back({&player, boards.size()});
    boards.push_back(board);
  };
  add(settings.address, settings.bbs_name, local.top, local.players);
  for (const LeagueFile& member : members)
    add(member.from, member.bbs_name, member.top, member.players);

  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.player->money > b.player->money;
  });
  for (std::size_t k = 0; k < entries.size() && k < kPlaces; ++k)
    table.top.push_back(*entries[k].player);
  for (const LeagueBoard& board : boards) {
    table.players += board.players;
    if (board.players > 0) ++table.boards;
  }
  std::stable_sort(boards.begin(), boards.end(), [](const LeagueBoard& a, const LeagueBoard& b) {
    return a.best != b.best ? a.best > b.best : a.players > b.players;
  });
  // The boards with the lowest bests give way where the file would pass its size limit,
  // each board's line measured as the file carries it; the hub's own board (listed first
  // before the sort) always stays, in its place.
  const std::size_t own =
      std::find_if(boards.begin(), boards.end(),
                   [&](const LeagueBoard& b) { return b.address == settings.address; }) -
      boards.begin();
  std::size_t size = FormatLeagueFile(table, "").size();
  if (own < boards.size()) size += FormatBoardLine(boards[own]).size();
  for (std::size_t k = 0; k < boards.size(); ++k) {
    if (k == own) {
      table.board_list.push_back(boards[k]);
      continue;
    }
    const std::size_t line = FormatBoardLine(boards[k]).size();
    if (size + line > kMostFileBytes) {
      if (own > k && own < boards.size()) table.board_list.push_back(boards[own]);
      break;
    }
    size += line;
    table.board_list.push_back(boards[k]);
  }
  return table;
}

// ---------------------------------------------------------------------------------------

struct League::Found {
  std::string path;
  std::string name;
  // What the name claims is kept apart from what the file says, so that Refusal can compare the
  // two.
  FileNameParts parts;
  // Kept beside the parsed form because the state stores these exact bytes, and a repeated file is
  // recognised by comparing them.
  std::string bytes;
  LeagueFile file;
};

League::League(LeagueSettings settings, std::string state_folder, Log log)
    : settings_(std::move(settings)), folder_(std::move(state_folder)), log_(std::move(log)) {}

// The folder stands beside the inbound, not in it, so the inbound scan does not meet its files
// again. Trailing slashes are dropped first: "/ftn/in/" and "/ftn/in" both give "/ftn/bad".
std::string League::BadFolder() const {
  fs::path inbound(settings_.inbound);
  while (!inbound.empty() && !inbound.has_filename()) inbound = inbound.parent_path();
  const fs::path parent = inbound.parent_path();
  return (parent.empty() ? fs::path(".") : parent).string() + "/bad";
}

std::string League::SpoolFolder(const FtnAddress& to) const {
  return folder_ + "/OUT/" + NameAddress(to);
}

// The boards this one sends to. When IsHub() is false the hub's address must be set, as it is read
// without a check.
std::vector<FtnAddress> League::Links() const {
  return settings_.IsHub() ? settings_.members : std::vector<FtnAddress>{*settings_.hub};
}

LeagueState League::LoadState() const {
  std::string bytes;
  try {
    const host::ResolvedPath path(StateFile());
    if (!host::FileExists(path)) return {};
    bytes = host::ReadReplacedFile(path);
  } catch (const host::DoorError& error) {
    log_(StateFile() + " <=- The league's state cannot be read (" + error.what() +
         "), the round is skipped");
    throw;
  }
  if (bytes.rfind(kOldStateHeader, 0) == 0) {
    log_(StateFile() +
         " <=- The league's state is of the version before signed files; the league starts "
         "afresh (its sequence numbers go on from the clock)");
    return {};
  }
  std::optional<LeagueState> state = ParseState(bytes);
  if (!state) {
    log_(StateFile() + " <=- The league's state is damaged; the league starts afresh");
    return {};
  }
  return *state;
}

bool League::SaveState(const LeagueState& state) {
  try {
    host::ReplaceFile(host::ResolvedPath(StateFile()), FormatState(state));
    return true;
  } catch (const host::DoorError& error) {
    log_(StateFile() + (error.number() == host::kDiskFull ? " <=- Disk full, the" : " <=- The") +
         " league's state was not saved (" + error.what() + ")");
    return false;
  }
}

std::optional<LeagueFile> League::CurrentTable() const {
  try {
    const LeagueState state = LoadState();
    if (state.table) return Parsed(*state.table);
  } catch (const host::DoorError&) {
  }
  return std::nullopt;
}

std::vector<League::LinkStatus> League::LinkStatuses() const {
  LeagueState state;
  try {
    state = LoadState();
  } catch (const host::DoorError&) {
  }
  std::vector<LinkStatus> statuses;
  for (const FtnAddress& link : Links()) {
    LinkStatus status{link, std::nullopt};
    const std::string* kept = nullptr;
    if (settings_.IsHub()) {
      if (auto it = state.members.find(link); it != state.members.end()) kept = &it->second;
    } else if (state.table) {
      kept = &*state.table;
    }
    if (kept != nullptr)
      if (std::optional<LeagueFile> file = Parsed(*kept)) status.sequence = file->sequence;
    statuses.push_back(status);
  }
  return statuses;
}

bool League::Forget(const FtnAddress& link, std::string& why) {
  const std::vector<FtnAddress> links = Links();
  if (std::find(links.begin(), links.end(), link) == links.end()) {
    why = link.Text() +
          (settings_.IsHub() ? " is not a member of the league" : " is not this board's hub");
    return false;
  }
  LeagueState state;
  try {
    state = LoadState();
  } catch (const host::DoorError& error) {
    why = std::string("the league's state cannot be read (") + error.what() + ")";
    return false;
  }
  std::string* kept = nullptr;
  if (settings_.IsHub()) {
    if (auto it = state.members.find(link); it != state.members.end()) kept = &it->second;
  } else if (state.table) {
    kept = &*state.table;
  }
  if (kept == nullptr) {
    log_("League " + settings_.name + " <=- Nothing of " + link.Text() + " to forget");
    return true;
  }
  const std::optional<LeagueFile> file = Parsed(*kept);
  if (settings_.IsHub())
    state.members.erase(link);
  else
    state.table.reset();
  if (!SaveState(state)) {
    why = "the league's state was not saved";
    return false;
  }
  log_("League " + settings_.name + " <=- Forgot " + link.Text() + "'s " +
       (settings_.IsHub() ? "standings" : "table") + " of sequence " +
       std::to_string(file ? file->sequence : 0) + ", as the sysop asked");
  return true;
}

std::optional<LeagueFile> League::Run(const LocalStandings& local) {
  std::error_code error;
  fs::create_directories(folder_, error);
  if (error) {
    log_(Shown(folder_) + " <=- The league's folder cannot be made (" + error.message() +
         "), the round is skipped");
    return std::nullopt;
  }
  std::string why;
  std::optional<LinkKeys> keys = ReadLinkKeys(settings_.keys_file, why);
  if (!keys) {
    log_(Shown(settings_.keys_file) + " <=- The league's keys file (LEAGUEKEYS) " + why +
         "; no league round");
    return CurrentTable();
  }
  keys_ = std::move(*keys);
  LeagueState state;
  try {
    state = LoadState();
  } catch (const host::DoorError&) {
    return std::nullopt;
  }
  bool changed = false;
  const std::uint32_t clock = local.least_sequence;
  if (clock > 0 && state.counter > clock + kSequenceDay) {
    log_("League " + settings_.name + " <=- The sequence counter " + std::to_string(state.counter) +
         " is more than a day ahead of this board's clock; the next files go on from the clock");
    state.counter = clock - 1;
    changed = true;
  }
  if (settings_.IsHub() && state.month > local.month) {
    // The clock was ahead once and was set back: the month it reached stays, and the round
    // waits for the clock to reach it again.
    log_("League " + settings_.name + " <=- The league's month " + std::to_string(state.month) +
         " is ahead of this board's clock (" + std::to_string(local.month) +
         "); the round waits for the clock");
    if (changed) SaveState(state);
    FlushAll();
    if (state.table) return Parsed(*state.table);
    return std::nullopt;
  }
  if (settings_.IsHub() && state.month < local.month) {
    NewMonthOnHub(state, local.month);
    changed = true;
  }
  const Intake intake = TakeInbound(state, local);
  const std::vector<std::string>& taken = intake.taken;
  if (intake.changed) changed = true;
  if (settings_.IsHub() ? CombineOnHub(state, local) : SendStandings(state, local)) changed = true;
  // The spooled files reach the disk before the state that counts them as sent: one flush
  // of the file system for all of them.
  if (!spooled_.empty()) {
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::syncfs(fd);
      ::close(fd);
    }
  }
  // The inbound's files go only once the state holding them is saved; files spooled for a
  // state that could not be saved are never handed to the mailer.
  if (!changed || SaveState(state)) {
    for (const std::string& path : taken) fs::remove(path, error);
  } else {
    for (const std::string& path : spooled_) fs::remove(path, error);
  }
  spooled_.clear();
  FlushAll();
  if (state.table) return Parsed(*state.table);
  return std::nullopt;
}

void League::NewMonthOnHub(LeagueState& state, int month) {
  state.last_table.reset();
  if (state.month != 0 && state.table) {
    std::optional<LeagueFile> table = Parsed(*state.table);
    if (table && table->month == state.month) {
      state.last_table = state.table;
      if (std::optional<LeagueWinner> winner = WinnerOf(*table)) {
        state.winner = winner;
        log_("League " + settings_.name + " <=- A new month " + std::to_string(month) +
             ", last month's winner: " + winner->player.name + " of " + winner->bbs_name);
      }
    }
  }
  state.last_members = std::move(state.members);
  state.members.clear();
  if (!state.last_table) state.last_members.clear();
  state.month = month;
}

void League::RecountLastMonth(LeagueState& state) {
  const std::optional<LeagueFile> last = Parsed(*state.last_table);
  if (!last) return;
  // The hub's own standings of that month are what its table held of them.
  LocalStandings own;
  own.month = last->month;
  for (const LeaguePlayer& player : last->top)
    if (player.board == settings_.address) own.top.push_back(player);
  for (const LeagueBoard& board : last->board_list)
    if (board.address == settings_.address) own.players = board.players;
  std::vector<LeagueFile> members;
  for (const auto& [address, bytes] : state.last_members)
    if (std::optional<LeagueFile> file = Parsed(bytes); file && file->month == last->month)
      members.push_back(std::move(*file));
  LeagueFile table = CombineTable(settings_, own, members, last->last_winner);
  table.sequence = last->sequence;
  state.last_table = FormatLeagueFile(table, "");
  const std::optional<LeagueWinner> winner = WinnerOf(table);
  if (winner && winner != state.winner) {
    state.winner = winner;
    log_("League " + settings_.name + " <=- Standings of " + std::to_string(table.month) +
         " came on the first day of the new month; last month's winner is now " +
         winner->player.name + " of " + winner->bbs_name);
  }
}

League::Intake League::TakeInbound(LeagueState& state, const LocalStandings& local) {
  Intake intake;
  std::vector<std::string>& taken = intake.taken;
  std::vector<Found> found;
  std::error_code error;
  fs::directory_iterator it(settings_.inbound, error);
  if (error) {
    log_(Shown(settings_.inbound) + " <=- The league's inbound cannot be read (" + error.message() +
         ")");
    return intake;
  }
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    if (!EndsWith(name, kExtension)) continue;  // another program's file
    Found one;
    one.path = it->path().string();
    one.name = name;
    // Only a file the mailer wrote is the league's: a symbolic link could name any file.
    const fs::file_status status = it->symlink_status(error);
    if (error) continue;
    if (fs::is_symlink(status)) {
      Quarantine(one.path, "a symbolic link, not a file the mailer received");
      continue;
    }
    if (!fs::is_regular_file(status)) continue;  // a folder, or a file being received
    std::optional<FileNameParts> parts = ParseFileName(name);
    if (!parts) {
      Quarantine(one.path, "the name is not a league file's name");
      continue;
    }
    one.parts = *parts;
    if (it->file_size(error) > kMostFileBytes || error) {
      Quarantine(one.path, "larger than 16 KB");
      continue;
    }
    std::string why;
    if (!ReadLimited(one.path, kMostFileBytes, one.bytes, why)) {
      log_(Shown(one.path) + " <=- The league file cannot be read (" + why +
           "), left in the inbound");
      continue;
    }
    std::optional<LeagueFile> file = ParseLeagueFile(one.bytes, why);
    if (!file) {
      Quarantine(one.path, why);
      continue;
    }
    one.file = std::move(*file);
    found.push_back(std::move(one));
  }
  // Each sender's files in the order it sent them.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(a.parts.from, a.parts.sequence, a.name) <
           std::tie(b.parts.from, b.parts.sequence, b.name);
  });
  bool late_taken = false;
  for (Found& one : found) {
    const Verdict verdict = Refusal(one, state, local);
    const bool late = verdict.late;
    if (verdict.wait) continue;
    if (verdict.known) {
      taken.push_back(one.path);
      continue;
    }
    if (!verdict.why.empty()) {
      Quarantine(one.path, verdict.why);
      continue;
    }
    if (late)
      state.last_members[one.file.from] = std::move(one.bytes);
    else if (settings_.IsHub())
      state.members[one.file.from] = std::move(one.bytes);
    else
      state.table = std::move(one.bytes);
    late_taken = late_taken || late;
    one.file = {};
    taken.push_back(one.path);
    intake.changed = true;
  }
  if (late_taken) RecountLastMonth(state);
  return intake;
}

League::Verdict League::Refusal(const Found& found, const LeagueState& state,
                                const LocalStandings& local) const {
  Verdict waiting;
  waiting.wait = true;
  bool late = false;
  const LeagueFile& file = found.file;
  const bool hub = settings_.IsHub();
  const int month = local.month;
  // First who signed it: nothing else of a file counts before its MAC is the link's.
  if (hub) {
    if (std::find(settings_.members.begin(), settings_.members.end(), file.from) ==
        settings_.members.end())
      return "from " + file.from.Text() + ", not a member";
  } else if (!(file.from == *settings_.hub)) {
    return "from " + file.from.Text() + ", not the hub " + settings_.hub->Text();
  }
  const std::string* key = keys_.Find(file.from);
  if (key == nullptr) return "from " + file.from.Text() + ", which has no key in LEAGUEKEYS";
  if (!VerifyLeagueMac(found.bytes, *key))
    return "its MAC does not verify with the key of " + file.from.Text();
  if (file.league != settings_.name || found.parts.league != settings_.name)
    return "of the league " + file.league + ", not " + settings_.name;
  if (!(found.parts.from == file.from))
    return "named for " + found.parts.from.Text() + " but from " + file.from.Text();
  // The hub takes in what members send, a member what the hub sends.
  if (found.parts.sequence != file.sequence || found.parts.kind != file.type ||
      KindOf(file.type).from_hub == hub)
    return hub ? "not a member's standings" : "not the hub's league table";
  if (file.sequence > static_cast<std::uint64_t>(local.least_sequence) + kSequenceDay)
    return "sequence " + std::to_string(file.sequence) +
           " is from the future (more than a day ahead of this board's clock)";
  const int next_month = month % 100 == 12 ? month + 89 : month + 1;
  if (hub) {
    if (file.players < static_cast<int>(file.top.size())) return "fewer players than its top ten";
    // The member's month began before the hub's: taken when the hub's does.
    if (file.month == next_month) return waiting;
    // The month that just ended still takes its members' files on the new month's first day.
    late = file.month == MonthBefore(month) && local.day == 1 && state.last_table.has_value();
    if (file.month != month && !late)
      return "of the month " + std::to_string(file.month) + ", not the hub's " +
             std::to_string(month);
  } else if (file.month > month) {
    return waiting;  // the hub's month began before this board's: taken when this board's does
  }
  const std::string* kept = nullptr;
  const std::map<FtnAddress, std::string>& kept_members = late ? state.last_members : state.members;
  if (hub) {
    if (auto it = kept_members.find(file.from); it != kept_members.end()) kept = &it->second;
  } else if (state.table) {
    kept = &*state.table;
  }
  if (kept != nullptr) {
    const std::optional<LeagueFile> before = Parsed(*kept);
    const std::uint32_t last = before ? before->sequence : 0;
    if (file.sequence == last && found.bytes == *kept) {
      Verdict known;
      known.known = true;
      return known;
    }
    if (file.sequence == last) return "sequence " + std::to_string(last) + " again, changed";
    if (file.sequence < last)
      return "sequence " + std::to_string(file.sequence) + ", older than " + std::to_string(last);
    if (!hub && before && file.month < before->month)
      return "of the month " + std::to_string(file.month) + ", older than " +
             std::to_string(before->month);
  }
  Verdict taken;
  taken.late = late;
  return taken;
}

void League::Quarantine(const std::string& path, const std::string& why) {
  const std::string bad = BadFolder();
  std::error_code error;
  fs::create_directories(bad, error);
  std::string base = fs::path(path).filename().string();
  std::string target;
  for (int attempt = 0; attempt < 2; ++attempt) {
    target = bad + "/" + base;
    for (int k = 1; !error && fs::exists(target, error); ++k)
      target = bad + "/" + base + "." + std::to_string(k);
    if (!error) fs::rename(path, target, error);
    // A name with no room for a numbered twin takes a short one.
    if (error != std::errc::filename_too_long) break;
    error.clear();
    base = "long-name.fdl";
  }
  if (error) {
    log_(Shown(path) + " <=- Bad league file: " + why + "; it cannot be moved to " + Shown(bad) +
         " (" + error.message() + ")");
    return;
  }
  log_(Shown(path) + " <=- Bad league file: " + why + "; moved to " + Shown(target));
}

std::uint32_t League::NextSequence(const LeagueState& state, std::uint32_t floor) const {
  std::uint32_t highest = std::max(state.counter, floor == 0 ? 0 : floor - 1);
  std::error_code error;
  for (const FtnAddress& link : Links()) {
    for (fs::directory_iterator it(SpoolFolder(link), error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (!EndsWith(name, kExtension)) continue;
      if (std::optional<FileNameParts> parts = ParseFileName(name))
        // A spooled file of a clock that ran ahead is superseded, not gone on from.
        if (floor == 0 || parts->sequence <= static_cast<std::uint64_t>(floor) + kSequenceDay)
          highest = std::max(highest, parts->sequence);
    }
  }
  return highest + 1;
}

bool League::SendStandings(LeagueState& state, const LocalStandings& local) {
  LeagueFile standings;
  standings.type = LeagueFile::Type::kStandings;
  standings.league = settings_.name;
  standings.from = settings_.address;
  standings.bbs_name = settings_.bbs_name;
  standings.month = local.month;
  standings.players = std::min(local.players, kMostPlayers);
  standings.top = local.top;
  if (state.sent) {
    const std::optional<LeagueFile> sent = Parsed(*state.sent);
    if (sent && SameButSequence(*sent, standings)) return false;
  }
  const std::string* key = keys_.Find(*settings_.hub);
  if (key == nullptr) {
    log_(Shown(settings_.keys_file) + " <=- No key for the hub " + settings_.hub->Text() +
         " in LEAGUEKEYS; the standings are not sent");
    return false;
  }
  standings.sequence = NextSequence(state, local.least_sequence);
  const std::string bytes = FormatLeagueFile(standings, *key);
  if (!Spool(*settings_.hub,
             LeagueFileName(settings_.name, settings_.address, standings.type, standings.sequence),
             bytes))
    return false;
  state.counter = standings.sequence;
  state.sent = bytes;
  return true;
}

bool League::CombineOnHub(LeagueState& state, const LocalStandings& local) {
  std::vector<LeagueFile> members;
  for (const auto& [address, bytes] : state.members)
    if (std::optional<LeagueFile> file = Parsed(bytes); file && file->month == state.month)
      members.push_back(std::move(*file));
  LocalStandings own = local;
  own.players = std::min(own.players, kMostPlayers);
  LeagueFile table = CombineTable(settings_, own, members, state.winner);
  if (state.table) {
    const std::optional<LeagueFile> before = Parsed(*state.table);
    if (before && SameButSequence(*before, table)) return false;
  }
  table.sequence = NextSequence(state, local.least_sequence);
  const std::string name =
      LeagueFileName(settings_.name, settings_.address, table.type, table.sequence);
  // Each member's copy is signed with that member's key.
  std::vector<FtnAddress> keyless;
  for (const FtnAddress& member : settings_.members) {
    if (const std::string* key = keys_.Find(member))
      Spool(member, name, FormatLeagueFile(table, *key));
    else
      keyless.push_back(member);
  }
  if (!keyless.empty()) {
    std::string list;
    for (const FtnAddress& member : keyless) list += (list.empty() ? "" : ", ") + member.Text();
    log_(Shown(settings_.keys_file) + " <=- No key in LEAGUEKEYS for " + list +
         "; the table is not sent there");
  }
  state.counter = table.sequence;
  // The hub's own copy is kept whole by the state's checksum; no link's key signs it.
  state.table = FormatLeagueFile(table, "");
  return true;
}

bool League::Spool(const FtnAddress& to, const std::string& name, const std::string& bytes) {
  const std::string folder = SpoolFolder(to);
  std::error_code error;
  fs::create_directories(folder, error);
  std::string why = error.message();
  if (!error && WriteWhole(folder + "/" + name, bytes, why)) {
    spooled_.push_back(folder + "/" + name);
    return true;
  }
  log_(Shown(folder + "/" + name) + " <=- The league file for " + to.Text() + " was not written (" +
       why + ")");
  return false;
}

void League::FlushAll() {
  std::vector<LinkFiles> batches;
  std::vector<FtnAddress> links;
  for (const FtnAddress& to : Links()) {
    const BsoLink link = LinkFor(settings_.outbound, settings_.address.zone, to);
    if (ClearStaleBusyFlag(link))
      log_(Shown(link.BusyFlag()) + " <=- A busy flag left by a killed league round is taken over");
    if (std::optional<long long> age = ForeignBusyFlagAge(link); age && *age >= kOldBusyFlag)
      log_(Shown(link.BusyFlag()) + " <=- Another program's busy flag, " +
           std::to_string(*age / 3600) + " hours old, holds the link to " + to.Text() +
           " (binkd's kill-old-bsy removes such flags)");
    // Only the newest file waits for a link: each one holds all the older ones do.
    std::vector<std::pair<std::uint32_t, std::string>> files;
    std::error_code error;
    for (fs::directory_iterator it(SpoolFolder(to), error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (!EndsWith(name, kExtension)) continue;
      std::error_code status_error;
      const std::optional<FileNameParts> parts = ParseFileName(name);
      if (!parts || !fs::is_regular_file(it->symlink_status(status_error))) {
        log_(Shown(it->path().string()) + " <=- Not a league file this board wrote; not queued");
        continue;
      }
      files.push_back({parts->sequence, fs::absolute(it->path(), error).string()});
    }
    if (files.empty()) continue;
    std::sort(files.begin(), files.end());
    LinkFiles batch{link, {files.back().second}, {}};
    for (std::size_t k = 0; k + 1 < files.size(); ++k) batch.superseded.push_back(files[k].second);
    batches.push_back(std::move(batch));
    links.push_back(to);
  }
  if (batches.empty()) return;
  std::vector<std::string> whys;
  const std::vector<QueueResult> results = QueueFilesForLinks(batches, whys);
  // A busy link is handed its files at the next call or run.
  for (std::size_t k = 0; k < batches.size(); ++k)
    if (results[k] == QueueResult::kFailed)
      log_(Shown(batches[k].link.FlowFile()) + " <=- The league's files for " + links[k].Text() +
           " were not queued (" + whys[k] + ")");
}

// ---------------------------------------------------------------------------------------

std::string Ordinal(int place) {
  // 11, 12 and 13 take "th", also in 111, while 21 gives "21st" and 121 gives "121st".
  const int tens = place % 100;
  const char* suffix = "th";
  if (tens < 11 || tens > 13) {
    if (place % 10 == 1) suffix = "st";
    if (place % 10 == 2) suffix = "nd";
    if (place % 10 == 3) suffix = "rd";
  }
  return std::to_string(place) + suffix;
}

// A player is found by name and board together, as the same name may play on several boards. The
// place is the index in the table plus one.
std::string CallerLeagueLine(const std::string& league, const std::optional<LeagueFile>& table,
                             const std::string& name, const FtnAddress& board) {
  const std::string head = "League " + league + ": ";
  if (!table) return head + "no table from the hub yet";
  const std::string of = Plural(table->players, "player", "players") + " on " +
                         Plural(table->boards, "board", "boards");
  for (std::size_t k = 0; k < table->top.size(); ++k)
    if (table->top[k].board == board && table->top[k].name == name)
      return head + Ordinal(static_cast<int>(k + 1)) + " of " + of;
  return head + "not in the top ten of " + of;
}

std::vector<std::string> TableLines(const LeagueFile& table) {
  std::map<FtnAddress, std::string> names;
  for (const LeagueBoard& board : table.board_list) names[board.address] = board.bbs_name;
  auto board_name = [&](const FtnAddress& address) {
    auto it = names.find(address);
    return it == names.end() || it->second.empty() ? address.Text() : it->second;
  };
  std::vector<std::string> lines;
  lines.push_back("League " + table.league + ", " + MonthText(table.month) + ": " +
                  Plural(table.players, "player", "players") + " on " +
                  Plural(table.boards, "board", "boards"));
  lines.push_back("");
  lines.push_back("Place Player                              Money  Board");
  for (std::size_t k = 0; k < table.top.size(); ++k) {
    const LeaguePlayer& player = table.top[k];
    lines.push_back(RightAligned(std::to_string(k + 1), 4) + "  " + Padded(player.name, 30) +
                    RightAligned(std::to_string(player.money), 11) + "  " +
                    Cut(board_name(player.board), 28));
  }
  if (table.top.empty()) lines.push_back("      No one has played this month yet");
  lines.push_back("");
  lines.push_back("Board                                    Best    Players");
  constexpr std::size_t kBoardsShown = 20;
  for (std::size_t k = 0; k < table.board_list.size() && k < kBoardsShown; ++k) {
    const LeagueBoard& board = table.board_list[k];
    lines.push_back(Padded(board_name(board.address), 30) + " " +
                    RightAligned(std::to_string(board.best), 13) + " " +
                    RightAligned(std::to_string(board.players), 10));
  }
  if (table.board_list.size() > kBoardsShown)
    lines.push_back("... and " +
                    Plural(static_cast<long long>(table.board_list.size() - kBoardsShown),
                           "more board", "more boards"));
  // The totals count every board with players; the list holds what the file's size allows.
  long long listed = 0;
  for (const LeagueBoard& board : table.board_list)
    if (board.players > 0) ++listed;
  if (table.boards > listed)
    lines.push_back(Plural(static_cast<long long>(table.board_list.size()), "board", "boards") +
                    " listed, " + std::to_string(table.boards - listed) +
                    " not: the table holds 16 KB");
  if (table.last_winner) {
    const LeagueWinner& winner = *table.last_winner;
    lines.push_back("");
    lines.push_back(
        Cut("Last month's winner (" + MonthText(winner.month) + "): " + winner.player.name +
                " with " + std::to_string(winner.player.money) + " on " +
                (winner.bbs_name.empty() ? winner.player.board.Text() : winner.bbs_name),
            79));
  }
  return lines;
}

}  // namespace league
