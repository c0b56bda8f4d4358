#include "support/drop_expect.h"

#include <gtest/gtest.h>

namespace testing_support {

void ExpectDropRead(const TestDoor& door, const DropExpect& expect) {
  const doorkit::DropCaller& read = door.kit.startup.CallerRead();
  const doorkit::Session& session = door.kit.session;
  if (expect.kind) {
    EXPECT_EQ(read.kind, *expect.kind);
    EXPECT_EQ(session.board.drop_kind, *expect.kind);
  }
  if (expect.real_name) {
    EXPECT_EQ(read.name, *expect.real_name);
  }
  if (expect.alias) {
    EXPECT_EQ(read.alias, *expect.alias);
  }
  if (expect.shown_name) {
    EXPECT_EQ(session.caller.name, *expect.shown_name);
  }
  if (expect.line_rate) {
    EXPECT_EQ(read.line_rate, *expect.line_rate);
    EXPECT_EQ(session.caller.line_rate, *expect.line_rate);
  }
  if (expect.locked_rate) {
    EXPECT_EQ(read.locked_rate, *expect.locked_rate);
  }
  if (expect.port) {
    EXPECT_EQ(read.port, *expect.port);
  }
  if (expect.minutes) {
    EXPECT_EQ(read.minutes, *expect.minutes);
  }
  if (expect.ansi) {
    EXPECT_EQ(read.ansi, *expect.ansi);
    EXPECT_EQ(session.caller.ansi, *expect.ansi);
  }
  if (expect.security) {
    EXPECT_EQ(session.caller.security, *expect.security);
  }
  if (expect.node) {
    EXPECT_EQ(read.node, *expect.node);
  }
  if (expect.board) {
    EXPECT_EQ(session.board.name, *expect.board);
  }
  if (expect.open_rate) {
    EXPECT_EQ(door.kit.com.LineRate, *expect.open_rate);
  }
  if (expect.drop_file) {
    EXPECT_EQ(session.board.drop_file, *expect.drop_file);
  }
}

}  // namespace testing_support
