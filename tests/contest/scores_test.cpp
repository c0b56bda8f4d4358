// The bulletins byte for byte, the top-score screen and the exit sequence.

#include "contest/scores.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "contest/player.h"
#include "host/door_error.h"
#include "pc/text_screen.h"
#include "support/test_door.h"

namespace {

struct Player {
  std::string name;
  std::int32_t money;
  std::string date;
};

// One record straight from the file layout.
std::string Rec(const Player& p) {
  std::string bytes = p.name.substr(0, 30);
  bytes.resize(30, ' ');
  std::string date = p.date.substr(0, 10);
  date.resize(10, ' ');
  bytes += date;
  auto money = static_cast<std::uint32_t>(p.money);
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((money >> (8 * i)) & 0xFF));
  return bytes + std::string(8, '\0');
}

std::string Amount(std::int32_t money) { return (money >= 0 ? " " : "") + std::to_string(money); }

// The expected bulletin, built from the rules of the frame: 18 lines of CR LF, 11 blanks of
// indent, a 59-character inside text between two frame pieces.
std::string ExpectedBulletin(bool ansi, const Player& best, const Player& top,
                             const std::vector<Player>& players) {
  const std::string esc = "\x1b[";
  const std::string frame = ansi ? esc + "1;41m" : "", inside_colour = ansi ? esc + "1;44m" : "",
                    reset = ansi ? esc + "0m" : "";
  auto centre = [](const std::string& text) {
    std::string inside(59, ' ');
    int start = 30 - static_cast<int>(text.size()) / 2;  // 1-based
    inside.replace(start - 1, text.size(), text);
    return inside;
  };
  auto score = [](const Player& p) { return p.name + " with" + Amount(p.money) + " on " + p.date; };
  std::vector<std::string> inside = {
      centre("Quintadeal"), std::string(22, ' ') + "Best Score Ever" + std::string(22, ' '),
      centre(score(best)),  std::string(19, ' ') + "Last Months Top Score" + std::string(19, ' '),
      centre(score(top)),   std::string(59, ' ')};
  for (int k = 1; k <= 10; ++k) {
    char text[256];
    if (k <= static_cast<int>(players.size())) {
      const Player& p = players[k - 1];
      std::snprintf(text, sizeof text, "%3d %-30s%13d %-10s ", k, p.name.c_str(), p.money,
                    p.date.c_str());
    } else {
      std::snprintf(text, sizeof text, "%3d%56s", k, "");
    }
    inside.push_back(text);
  }
  const std::string indent(11, ' ');
  auto edge = [&](char corner1, char line, char corner2) {
    std::string bytes = std::string(1, corner1) + std::string(59, line) + corner2;
    return indent + (ansi ? frame + " " + bytes + " " + reset : bytes) + "\r\n";
  };
  std::string bulletin = edge('\xD6', '\xC4', '\xB7');
  for (const std::string& text : inside) {
    if (ansi) {
      bulletin +=
          indent + frame + " \xBA" + inside_colour + text + frame + "\xBA " + reset + "\r\n";
    } else {
      bulletin += indent + "\xBA" + text + "\xBA\r\n";
    }
  }
  return bulletin + edge('\xC8', '\xCD', '\xBC');
}

class ScoresTest : public ::testing::Test {
 protected:
  ScoresTest() : players(door.kit), scores(door.kit, players, door.settings) {
    door.OpenRemote(true);
    players.PlayerFileName = "FIVEDRAW.PLY";
  }
  void PutFile(const Player& best, const Player& top, const std::vector<Player>& list) {
    std::string bytes = Rec(best) + Rec(top);
    for (const Player& p : list) bytes += Rec(p);
    door.dir.Write("FIVEDRAW.PLY", bytes);
  }
  std::vector<std::string> FolderFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(door.dir.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing_support::TestDoor door;
  contest::Players players;
  contest::Scores scores;
};

const Player kBest{"Joe", 1250, "12-01-1995"};
const Player kTop{"Martha Longname", 900, "11-30-2026"};

std::vector<Player> ManyPlayers(int n) {
  std::vector<Player> list;
  for (int i = 1; i <= n; ++i)
    list.push_back(
        {"Player " + std::to_string(i), 2000 - 100 * i, "12-0" + std::to_string(i % 10) + "-2026"});
  return list;
}

TEST_F(ScoresTest, BulletinsMatchTheFrameByteForByte) {
  door.settings.ansi_bulletin = "ANSI.BUL";
  door.settings.plain_bulletin = "MONO.BUL";
  for (int n : {0, 4, 12}) {
    SCOPED_TRACE(std::to_string(n) + " players");
    std::vector<Player> list = ManyPlayers(n);
    PutFile(kBest, kTop, list);
    scores.MakeBulletins();
    list.resize(std::min(n, 10));
    EXPECT_EQ(door.dir.Read("MONO.BUL"), ExpectedBulletin(false, kBest, kTop, list));
    EXPECT_EQ(door.dir.Read("ANSI.BUL"), ExpectedBulletin(true, kBest, kTop, list));
  }
  // One line spelled out: the ten-letter title fills positions 25 to 34 of the inside.
  const std::string plain = door.dir.Read("MONO.BUL");
  EXPECT_EQ(plain.substr(74, 74), std::string(11, ' ') + "\xBA" + std::string(24, ' ') +
                                      "Quintadeal" + std::string(25, ' ') + "\xBA\r\n");
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
}

// A stored name that holds control bytes (a file from before names were cleaned) reaches
// the screen and both bulletins without them, padded as a clean name would be.
TEST_F(ScoresTest, StoredControlBytesNeverReachTheScreenOrTheBulletins) {
  door.settings.ansi_bulletin = "ANSI.BUL";
  door.settings.plain_bulletin = "MONO.BUL";
  const Player hostile{"Mal\x1b]0;x\x07lory\x1b[2J\x7f", 700, "12-20-2026"};
  const Player shown{"Mal]0;xlory[2J", 700, "12-20-2026"};
  PutFile(hostile, kTop, {hostile, {"Other", 5, "12-21-2026"}});
  scores.MakeBulletins();
  EXPECT_EQ(door.dir.Read("MONO.BUL"),
            ExpectedBulletin(false, shown, kTop, {shown, {"Other", 5, "12-21-2026"}}));
  EXPECT_EQ(door.dir.Read("ANSI.BUL"),
            ExpectedBulletin(true, shown, kTop, {shown, {"Other", 5, "12-21-2026"}}));
  door.TakeSent();
  scores.TopScores();
  EXPECT_EQ(door.ScreenRow(2), "Mal]0;xlory[2J with 700 on 12-20-2026");
  EXPECT_EQ(door.ScreenRow(8), "Mal]0;xlory[2J" + std::string(16, ' ') + " with 700 on 12-20-2026");
  const std::string sent = door.TakeSent();
  EXPECT_EQ(sent.find("\x1b]"), std::string::npos);
  EXPECT_EQ(sent.find('\x07'), std::string::npos);
  EXPECT_EQ(sent.find("lory\x1b"), std::string::npos);
  EXPECT_NE(sent.find("Mal]0;xlory[2J"), std::string::npos);
}

TEST_F(ScoresTest, EmptyBulletinNamesAreSkipped) {
  PutFile(kBest, kTop, ManyPlayers(2));
  const std::set<std::string> base = {"FIVEDRAW.PLY", "FIVEDRAW.PLY.LCK"};
  struct Case {
    std::string ansi, plain;
  };
  for (const Case& c : {Case{"", ""}, Case{"", "MONO.BUL"}, Case{"ANSI.BUL", ""}}) {
    std::filesystem::remove(door.dir.path() + "/MONO.BUL");
    std::filesystem::remove(door.dir.path() + "/ANSI.BUL");
    door.settings.ansi_bulletin = c.ansi;
    door.settings.plain_bulletin = c.plain;
    scores.MakeBulletins();
    std::set<std::string> expected = base;
    if (!c.ansi.empty()) expected.insert(c.ansi);
    if (!c.plain.empty()) expected.insert(c.plain);
    std::vector<std::string> files = FolderFiles();
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), expected);
  }
}

TEST_F(ScoresTest, BulletinPathsFindFoldersInAnyCaseAndKeepTheSysopsSpelling) {
  // The configuration upper-cases values; the folder exists as the sysop made it and the
  // new file gets the spelling the sysop typed.
  std::filesystem::create_directory(door.dir.path() + "/Bulletins");
  door.settings.plain_bulletin = "bulletins/Quinta.asc";
  PutFile(kBest, kTop, ManyPlayers(1));
  scores.MakeBulletins();
  EXPECT_TRUE(door.dir.Exists("Bulletins/Quinta.asc"));
  EXPECT_EQ(door.dir.Read("Bulletins/Quinta.asc"),
            ExpectedBulletin(false, kBest, kTop, ManyPlayers(1)));
}

TEST_F(ScoresTest, ScoreLineTooLongForTheFrameIsCut) {
  door.settings.plain_bulletin = "MONO.BUL";
  const Player rich{"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 1234567890, "12-01-2026"};
  PutFile(rich, kTop, {});
  scores.MakeBulletins();
  const std::string line4 = door.dir.Read("MONO.BUL").substr(3 * 74, 74);
  const std::string score = rich.name + " with 1234567890 on 12-01-2026";
  ASSERT_EQ(score.size(), 60u);
  EXPECT_EQ(line4, std::string(11, ' ') + "\xBA" + score.substr(0, 59) + "\xBA\r\n");
}

TEST_F(ScoresTest, BulletinsOfAnyPlayerFileKeepTheirShape) {
  door.settings.ansi_bulletin = "ANSI.BUL";
  door.settings.plain_bulletin = "MONO.BUL";
  const std::size_t plain_size = ExpectedBulletin(false, kBest, kTop, {}).size();
  const std::size_t ansi_size = ExpectedBulletin(true, kBest, kTop, {}).size();
  std::mt19937 gen(99);
  for (int i = 0; i < 30; ++i) {
    std::string bytes(gen() % 800, '\0');
    for (char& b : bytes) b = static_cast<char>(gen() & 0xFF);
    door.dir.Write("FIVEDRAW.PLY", bytes);
    scores.MakeBulletins();
    EXPECT_EQ(door.dir.Read("MONO.BUL").size(), plain_size);
    EXPECT_EQ(door.dir.Read("ANSI.BUL").size(), ansi_size);
  }
}

TEST_F(ScoresTest, TopScoresListsTheRecordsAndBlinksTheCallersLine) {
  PutFile(kBest, kTop, {{"Test Caller", 500, "12-20-2026"}, {"Other", -3, "12-21-2026"}});
  scores.TopScores();
  const std::string own = "Test Caller" + std::string(19, ' ') + " with 500 on 12-20-2026";
  const std::string other = "Other" + std::string(25, ' ') + " with-3 on 12-21-2026";
  const std::vector<std::string> rows = {"Best Score This Year",
                                         "Joe with 1250 on 12-01-1995",
                                         "",
                                         "Last Months Top Score",
                                         "Martha Longname with 900 on 11-30-2026",
                                         "",
                                         "The Top 2 Contenders",
                                         own,
                                         other,
                                         "",
                                         "Press [Enter] to continue..."};
  for (std::size_t r = 0; r < rows.size(); ++r)
    EXPECT_EQ(door.ScreenRow(static_cast<int>(r) + 1), rows[r]) << "row " << r + 1;
  EXPECT_EQ(door.screen.At(8, 1).attr, pc::MakeAttribute(15 + 16, 0));
  EXPECT_EQ(door.screen.At(9, 1).attr, pc::MakeAttribute(10, 0));
  const std::string sent = door.TakeSent();
  EXPECT_NE(sent.find("\x1b[5;37;40m" + own + "\x1b[0m"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[1;32;40m" + other), std::string::npos);
  EXPECT_EQ(sent.find("\x1b[5;32;40m"), std::string::npos);
}

TEST_F(ScoresTest, TopScoresShowsAtMostSeventeenRecords) {
  struct Case {
    int players;
    std::string heading;  // empty: none
    int shown;
  };
  for (const Case& c : {Case{0, "", 0}, Case{18, "The Top 15 Contenders", 15}}) {
    SCOPED_TRACE(c.players);
    std::vector<Player> list = ManyPlayers(c.players);
    PutFile(kBest, kTop, list);
    door.TakeSent();
    scores.TopScores();
    const std::string sent = door.TakeSent();
    EXPECT_NE(sent.find("Best Score This Year"), std::string::npos);
    EXPECT_NE(sent.find("Martha Longname with 900 on 11-30-2026"), std::string::npos);
    if (c.heading.empty()) {
      EXPECT_EQ(sent.find("Contenders"), std::string::npos);
    } else {
      EXPECT_NE(sent.find(c.heading), std::string::npos);
    }
    for (int i = 0; i < c.players; ++i) {
      std::string name = list[i].name;
      name.resize(30, ' ');
      EXPECT_EQ(sent.find(name + " with") != std::string::npos, i < c.shown) << name;
    }
  }
}

class ExitGameTest : public ScoresTest {
 protected:
  ExitGameTest() {
    door.kit.leave.SetTrap(true);
    door.settings.ansi_bulletin = "ANSI.BUL";
    door.settings.plain_bulletin = "MONO.BUL";
    players.LoadPlayer();
    // Quitting at the bet prompt with $200 and 50 typed as the bet.
    players.QuitFlag = 2;
    players.MoneyLeft = 150;
    players.Bet = 50;
  }
  std::int32_t SavedMoney() {
    std::vector<contest::PlayerRecord> records = players.ReadAll();
    for (std::size_t i = 2; i < records.size(); ++i)
      if (records[i].Name() == "Test Caller") return records[i].Money();
    return -1;
  }
};

struct AnswerCase {
  const char* label;
  std::string keys;
  bool shows;
};

class ExitGameAnswerTest : public ExitGameTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ExitGameAnswerTest, SavesWritesTheBulletinsAndShowsTheScoresOnYes) {
  door.keyboard.Type(GetParam().keys);
  EXPECT_THROW(scores.ExitGame(), host::ProgramExit);
  const std::string sent = door.TakeSent();
  const std::size_t making = sent.find("\x1b[8;21H");
  const std::size_t question = sent.find("\x1b[10;21H");
  ASSERT_NE(making, std::string::npos);
  ASSERT_NE(question, std::string::npos);
  EXPECT_NE(sent.find("Making door bulletins, please standby...", making), std::string::npos);
  EXPECT_NE(sent.find("Would you like to see the scores <y/N>?", question), std::string::npos);
  EXPECT_EQ(sent.find("Best Score This Year") != std::string::npos, GetParam().shows);
  EXPECT_NE(sent.find("Closing the "), std::string::npos);
  EXPECT_EQ(SavedMoney(), 200);
  EXPECT_TRUE(door.dir.Exists("MONO.BUL"));
  EXPECT_TRUE(door.dir.Exists("ANSI.BUL"));
}

INSTANTIATE_TEST_SUITE_P(Answers, ExitGameAnswerTest,
                         ::testing::Values(AnswerCase{"LowerY", "y\r", true},
                                           AnswerCase{"UpperY", "Y\r", true},
                                           AnswerCase{"Enter", "\r", false},
                                           AnswerCase{"N", "n", false}),
                         [](const auto& info) { return std::string(info.param.label); });

// A watch that ends the call in the middle of a hand runs the exit sequence: the money held
// before the hand is saved, the bet not taken.
TEST(ExitGameWatchTest, CallEndedMidHandSavesTheMoneyBeforeTheHand) {
  struct Case {
    const char* label;
    bool carrier_lost;
  };
  for (const Case& c : {Case{"time limit", false}, Case{"carrier lost", true}}) {
    SCOPED_TRACE(c.label);
    testing_support::TestDoor node;
    node.OpenRemote(true);
    node.kit.leave.SetTrap(true);
    node.settings.plain_bulletin = "MONO.BUL";
    contest::Players hand_players(node.kit);
    contest::Scores hand_scores(node.kit, hand_players, node.settings);
    node.kit.input.SetExitGame([&] { hand_scores.ExitGame(); });
    hand_players.LoadPlayer();
    hand_players.record.SetMoney(200);  // the money before the hand
    hand_players.Bet = 50;              // the bet prompt's values, left over from before the draw
    hand_players.MoneyLeft = 0;
    if (c.carrier_lost) {
      node.line->SetCarrier(false);
    } else {
      node.kit.session.TimeLimitEnd = node.clock.Now() - 1;
    }
    EXPECT_THROW(node.kit.input.WaitKey(), host::ProgramExit);
    std::vector<contest::PlayerRecord> records = hand_players.ReadAll();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].Money(), 200);
    EXPECT_TRUE(node.dir.Exists("MONO.BUL"));
  }
}

// A full disk at the exit (simulated by the files layer, for machines where the end-to-end
// test cannot mount a small one): the caller is told, the call ends through the closing
// lines, and the old player file stays whole.
TEST_F(ExitGameTest, AFullDiskTellsTheCallerAndStillLeavesThroughTheClosingLines) {
  const std::string before = door.dir.Read("FIVEDRAW.PLY");
  door.keyboard.Type("n");
  door.TakeSent();
  struct FullDisk {
    FullDisk() { host::SimulateFullDisk(true); }
    ~FullDisk() { host::SimulateFullDisk(false); }
  } full;
  try {
    scores.ExitGame();
    ADD_FAILURE() << "the exit sequence returned";
  } catch (const host::ProgramExit& exit) {
    EXPECT_EQ(exit.code(), 0);
  }
  const std::string sent = door.TakeSent();
  const std::size_t told = sent.find("The disk is full: your score could not be saved.");
  EXPECT_NE(told, std::string::npos) << sent;
  EXPECT_GT(sent.find("Would you like to see the scores <y/N>?"), told);
  EXPECT_NE(sent.find("Please wait for the BBS to reload . . ."), std::string::npos);
  EXPECT_EQ(door.dir.Read("FIVEDRAW.PLY"), before);
  EXPECT_FALSE(door.dir.Exists("MONO.BUL"));
  EXPECT_FALSE(door.dir.Exists("ANSI.BUL"));
  for (const std::string& name : FolderFiles())
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// A bulletin that cannot be written is skipped with a line that names it and says why; the
// money is saved, the other bulletin written and the caller leaves through the closing lines.
TEST_F(ExitGameTest, ABulletinThatCannotBeWrittenIsSkippedAndTheCallEndsAsUsual) {
  struct Case {
    const char* label;
    std::string name;
    std::string why;
  };
  std::vector<Case> cases = {{"missing folder", "no/such/folder/MONO.BUL", "path not found"},
                             {"a folder", "FOLDER.BUL", "Is a directory"}};
  std::filesystem::create_directory(door.dir.path() + "/FOLDER.BUL");
  // A block device (one no driver answers, made where the test may: as root).
  if (::mknod((door.dir.path() + "/BLOCK.BUL").c_str(), S_IFBLK | 0600, makedev(7, 250)) == 0)
    cases.push_back({"a block device", "BLOCK.BUL", "not a regular file"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(door.dir.path() + "/ANSI.BUL");
    door.settings.plain_bulletin = c.name;
    door.keyboard.Type("y\r");
    door.TakeSent();
    try {
      scores.ExitGame();
      ADD_FAILURE() << "the exit sequence returned";
    } catch (const host::ProgramExit& exit) {
      EXPECT_EQ(exit.code(), 0);
    }
    EXPECT_EQ(SavedMoney(), 200);
    const std::string sent = door.TakeSent();
    EXPECT_NE(sent.find("Would you like to see the scores <y/N>?"), std::string::npos);
    EXPECT_NE(sent.find("Best Score This Year"), std::string::npos);
    EXPECT_NE(sent.find("Closing the "), std::string::npos) << sent;
    const std::string log = door.dir.Read("FIVEDRAW.ERR");
    const std::size_t line = log.rfind(c.name + " <=- The bulletin was not written (");
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_NE(log.find(c.why, line), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_TRUE(door.dir.Exists("ANSI.BUL"));
  }
  struct stat st {};
  if (::lstat((door.dir.path() + "/BLOCK.BUL").c_str(), &st) == 0) {
    EXPECT_TRUE(S_ISBLK(st.st_mode));
  }
}

// Both bulletin names reaching one file (in any case, made or not yet): the file is written
// once, with the ANSI bulletin, and the log says so once.
TEST_F(ScoresTest, BothBulletinsInOneFileWriteTheAnsiBulletinOnce) {
  PutFile(kBest, kTop, ManyPlayers(3));
  door.settings.ansi_bulletin = "BULL.TXT";
  door.settings.plain_bulletin = "bull.txt";
  for (bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "the file exists" : "no file yet");
    std::filesystem::remove(door.dir.path() + "/FIVEDRAW.ERR");
    scores.MakeBulletins();
    EXPECT_EQ(door.dir.Read("BULL.TXT"), ExpectedBulletin(true, kBest, kTop, ManyPlayers(3)));
    EXPECT_FALSE(door.dir.Exists("bull.txt"));
    const std::string log = door.dir.Read("FIVEDRAW.ERR");
    const std::string clash = "MONOBULL bull.txt <=- Is also ANSIBULL";
    EXPECT_NE(log.find(clash), std::string::npos) << log;
    EXPECT_EQ(log.find(clash), log.rfind(clash)) << log;
  }
}

}  // namespace
