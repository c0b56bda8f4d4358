#include "doorkit/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Action = doorkit::CommandLine::Action;

doorkit::CommandLine Parse(std::vector<const char*> words) {
  words.insert(words.begin(), "fivedraw");
  return doorkit::ParseCommandLine(static_cast<int>(words.size()), words.data());
}

struct Case {
  std::vector<const char*> words;
  Action action;
  bool stdio;
  std::string charset;
  std::string tail;
};

TEST(CommandLine, OptionsComeBeforeTheTail) {
  const Case cases[] = {
      {{}, Action::kRun, false, "", ""},
      {{"DOOR.SYS"}, Action::kRun, false, "", "DOOR.SYS"},
      {{"/bbs/node 1/DOOR.SYS", "1"}, Action::kRun, false, "", "/bbs/node 1/DOOR.SYS 1"},
      {{"--stdio", "door32.sys"}, Action::kRun, true, "", "door32.sys"},
      {{"--charset=utf-8", "--stdio", "D"}, Action::kRun, true, "UTF8", "D"},
      {{"--charset=Auto", "D"}, Action::kRun, false, "AUTO", "D"},
      {{"--charset=cp437"}, Action::kRun, false, "CP437", ""},
      // After the first word of the tail, option-like words belong to the tail.
      {{"DOOR.SYS", "--stdio"}, Action::kRun, false, "", "DOOR.SYS --stdio"},
      {{"--", "--odd name"}, Action::kRun, false, "", "--odd name"},
      {{"-", "x"}, Action::kRun, false, "", "- x"},
      {{"--help", "--bogus"}, Action::kHelp, false, "", ""},
      {{"--version"}, Action::kVersion, false, "", ""},
      {{"--bogus", "DOOR.SYS"}, Action::kError, false, "", ""},
      {{"--charset=latin1"}, Action::kError, false, "", ""},
      {{"--charset", "utf8"}, Action::kError, false, "", ""},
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

TEST(CommandLine, WatchTakesAnOptionalFolder) {
  EXPECT_EQ(Parse({"--watch"}).action, Action::kWatch);
  EXPECT_EQ(Parse({"--watch"}).watch_folder, "");
  EXPECT_EQ(Parse({"--watch", "/bbs/node1"}).watch_folder, "/bbs/node1");
  EXPECT_EQ(Parse({"--watch", "a", "b"}).action, Action::kError);
}

TEST(CommandLine, CheckTakesAnOptionalFolder) {
  EXPECT_EQ(Parse({"--check"}).action, Action::kCheck);
  EXPECT_EQ(Parse({"--check"}).check_folder, "");
  EXPECT_EQ(Parse({"--check", "/bbs/node1"}).check_folder, "/bbs/node1");
  EXPECT_EQ(Parse({"--check", "a", "b"}).action, Action::kError);
}

}  // namespace
