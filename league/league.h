#pragma once
// The league between boards: a member sends its month's top ten to the hub and shows the
// league table the hub sends back; the hub keeps each member's newest standings, combines
// them with its own and sends the table to every member. Files travel through the board's
// FidoNet-technology mailer only: written whole into a spool folder of the league's state
// folder, named in the link's flow file of the mailer's outbound, and taken from its
// secure inbound, where every file is checked before anything of it is used.
//
// The league's state (the sequence counter, the standings last sent, the table, on the hub
// each member's newest standings and last month's winner) is one file replaced whole, so a
// kill leaves the old state or the new one. A file taken from the inbound is removed only
// after the state that holds it is saved; seen again after a kill it is known (same
// sender, sequence and bytes) and removed without a word.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "league/address.h"
#include "league/league_file.h"
#include "league/link_keys.h"

namespace league {

struct LeagueSettings {
  std::string name;                 // LEAGUE, upper case
  FtnAddress address;               // LEAGUEADDRESS: this board
  std::optional<FtnAddress> hub;    // LEAGUEHUB; none on the hub itself
  std::vector<FtnAddress> members;  // LEAGUEMEMBERS, on the hub
  std::string outbound;             // LEAGUEOUTBOUND: the BSO outbound of the league's zone
  std::string inbound;              // LEAGUEINBOUND: the mailer's secure inbound
  std::string keys_file;            // LEAGUEKEYS: each link's secret key
  std::string bbs_name;             // BBSNAME, CP437
  bool IsHub() const { return !hub.has_value(); }
};

// This board's month as the player file holds it: its top ten, richest first, and how many
// players it has.
struct LocalStandings {
  int month = 0;  // YYYYMM of today
  std::vector<LeaguePlayer> top;
  int players = 0;
  // The least sequence number a file sent now may have (the game gives the minutes since
  // 2020 began): a board that lost its state goes on above the numbers it used. It is this
  // board's clock too: a file whose sequence is more than kSequenceDay above it is from the
  // future (0: no clock, the day counts from 0).
  std::uint32_t least_sequence = 0;
  // The day of the month of today: on the first day a member's file of the month that just
  // ended still counts for that month on the hub.
  int day = 0;
};

// A day of minutes: how far a sequence number may run ahead of the receiver's clock.
constexpr std::uint32_t kSequenceDay = 24 * 60;

// What the league keeps between rounds.
struct LeagueState {
  std::uint32_t counter = 0;                  // the last sequence number this board used
  int month = 0;                              // the hub: the month its members' standings are of
  std::optional<std::string> sent;            // a member: the standings last sent (file bytes)
  std::optional<std::string> table;           // the league table (file bytes)
  std::map<FtnAddress, std::string> members;  // the hub: each member's newest standings
  std::optional<LeagueWinner> winner;         // the hub: last month's league winner
  // The hub: last month's members' standings and its table, for the files of that month
  // that arrive on the first day of the new one.
  std::map<FtnAddress, std::string> last_members;
  std::optional<std::string> last_table;
};

// The state's bytes, and back; none for bytes that are not a whole, sound state.
std::string FormatState(const LeagueState& state);
std::optional<LeagueState> ParseState(const std::string& bytes);

// The hub's table for its month: the league's top ten of every board's standings (the
// hub's own and its members'), each board's best and players, the month's totals and last
// month's winner; boards with the best scores first, as many as the file's size limit
// takes, measured line by line, the hub's own board always among them (the totals count
// them all).
LeagueFile CombineTable(const LeagueSettings& settings, const LocalStandings& local,
                        const std::vector<LeagueFile>& members,
                        const std::optional<LeagueWinner>& winner);

// A league file's name in the outbound and inbound: the league (lower case), the sender's
// address with dots, the kind's letter (kLeagueFileKinds) and the sequence:
// "quinta-1.100.2.0-s17.fdl".
std::string LeagueFileName(const std::string& league, const FtnAddress& from, LeagueFile::Type kind,
                           std::uint32_t sequence);

class League {
 public:
  using Log = std::function<void(const std::string&)>;

  // state_folder: the league's own folder in the node folder (made when missing).
  League(LeagueSettings settings, std::string state_folder, Log log);

  // One round: takes what the inbound holds for this board, sends this board's standings
  // (a member, when they changed) or the league table (the hub, when it changed), hands
  // the mailer what a busy link kept back, and returns the table to show. Never throws: a
  // missing folder or a full disk is logged and the round does what it can.
  std::optional<LeagueFile> Run(const LocalStandings& local);

  // The league table as last taken in (a member) or made (the hub); none before the first.
  std::optional<LeagueFile> CurrentTable() const;

  // What the state holds of each link: on the hub each member with the sequence of its
  // newest standings (none: no standings this month), on a member the hub with its table's.
  struct LinkStatus {
    FtnAddress link;
    std::optional<std::uint32_t> sequence;
  };
  std::vector<LinkStatus> LinkStatuses() const;

  // Forgets what the state holds of a link (its last sequence and standings; on a member the
  // hub's table), logged; false, with why, for an address that is not a link or a state that
  // cannot be read or saved.
  bool Forget(const FtnAddress& link, std::string& why);

  std::string StateFile() const { return folder_ + "/STATE"; }
  std::string BadFolder() const;

 private:
  struct Found;
  LeagueState LoadState() const;
  bool SaveState(const LeagueState& state);
  struct Intake {
    bool changed = false;            // state took a file
    std::vector<std::string> taken;  // the files to remove once the state is saved
  };
  // Checks every league file of the inbound and takes the sound ones into state.
  Intake TakeInbound(LeagueState& state, const LocalStandings& local);
  // What becomes of a sound league file.
  struct Verdict {
    Verdict(std::string refused = {}) : why(std::move(refused)) {}  // NOLINT: a refusal's text
    Verdict(const char* refused) : why(refused) {}                  // NOLINT
    std::string why;     // why it may not be taken; empty when it may
    bool wait = false;   // it is for a later month than the receiver's
    bool known = false;  // it was taken before (removed silently)
    bool late = false;   // a member's file of the hub's last month, on the new one's first day
  };
  Verdict Refusal(const Found& found, const LeagueState& state, const LocalStandings& local) const;
  // Makes last month's table again with the members' standings that came late, and names its
  // winner anew.
  void RecountLastMonth(LeagueState& state);
  void Quarantine(const std::string& path, const std::string& why);
  bool SendStandings(LeagueState& state, const LocalStandings& local);
  bool CombineOnHub(LeagueState& state, const LocalStandings& local);
  void NewMonthOnHub(LeagueState& state, int month);
  // Writes bytes whole as name in the spool folder of a link.
  bool Spool(const FtnAddress& to, const std::string& name, const std::string& bytes);
  // Names the newest file of each link's spool folder in its flow file and removes the
  // older ones it supersedes (from the folder and the flow file); a busy link waits. A busy
  // flag this program left when it was killed is taken over; another program's flag older
  // than two hours is logged.
  void FlushAll();
  std::string SpoolFolder(const FtnAddress& to) const;
  // The next sequence number: above the counter and above every file still spooled.
  std::uint32_t NextSequence(const LeagueState& state, std::uint32_t floor) const;
  std::vector<FtnAddress> Links() const;

  LeagueSettings settings_;
  std::string folder_;
  Log log_;
  std::vector<std::string> spooled_;  // the files this round spooled
  LinkKeys keys_;                     // read at the start of each round
};

// The caller's line of the scores screen: "League QUINTA: 3rd of 212 players on 9 boards",
// or "League QUINTA: not in the top ten of 212 players on 9 boards" when the table does
// not hold the caller (the table lists ten players only), or "League QUINTA: no table from
// the hub yet". name is the caller's stored name, board this board.
std::string CallerLeagueLine(const std::string& league, const std::optional<LeagueFile>& table,
                             const std::string& name, const FtnAddress& board);

// "1st", "2nd", "3rd", "4th", ..., "11th", "12th", "13th", "21st".
std::string Ordinal(int place);

// The table as lines of CP437 text (at most 79 columns) for the sysop and the bulletins:
// the title with the totals, the top ten with their boards' names, the boards' bests (the
// first twenty) and last month's winner.
std::vector<std::string> TableLines(const LeagueFile& table);

}  // namespace league
