#pragma once
// The league between boards: a member sends its month's top ten to the hub and shows the
// league table the hub sends back; the hub keeps each member's newest standings, combines
// them with its own and sends the table to every member. Files travel through the board's
// FidoNet-technology mailer only: written whole into a spool folder of the node folder,
// named in the link's flow file of the mailer's outbound, and taken from its secure
// inbound, where every file is checked before anything of it is used.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "league/address.h"
#include "league/league_file.h"

namespace league {

struct LeagueSettings {
  std::string name;                 // LEAGUE, upper case
  FtnAddress address;               // LEAGUEADDRESS: this board
  std::optional<FtnAddress> hub;    // LEAGUEHUB; none on the hub itself
  std::vector<FtnAddress> members;  // LEAGUEMEMBERS, on the hub
  std::string outbound;             // LEAGUEOUTBOUND: the BSO outbound of the league's zone
  std::string inbound;              // LEAGUEINBOUND: the mailer's secure inbound
  std::string bbs_name;             // BBSNAME, CP437
  bool IsHub() const { return !hub.has_value(); }
};

// This board's month as the player file holds it: its top ten, richest first, and how many
// players it has.
struct LocalStandings {
  int month = 0;  // YYYYMM of today
  std::vector<LeaguePlayer> top;
  int players = 0;
};

class League {
 public:
  using Log = std::function<void(const std::string&)>;

  // state_folder: the league's own folder in the node folder (made when missing).
  League(LeagueSettings settings, std::string state_folder, Log log);

  // One round: takes what the inbound holds for this board, sends this board's standings
  // (a member, when its top ten changed) or the league table (the hub, when it changed),
  // retries what a busy link kept back, and returns the table to show. Never throws: a
  // missing folder or a full disk is logged and the round does what it can.
  std::optional<LeagueFile> Run(const LocalStandings& local);

  // The league table as last taken in (a member) or made (the hub); none before the first.
  std::optional<LeagueFile> CurrentTable() const;

 private:
  struct Inbound;
  // Moves a file that failed its checks into the "bad" folder beside the inbound.
  void Quarantine(const std::string& path, const std::string& why);
  void TakeInbound();
  bool TakeTable(const std::string& path, const LeagueFile& file, std::string& why);
  bool TakeStandings(const std::string& path, const LeagueFile& file, std::string& why);
  void SendStandings(const LocalStandings& local);
  void CombineOnHub(const LocalStandings& local);
  // Writes bytes whole as name in the spool folder of a link, then names the link's spool
  // files in its flow file.
  void Spool(const FtnAddress& to, const std::string& name, const std::string& bytes);
  void Flush(const FtnAddress& to);
  std::string SpoolFolder(const FtnAddress& to) const;
  std::string Read(const std::string& name) const;
  bool Write(const std::string& name, const std::string& bytes);
  std::string FileName(char kind, std::uint32_t sequence) const;
  std::uint32_t Counter(const std::string& name) const;

  LeagueSettings settings_;
  std::string folder_;
  Log log_;
  int today_month_ = 0;
};

// The caller's line of the scores screen: "League QUINTA: 3rd of 212 players on 9 boards",
// or "... not in the top ten of ..." when the table does not hold the caller.
std::string CallerLeagueLine(const LeagueFile& table, const std::string& name,
                             const FtnAddress& board);

// The table as plain text for the sysop (fivedraw --league --show), CP437.
std::string TableText(const LeagueFile& table);

}  // namespace league
