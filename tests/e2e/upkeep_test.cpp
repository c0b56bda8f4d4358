// The contest's upkeep from the command line beside a running call: the players listed, a
// player removed, the bulletins rewritten, and the call's own save surviving all of it.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>

#include "call_steps.h"
#include "door_process.h"
#include "node.h"

namespace e2e {
namespace {

// What an upkeep command prints on standard output (standard error after it), and its exit
// code.
std::pair<std::string, int> Upkeep(const std::string& arguments) {
  const std::string command = std::string(DoorBinary()) + " " + arguments + " 2>&1";
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {"", -1};
  std::array<char, 4096> chunk;
  for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;)
    text.append(chunk.data(), n);
  const int status = ::pclose(pipe);
  return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

TEST(Upkeep, PlayersRemoveAndBulletinsBesideARunningCall) {
  Node node;
  const std::string today = Today();
  WriteFile(node.File("FIVEDRAW.PLY"),
            Record("Year Best", 5000, "03-01-2026") + Record("Month Top", 900, "11-30-2026") +
                Record("Rich Player", 800, today) + Record("Cheat Er", 700, today) +
                Record("Low Player", 50, today));
  DoorProcess door(node.path(), DoorSysCall(node, "Pat Caller"));
  // The call has read its record and waits at the menu, holding no lock.
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));

  auto [listing, listed] = Upkeep("--players " + Quoted(node.path()));
  EXPECT_EQ(listed, 0) << listing;
  EXPECT_NE(listing.find("    2  Cheat Er"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Last month's top score: Month Top with 900 on 11-30-2026"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("The year's best: Year Best with 5000 on 03-01-2026"), std::string::npos);

  // The name as a call would give it: any case, blanks around it.
  auto [removal, removed] = Upkeep("--remove '  cHEAT   er ' " + Quoted(node.path()));
  EXPECT_EQ(removed, 0) << removal;
  EXPECT_EQ(removal, "Removed Cheat Er with 700 (last call " + today + ").\n");
  EXPECT_EQ(node.Read("FIVEDRAW.ASC").find("Cheat Er"), std::string::npos);
  EXPECT_NE(node.Read("FIVEDRAW.ASC").find("Low Player"), std::string::npos);

  auto [again, missing] = Upkeep("--remove 'Cheat Er' " + Quoted(node.path()));
  EXPECT_EQ(missing, 1) << again;
  EXPECT_NE(again.find("no player Cheat Er"), std::string::npos) << again;

  QuitFromMenu(door);  // the call's save comes after the removal
  const std::string players = node.Read("FIVEDRAW.PLY");
  EXPECT_EQ(StoredMoney(players, "Cheat Er"), -1);
  EXPECT_GE(StoredMoney(players, "Pat Caller"), 0);
  EXPECT_EQ(StoredMoney(players, "Rich Player"), 800);

  auto [tsv, tsv_code] = Upkeep("--players --tsv " + Quoted(node.path()));
  EXPECT_EQ(tsv_code, 0);
  EXPECT_NE(tsv.find("kind\tplace\tname\tmoney\tlast_call\n"), std::string::npos) << tsv;
  EXPECT_NE(tsv.find("year-best\t\tYear Best\t5000\t03-01-2026\n"), std::string::npos) << tsv;
  EXPECT_NE(tsv.find("player\t1\tRich Player\t800\t" + today + "\n"), std::string::npos) << tsv;
  EXPECT_NE(tsv.find("\tPat Caller\t"), std::string::npos) << tsv;

  std::filesystem::remove(node.File("FIVEDRAW.ANS"));
  auto [rewritten, rewrote] = Upkeep("--bulletins " + Quoted(node.path()));
  EXPECT_EQ(rewrote, 0) << rewritten;
  EXPECT_NE(node.Read("FIVEDRAW.ANS").find("Pat Caller"), std::string::npos);
}

TEST(Upkeep, BarUnbarAndBarredBesideARunningCall) {
  Node node;
  DoorOptions options;
  options.args = {node.DoorSys("Pat Caller", 45, true)};
  DoorProcess door(node.path(), options);
  door.Start();
  ToMenu(door);

  auto [none, none_code] = Upkeep("--barred " + Quoted(node.path()));
  EXPECT_EQ(none_code, 0);
  EXPECT_EQ(none, "Nobody is locked out.\n");
  // The name as a call would give it: any case, blanks around it.
  auto [barred, bar_code] = Upkeep("--bar '  cHEAT   er ' " + Quoted(node.path()));
  EXPECT_EQ(bar_code, 0) << barred;
  EXPECT_EQ(barred, "Cheat Er is locked out.\n");
  auto [twice, twice_code] = Upkeep("--bar 'Cheat Er' " + Quoted(node.path()));
  EXPECT_EQ(twice_code, 0) << twice;
  EXPECT_EQ(twice, "Cheat Er was locked out already.\n");
  Upkeep("--bar 'Other One' " + Quoted(node.path()));
  EXPECT_EQ(Upkeep("--barred " + Quoted(node.path())).first, "Cheat Er\nOther One\n");
  EXPECT_EQ(node.Read("FIVEDRAW.BAR"), "Cheat Er\r\nOther One\r\n");

  auto [unbarred, unbar_code] = Upkeep("--unbar 'cheat er' " + Quoted(node.path()));
  EXPECT_EQ(unbar_code, 0) << unbarred;
  EXPECT_EQ(unbarred, "Cheat Er may call again.\n");
  auto [missing, missing_code] = Upkeep("--unbar 'Cheat Er' " + Quoted(node.path()));
  EXPECT_EQ(missing_code, 1);
  EXPECT_NE(missing.find("Cheat Er is not locked out"), std::string::npos) << missing;
  EXPECT_EQ(node.Read("FIVEDRAW.BAR"), "Other One\r\n");

  QuitFromMenu(door);  // the running call is untouched by all of it
}

TEST(Upkeep, BadArgumentsAndFoldersAreRefused) {
  const struct {
    const char* arguments;
    int code;
    const char* said;
  } kCases[] = {
      {"--remove", 2, "--remove takes a player's name and one folder"},
      {"--players a b", 2, "--players takes --tsv and one folder"},
      {"--bulletins --tsv", 2, "--bulletins takes one folder"},
      {"--bar", 2, "--bar takes a caller's name and one folder"},
      {"--unbar a b c", 2, "--unbar takes a caller's name and one folder"},
      {"--barred a b", 2, "--barred takes one folder"},
      {"--barred /nonexistent/node", 2, "cannot use the folder /nonexistent/node"},
      {"--players /nonexistent/node", 2, "cannot use the folder /nonexistent/node"},
  };
  for (const auto& c : kCases) {
    auto [text, code] = Upkeep(c.arguments);
    EXPECT_EQ(code, c.code) << c.arguments << ": " << text;
    EXPECT_NE(text.find(c.said), std::string::npos) << c.arguments << ": " << text;
  }
  // Without a configuration nothing names the bulletins: nothing is removed.
  Node node;
  std::filesystem::remove(node.File("FIVEDRAW.CFG"));
  WriteFile(node.File("FIVEDRAW.PLY"), Record("No One", 0, "12-01-2026") +
                                           Record("No One", 0, "12-01-2026") +
                                           Record("Kept Player", 10, Today()));
  auto [text, code] = Upkeep("--remove 'Kept Player' " + Quoted(node.path()));
  EXPECT_EQ(code, 1) << text;
  EXPECT_NE(text.find("FIVEDRAW.CFG not found"), std::string::npos) << text;
  EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), "Kept Player"), 10);
}

// A damaged record (no date) is listed as such, without a place; names stored with control
// bytes or with leading or doubled blanks are removed by the name the listing shows.
TEST(Upkeep, DamagedRecordsAndOddlyStoredNamesAreListedAndRemovable) {
  Node node;
  const std::string today = Today();
  WriteFile(node.File("FIVEDRAW.PLY"),
            Record("No One", 0, today) + Record("No One", 0, today) + std::string(52, '\0') +
                Record("Jo\x01hn Smith", 300, today) + Record("  Ann   Lee", 200, today) +
                Record("Kept Player", 100, today));
  auto [listing, listed] = Upkeep("--players " + Quoted(node.path()));
  EXPECT_EQ(listed, 0) << listing;
  EXPECT_NE(listing.find("    -                                            0  damaged: record 3 "
                         "has no date\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("    1  John Smith"), std::string::npos) << listing;
  EXPECT_NE(listing.find("    2    Ann   Lee"), std::string::npos) << listing;
  auto [tsv, tsv_code] = Upkeep("--players --tsv " + Quoted(node.path()));
  EXPECT_NE(tsv.find("damaged\t\t\t0\t\n"), std::string::npos) << tsv;

  for (const char* shown : {"John Smith", "  Ann   Lee"}) {
    auto [removal, removed] =
        Upkeep(std::string("--remove '") + shown + "' " + Quoted(node.path()));
    EXPECT_EQ(removed, 0) << shown << ": " << removal;
  }
  const std::string players = node.Read("FIVEDRAW.PLY");
  EXPECT_EQ(players, Record("No One", 0, today) + Record("No One", 0, today) +
                         std::string(52, '\0') + Record("Kept Player", 100, today));
}

// Outside a node folder (no FIVEDRAW.CFG) the listing is refused, and nothing is made.
TEST(Upkeep, PlayersAreListedOnlyInANodeFolder) {
  const TempFolder folder;
  auto [text, code] = Upkeep("--players " + Quoted(folder.path()));
  EXPECT_EQ(code, 1) << text;
  EXPECT_NE(text.find("FIVEDRAW.CFG not found: this is not a node folder; no player was listed"),
            std::string::npos)
      << text;
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace e2e
