#include "doorkit/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Action = doorkit::CommandLine::Action;

// Takes the list by value, so putting the program name in front leaves the caller's table row as
// it was. {"--stdio", "D"} arrives as three words. No null pointer follows the last word, so the
// parser must stop by the count.
doorkit::CommandLine Parse(std::vector<const char*> words) {
  words.insert(words.begin(), "fivedraw");
  return doorkit::ParseCommandLine(static_cast<int>(words.size()), words.data());
}

struct Case {
  std::vector<const char*> words;
  Action action;
  bool stdio;
  // The settled spelling, not the typed one: "utf-8" is expected as "UTF8" and "Auto" as "AUTO".
  // Empty when the option is absent.
  std::string charset;
  // The remaining words joined by single spaces without quotes, so "/bbs/node 1/DOOR.SYS" and "1"
  // can no longer be told apart by their spaces.
  std::string tail;
};

TEST(CommandLine, OptionsStandAnywhereBeforeADoubleDash) {
  const Case cases[] = {
      {{}, Action::kRun, false, "", ""},
      {{"DOOR.SYS"}, Action::kRun, false, "", "DOOR.SYS"},
      {{"/bbs/node 1/DOOR.SYS", "1"}, Action::kRun, false, "", "/bbs/node 1/DOOR.SYS 1"},
      {{"--stdio", "door32.sys"}, Action::kRun, true, "", "door32.sys"},
      {{"--charset=utf-8", "--stdio", "D"}, Action::kRun, true, "UTF8", "D"},
      {{"--charset=Auto", "D"}, Action::kRun, false, "AUTO", "D"},
      {{"--charset=cp437"}, Action::kRun, false, "CP437", ""},
      // An option after the drop file (a board's entry that appends it) is an option.
      {{"DOOR.SYS", "--stdio"}, Action::kRun, true, "", "DOOR.SYS"},
      {{"door32.sys", "1", "--charset=utf8", "--raw"}, Action::kRun, false, "UTF8", "door32.sys 1"},
      {{"DOOR.SYS", "--bogus"}, Action::kError, false, "", ""},
      // After "--" only words.
      {{"--", "--odd name"}, Action::kRun, false, "", "--odd name"},
      {{"--stdio", "D", "--", "--raw", "--"}, Action::kRun, true, "", "D --raw --"},
      // A command after a drop file is refused: its words would be taken for the call's.
      {{"DOOR.SYS", "--check"}, Action::kError, false, "", ""},
      {{"-", "x"}, Action::kRun, false, "", "- x"},
      {{"--help", "--bogus"}, Action::kHelp, false, "", ""},
      {{"--version"}, Action::kVersion, false, "", ""},
      {{"--bogus", "DOOR.SYS"}, Action::kError, false, "", ""},
      {{"--charset=latin1"}, Action::kError, false, "", ""},
      {{"--charset", "utf8"}, Action::kError, false, "", ""},
      // The short forms, and no word starting with "-" ever taken for a drop file.
      {{"-h"}, Action::kHelp, false, "", ""},
      {{"-V", "DOOR.SYS"}, Action::kVersion, false, "", ""},
      {{"-x", "DOOR.SYS"}, Action::kError, false, "", ""},
      {{"--STDIO"}, Action::kError, false, "", ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const char* w : c.words) shown += std::string(w) + "|";
    SCOPED_TRACE(shown);
    doorkit::CommandLine line = Parse(c.words);
    EXPECT_EQ(line.action, c.action);
    if (c.action == Action::kError) {
      EXPECT_FALSE(line.error.empty());
      EXPECT_EQ(line.error.find('\n'), std::string::npos);
      continue;
    }
    EXPECT_EQ(line.stdio, c.stdio);
    EXPECT_EQ(line.charset, c.charset);
    EXPECT_EQ(line.tail, c.tail);
  }
}

TEST(CommandLine, RawTurnsTheTelnetProtocolOff) {
  EXPECT_FALSE(Parse({"door32.sys"}).raw);
  const doorkit::CommandLine line = Parse({"--raw", "--stdio", "door32.sys"});
  EXPECT_TRUE(line.raw);
  EXPECT_TRUE(line.stdio);
  EXPECT_EQ(line.tail, "door32.sys");
}

// A bad command line gets the short usage, --help the whole text with every option.
TEST(CommandLine, TheUsageIsShortAndTheHelpWhole) {
  const std::string usage = doorkit::Usage();
  const std::string help = doorkit::Help();
  EXPECT_EQ(usage.rfind("Usage: fivedraw", 0), 0u);
  EXPECT_NE(usage.find("--help"), std::string::npos);
  EXPECT_LE(std::count(usage.begin(), usage.end(), '\n'), 8);
  EXPECT_EQ(usage.find("--raw"), std::string::npos);
  EXPECT_EQ(help.rfind("Usage: fivedraw", 0), 0u);
  for (const char* option : {"--stdio", "--raw", "--charset=", "--check", "--remove", "--players"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(CommandLine, ReplayTakesOneRecord) {
  const doorkit::CommandLine line = Parse({"--replay", "a b.cast"});
  EXPECT_EQ(line.action, Action::kReplay);
  EXPECT_EQ(line.replay_file, "a b.cast");
  EXPECT_EQ(Parse({"--replay"}).action, Action::kError);
  EXPECT_EQ(Parse({"--replay", "a", "b"}).action, Action::kError);
  EXPECT_EQ(Parse({"door.sys", "--replay", "a"}).action, Action::kError);
  EXPECT_NE(doorkit::Help().find("--replay FILE"), std::string::npos);
}

TEST(CommandLine, WatchTakesAnOptionalFolder) {
  EXPECT_EQ(Parse({"--watch"}).action, Action::kWatch);
  EXPECT_EQ(Parse({"--watch"}).watch_folder, "");
  EXPECT_EQ(Parse({"--watch", "/bbs/node1"}).watch_folder, "/bbs/node1");
  EXPECT_EQ(Parse({"--watch", "a", "b"}).action, Action::kError);
}

// The user may come before, between or after the other words, but must be joined by "=" and not
// empty.
TEST(CommandLine, TheDoorsUserGoesWithWatch) {
  const struct {
    std::vector<const char*> words;
    Action action;
    const char* folder;
    const char* user;
  } kCases[] = {
      {{"--watch", "/bbs/node1", "--door-user=bbs"}, Action::kWatch, "/bbs/node1", "bbs"},
      {{"--door-user=1000", "--watch"}, Action::kWatch, "", "1000"},
      {{"--watch", "--door-user=bbs", "/bbs/node1"}, Action::kWatch, "/bbs/node1", "bbs"},
      {{"--watch", "--door-user="}, Action::kError, "", ""},
      {{"--door-user", "bbs", "--watch"}, Action::kError, "", ""},
      {{"--door-user=bbs", "DOOR.SYS"}, Action::kError, "", ""},  // not a watcher
  };
  for (const auto& c : kCases) {
    const doorkit::CommandLine line = Parse(c.words);
    // Reading the first word is valid because no row here has an empty list.
    EXPECT_EQ(line.action, c.action) << c.words[0] << " " << line.error;
    if (c.action != Action::kWatch) continue;
    EXPECT_EQ(line.watch_folder, c.folder);
    EXPECT_EQ(line.door_user, c.user);
  }
}

TEST(CommandLine, CheckTakesAnOptionalFolder) {
  EXPECT_EQ(Parse({"--check"}).action, Action::kCheck);
  EXPECT_EQ(Parse({"--check"}).check_folder, "");
  EXPECT_EQ(Parse({"--check", "/bbs/node1"}).check_folder, "/bbs/node1");
  EXPECT_EQ(Parse({"--check", "a", "b"}).action, Action::kError);
}

}  // namespace

namespace {

TEST(CommandLine, TheLeagueTakesShowOrForgetWithAnAddress) {
  doorkit::CommandLine line = Parse({"--league", "--forget", "1:100/2"});
  EXPECT_EQ(line.action, Action::kLeague);
  EXPECT_EQ(line.league_forget, "1:100/2");
  EXPECT_FALSE(line.league_show);
  line = Parse({"--league", "--show"});
  EXPECT_TRUE(line.league_show);
  EXPECT_TRUE(line.league_forget.empty());
  const std::vector<std::vector<const char*>> wrong = {{"--league", "--forget"},
                                                       {"--league", "--show", "--forget", "1:1/1"},
                                                       {"--league", "--show", "--show"},
                                                       {"--league", "--bogus"}};
  for (const auto& words : wrong) {
    line = Parse(words);
    EXPECT_EQ(line.action, Action::kError) << words.size();
    EXPECT_EQ(line.error, "fivedraw: --league takes --show or --forget ADDRESS");
  }
}

}  // namespace
