#include "watch/watched_call.h"

#include <gtest/gtest.h>

#include "doorkit/session.h"
#include "watch/watch_point.h"

namespace {

// The node a watch point is named for comes from the drop files that carry one; any other
// kind of file leaves it to the process id.
TEST(WatchedCall, NodeComesFromTheDropFilesThatNameOne) {
  struct Case {
    const char* kind;
    const char* node;
    const char* expected;
  } cases[] = {
      {"DOOR.SYS BBS", "3", "3"},
      {"DOOR32.SYS BBS", "12", "12"},
      {"CALLINFO.BBS", "7", ""},
      {"DOS", "1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    doorkit::Session session;
    session.board.drop_kind = doorkit::DropKindNamed(c.kind);
    session.caller.node = c.node;
    EXPECT_EQ(watch::NodeNumber(session), c.expected);
  }
}

}  // namespace
