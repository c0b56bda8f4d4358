// The bar file: names read as a call matches them, only from a regular file within its
// bound, and changed whole under its lock.

#include "doorkit/barred_callers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "host/door_error.h"
#include "support/temp_dir.h"

namespace {

using doorkit::BarCaller;
using doorkit::IsBarred;
using doorkit::ReadBarredNames;
using doorkit::UnbarCaller;
using Names = std::vector<std::string>;

TEST(BarredCallers, NamesAreReadAsACallMatchesThem) {
  struct Case {
    const char* name;
    std::string bytes;
    Names names;
  };
  const Case cases[] = {
      {"CR LF lines", "Ann Lee\r\nBob\r\n", {"Ann Lee", "Bob"}},
      {"LF lines, no last line end", "ann lee\nbob", {"Ann Lee", "Bob"}},
      {"blanks and blank lines", "\r\n   ANN    LEE  \r\n\r\n\t\r\n", {"Ann Lee"}},
      {"control bytes are no part of a name", "An\x1b[2Jn\r\n", {"An[2jn"}},
      {"empty", "", {}},
  };
  testing_support::TempDir dir;
  for (const Case& c : cases) {
    dir.Write("FIVEDRAW.BAR", c.bytes);
    EXPECT_EQ(ReadBarredNames("FIVEDRAW.BAR"), c.names) << c.name;
  }
  dir.Write("FIVEDRAW.BAR", "ann lee\r\n");
  EXPECT_TRUE(IsBarred("FIVEDRAW.BAR", "  Ann   LEE"));
  EXPECT_TRUE(IsBarred("fivedraw.bar", "Ann Lee"));  // the file in any case of its name
  EXPECT_FALSE(IsBarred("FIVEDRAW.BAR", "Ann Leen"));
  EXPECT_FALSE(IsBarred("FIVEDRAW.BAR", ""));
  EXPECT_EQ(ReadBarredNames("NONE.BAR"), Names{});  // no file: nobody barred
}

TEST(BarredCallers, OnlyARegularFileWithinTheBoundIsRead) {
  testing_support::TempDir dir;
  ASSERT_EQ(::mkfifo("FIFO.BAR", 0600), 0);  // nobody writes it: a read would wait for good
  ASSERT_EQ(::mkdir("DIR.BAR", 0700), 0);
  dir.Write("BIG.BAR", std::string(doorkit::kMaxBarFile + 1, 'a'));
  dir.Write("FULL.BAR", std::string(doorkit::kMaxBarFile, 'a'));
  for (const char* file : {"FIFO.BAR", "DIR.BAR", "BIG.BAR"}) {
    EXPECT_THROW(ReadBarredNames(file), host::DoorError) << file;
    EXPECT_THROW(BarCaller(file, "Ann"), host::DoorError) << file;
  }
  EXPECT_EQ(ReadBarredNames("FULL.BAR").size(), 1u);
  EXPECT_THROW(BarCaller("FULL.BAR", "Ann"), host::DoorError);  // would pass the bound
  EXPECT_EQ(dir.Read("FULL.BAR").size(), doorkit::kMaxBarFile);
}

TEST(BarredCallers, BarAndUnbarChangeOnlyTheirName) {
  testing_support::TempDir dir;
  dir.Write("FIVEDRAW.BAR", "  bob  \nAnn Lee\r\n");
  EXPECT_TRUE(BarCaller("FIVEDRAW.BAR", "cARL"));
  EXPECT_FALSE(BarCaller("FIVEDRAW.BAR", "ann lee"));
  EXPECT_EQ(dir.Read("FIVEDRAW.BAR"), "  bob  \r\nAnn Lee\r\nCarl\r\n");  // kept as written
  EXPECT_TRUE(UnbarCaller("FIVEDRAW.BAR", "BOB"));
  EXPECT_FALSE(UnbarCaller("FIVEDRAW.BAR", "Bob"));
  EXPECT_FALSE(UnbarCaller("FIVEDRAW.BAR", ""));
  EXPECT_EQ(dir.Read("FIVEDRAW.BAR"), "Ann Lee\r\nCarl\r\n");
  EXPECT_THROW(BarCaller("FIVEDRAW.BAR", " \x01 "), host::DoorError);  // no name at all
}

}  // namespace
