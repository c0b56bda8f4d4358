// The receive side: the ring and its lazy wrap, flow control at the marks, XON/XOFF from
// the remote, flushing and overflow.

#include <gtest/gtest.h>

#include <string>

#include "serial/com_fixture.h"

namespace serial_test {
namespace {

using serial::ComDriver;

// fed is what the remote sends, stored is what must come out of the ring, and xoff_received is the
// flag left once all of fed has been handled.
struct SwallowCase {
  std::uint16_t flow_mode;
  std::string fed;
  std::string stored;
  int xoff_received;
};

// Built on ComFixture rather than ComTest, because TestWithParam already brings in testing::Test
// and a second copy would be ambiguous.
class ComSwallowTest : public ComFixture, public ::testing::TestWithParam<SwallowCase> {};

TEST_P(ComSwallowTest, XonXoffBytesReachTheRingOnlyWithSoftwareFlowOff) {
  const SwallowCase& c = GetParam();
  Open(c.flow_mode);
  Receive(c.fed);
  EXPECT_EQ(com.XoffReceived, c.xoff_received);
  EXPECT_EQ(com.RxCount, static_cast<int>(c.stored.size()));
  EXPECT_EQ(ReadAll(), c.stored);
}

// The literals are split because a hex escape takes in any hex digits that follow, so a 'b' or 'c'
// right after it would become part of the escape. In the mode 3 case one XON undoes two XOFFs:
// XoffReceived is a flag, not a count.
INSTANTIATE_TEST_SUITE_P(Modes, ComSwallowTest,
                         ::testing::Values(SwallowCase{1,
                                                       "a\x13"
                                                       "b",
                                                       "ab", 1},
                                           SwallowCase{1,
                                                       "a\x13"
                                                       "b\x11"
                                                       "c",
                                                       "abc", 0},
                                           SwallowCase{3, "\x13\x13\x11", "", 0},
                                           SwallowCase{0,
                                                       "a\x13"
                                                       "b\x11"
                                                       "c",
                                                       "a\x13"
                                                       "b\x11"
                                                       "c",
                                                       0},
                                           SwallowCase{2,
                                                       "a\x13"
                                                       "b\x11"
                                                       "c",
                                                       "a\x13"
                                                       "b\x11"
                                                       "c",
                                                       0}));

class ComMarksTest : public ComFixture, public ::testing::TestWithParam<std::uint16_t> {};

TEST_P(ComMarksTest, StopsAbove1536AndReleasesBelow512) {
  const std::uint16_t mode = GetParam();
  // Mode 1 is software flow control, 2 is RTS and 3 is both.
  const bool software = mode != 2;
  const bool hardware = mode != 1;
  const std::string xoff(1, static_cast<char>(ComDriver::kXoff));
  const std::string xon(1, static_cast<char>(ComDriver::kXon));
  Open(mode);

  Receive(std::string(ComDriver::kHighWater, 'x'));
  EXPECT_EQ(line->Sent(), "");
  EXPECT_TRUE(line->Rts());

  Receive("x");  // the 1537th unread byte
  EXPECT_EQ(com.RxCount, 1537);
  EXPECT_EQ(line->Sent(), software ? xoff : "");
  EXPECT_EQ(com.XoffSent, software ? 1 : 0);
  EXPECT_EQ(line->Rts(), !hardware);

  Receive(std::string(20, 'x'));  // still above the mark: nothing more is sent
  EXPECT_EQ(line->Sent(), software ? xoff : "");

  // 1557 bytes are unread, so this reads 1045. The release mark is strict too: at exactly 512 the
  // remote stays held.
  Read(com.RxCount - ComDriver::kLowWater);  // leaves exactly 512
  EXPECT_EQ(com.RxCount, 512);
  EXPECT_EQ(line->Sent(), software ? xoff : "");
  EXPECT_EQ(line->Rts(), !hardware);

  Read(1);  // leaves 511
  EXPECT_EQ(line->Sent(), software ? xoff + xon : "");
  EXPECT_EQ(com.XoffSent, 0);
  EXPECT_TRUE(line->Rts());

  EXPECT_EQ(ReadAll(), std::string(511, 'x'));
  EXPECT_EQ(line->Sent(), software ? xoff + xon : "");
}

// Mode 0 does not fit here: the test would take it for both kinds of flow control.
INSTANTIATE_TEST_SUITE_P(FlowModes, ComMarksTest, ::testing::Values(1, 2, 3));

TEST_F(ComTest, RingWrapsAtItsEnd) {
  Open(0);
  std::string first(1024, ' ');
  // The period of 251 does not divide 1024, so a byte from the wrong half of the ring would show.
  // The pattern includes 0x11 and 0x13, which mode 0 stores like any other byte.
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>(i % 251);
  Receive(first);
  EXPECT_EQ(ReadAll(), first);
  Receive(first);
  EXPECT_EQ(ReadAll(), first);
  // Two runs of 1024 fill the ring to its end, and both positions rest at 2048, one past the last
  // index, until the next byte makes them wrap.
  EXPECT_EQ(com.RxHead, ComDriver::kRingSize);
  EXPECT_EQ(com.RxTail, ComDriver::kRingSize);

  Receive("Z");
  EXPECT_EQ(com.RxHead, 1);
  EXPECT_EQ(com.RxBuffer[0], 'Z');
  EXPECT_EQ(com.ComReadByte(), 'Z');
  EXPECT_EQ(com.RxTail, 1);
  EXPECT_EQ(com.ComDataReady(), 0);
  EXPECT_EQ(com.ComReadByte(), 0);  // empty ring
  EXPECT_EQ(com.RxCount, 0);
}

TEST_F(ComTest, OverflowDropsNewBytesAndKeepsTheUnreadOnes) {
  struct Case {
    int read_first;  // bytes stored and read before the flood, to move the positions
    int capacity;
  };
  // An unused ring takes 2048 bytes. Once the positions have moved, one slot stays free, so that
  // the head does not catch up with the tail and make a full ring look empty. With the tail at
  // 100, 1948 bytes fit up to the end and 99 more from the start, 2047 in all.
  const Case cases[] = {{0, 2048}, {100, 2047}, {2047, 2047}, {2048, 2047}};
  std::string flood(3000, ' ');
  for (std::size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<char>('A' + i % 23);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.read_first);
    Open(0);
    com.ComFlush();
    Receive(std::string(c.read_first, '-'));
    ReadAll();

    Receive(flood);
    EXPECT_EQ(com.RxCount, c.capacity);
    EXPECT_EQ(com.ComDataReady(), 1);
    EXPECT_EQ(ReadAll(), flood.substr(0, c.capacity));
    EXPECT_EQ(com.RxCount, 0);
    Receive("ok");
    EXPECT_EQ(ReadAll(), "ok");
    com.ComClose();
  }
}

TEST_F(ComTest, FlushDiscardsUnreadBytes) {
  Open(0);
  Receive("stale");
  com.ComFlush();
  EXPECT_EQ(com.ComDataReady(), 0);
  EXPECT_EQ(com.RxCount, 0);
  Receive("new");
  EXPECT_EQ(ReadAll(), "new");
}

TEST_F(ComTest, FlushReleasesARemoteItHeld) {
  Open(3);
  Receive(std::string(ComDriver::kHighWater + 1, 'x'));
  ASSERT_EQ(com.XoffSent, 1);
  ASSERT_FALSE(line->Rts());

  // The count drops from 1537 to 0 with no reads, so the flush itself has to send the XON and
  // raise RTS, or the remote would stay held.
  com.ComFlush();
  EXPECT_EQ(line->Sent(), "\x13\x11");
  EXPECT_EQ(com.XoffSent, 0);
  EXPECT_TRUE(line->Rts());
  EXPECT_EQ(com.ComDataReady(), 0);
}

TEST_F(ComTest, XoffGivenUpWithoutCarrierIsRetriedAtTheNextByte) {
  Open(1);
  com.ComSetCarrierWatch(1);
  line->SetCarrier(false);
  line->SetReadyToSend(false);
  // Sending the XOFF gives up, since the transmitter is not ready and watch mode 1 does not wait
  // without carrier. XoffSent has to stay 0, or the next byte above the mark would not try again.
  Receive(std::string(ComDriver::kHighWater + 5, 'x'));  // must not hang
  EXPECT_EQ(com.XoffSent, 0);
  EXPECT_EQ(line->Sent(), "");

  line->SetCarrier(true);
  line->SetReadyToSend(true);
  Receive("x");
  EXPECT_EQ(com.XoffSent, 1);
  EXPECT_EQ(line->Sent(), "\x13");
}

}  // namespace
}  // namespace serial_test
