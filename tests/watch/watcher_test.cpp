#include "watch/watcher.h"

#include <gtest/gtest.h>

#include <string>

namespace watch {
namespace {

TEST(Watcher, TheListOfCallsNeverPassesControlBytesToTheTerminal) {
  const struct {
    bool utf8;
    std::string caller;
    std::string line;
  } kCases[] = {
      {true, "Jane Caller", "     7  Jane Caller                    28 min   1:01:05"},
      // CP437 letters as UTF-8, padded by characters.
      {true, "Ren\x82 M\x81ller",
       "     7  Ren\u00e9 M\u00fcller                    28 min   1:01:05"},
      // An escape sequence in a name shows as the PC's glyphs, never as an escape.
      {true, "x\x1b[2J", "     7  x\u2190[2J                          28 min   1:01:05"},
      {false, "x\x1b[2J\x82", "     7  x<[2Je                         28 min   1:01:05"},
  };
  for (const auto& c : kCases) {
    const std::string line = ListingLine(CallSummary{"7", c.caller, 28, 3665}, c.utf8);
    EXPECT_EQ(line, c.line) << c.caller;
    EXPECT_EQ(line.find('\x1b'), std::string::npos);
  }
}

}  // namespace
}  // namespace watch
