// The send side: the polled waits for CTS, XON and THRE, and what each carrier-watch mode
// does when the carrier is gone.

#include <gtest/gtest.h>

#include <string>

#include "serial/com_fixture.h"

namespace serial_test {
namespace {

enum class Block { kCts, kXoff, kThre };

struct WaitCase {
  Block block;
  std::uint16_t watch;
  bool carrier;
  int result;
  int hook_calls;
};

class ComWaitTest : public ComFixture, public ::testing::TestWithParam<WaitCase> {};

// The wait hook lifts the block on its third run.
TEST_P(ComWaitTest, WaitsUntilReadyOrGivesUpWithoutCarrier) {
  const WaitCase& c = GetParam();
  Open(3);
  com.ComSetCarrierWatch(c.watch);
  if (c.block == Block::kXoff) Receive("\x13");
  if (c.block == Block::kCts) line->SetClearToSend(false);
  if (c.block == Block::kThre) line->SetReadyToSend(false);
  line->SetCarrier(c.carrier);

  int calls = 0;
  com.SetWaitHook([&] {
    if (++calls != 3) return;
    if (c.block == Block::kXoff) Receive("\x11");
    if (c.block == Block::kCts) line->SetClearToSend(true);
    if (c.block == Block::kThre) line->SetReadyToSend(true);
  });

  EXPECT_EQ(com.ComSendByte('!'), c.result);
  EXPECT_EQ(line->Sent(), c.result == 1 ? "!" : "");
  EXPECT_EQ(calls, c.hook_calls);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ComWaitTest,
    ::testing::Values(
        // Mode 0 waits however long it takes, carrier or not.
        WaitCase{Block::kCts, 0, false, 1, 3}, WaitCase{Block::kXoff, 0, false, 1, 3},
        WaitCase{Block::kThre, 0, false, 1, 3},
        // With carrier every mode waits.
        WaitCase{Block::kCts, 1, true, 1, 3}, WaitCase{Block::kXoff, 2, true, 1, 3},
        WaitCase{Block::kThre, 1, true, 1, 3},
        // Without carrier any other mode gives up at once.
        WaitCase{Block::kCts, 1, false, 0, 0}, WaitCase{Block::kXoff, 2, false, 0, 0},
        WaitCase{Block::kThre, 5, false, 0, 0}));

// The XON is received at the wait's first port access, so the second pass finds the way
// clear without idling.
TEST_F(ComTest, XonReceivedWhileWaitingReleasesTheSendAtOnce) {
  Open(1);
  Receive("\x13");
  line->Feed("\x11");
  int calls = 0;
  com.SetWaitHook([&] { ++calls; });
  EXPECT_EQ(com.ComSendByte('!'), 1);
  EXPECT_EQ(line->Sent(), "!");
  EXPECT_EQ(com.XoffReceived, 0);
  EXPECT_EQ(calls, 0);
}

// The caller sends XOFF, then more than the ring holds, then XON, on a line that stops
// delivering while RTS is low: the XON still arrives, data past the ring is dropped, and
// once output flows RTS follows the ring again.
TEST_F(ComTest, XonAfterMoreThanTheRingHoldsStillReleasesTheSend) {
  Open(3);
  line->SetHonourRts(true);
  Receive("\x13" + std::string(4096, 'd') + "\x11");
  EXPECT_EQ(com.XoffReceived, 1);
  EXPECT_FALSE(line->Rts());  // past the high-water mark: the line holds the rest
  int calls = 0;
  com.SetWaitHook([&] { ++calls; });
  EXPECT_EQ(com.ComSendByte('!'), 1);
  EXPECT_EQ(line->Sent(), "\x13!");  // our XOFF at the high-water mark, then the byte
  EXPECT_EQ(com.XoffReceived, 0);
  EXPECT_EQ(line->Pending(), 0u);
  EXPECT_EQ(com.RxCount, serial::ComDriver::kRingSize);
  EXPECT_FALSE(line->Rts());
  EXPECT_FALSE(com.OutputHeld());
  EXPECT_TRUE(ReadAll() == std::string(serial::ComDriver::kRingSize, 'd'));
}

// A released XOFF is not honoured again: output flows whatever the caller sends.
TEST_F(ComTest, ReleasedXoffHoldsNothing) {
  Open(1);
  Receive("\x13");
  int calls = 0;
  com.SetWaitHook([&] {
    EXPECT_TRUE(com.OutputHeld());
    if (++calls == 2) com.ComReleaseXoff();
  });
  EXPECT_EQ(com.ComSendByte('a'), 1);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(com.Holds(), 1u);
  Receive("\x13");
  com.ComSendString("bc");
  EXPECT_EQ(line->Sent(), "abc");
  EXPECT_EQ(calls, 2);
}

// CTS drops as the first byte of a string leaves: the next byte waits until it is back.
TEST(ComSendString, CtsDroppingMidStringHoldsTheNextByte) {
  class CtsDropsAfterFirstByte : public lines::LoopbackLine {
   public:
    void Send(std::uint8_t byte) override {
      LoopbackLine::Send(byte);
      if (Sent().size() == 1) SetClearToSend(false);
    }
  };
  pc::PortBus bus;
  auto* line = static_cast<CtsDropsAfterFirstByte*>(
      bus.AttachLine(1, std::make_unique<CtsDropsAfterFirstByte>()));
  serial::ComDriver com{bus};
  com.ComOpen(1, 0, 8, 0, 19200, 2);
  int calls = 0;
  std::string sent_when_waiting;
  com.SetWaitHook([&] {
    sent_when_waiting = line->Sent();
    if (++calls == 2) line->SetClearToSend(true);
  });
  com.ComSendString("abc");
  EXPECT_EQ(line->Sent(), "abc");
  EXPECT_EQ(sent_when_waiting, "a");
  EXPECT_EQ(calls, 2);
}

TEST_F(ComTest, ByteWhoseConditionsHoldIsSentWithoutCarrier) {
  Open(3);
  com.ComSetCarrierWatch(1);
  line->SetCarrier(false);
  EXPECT_EQ(com.ComSendByte('a'), 1);
  EXPECT_EQ(line->Sent(), "a");
  EXPECT_EQ(com.ComCarrierLost(), 1);
  line->SetCarrier(true);
  EXPECT_EQ(com.ComCarrierLost(), 0);
}

struct WatchCase {
  std::uint16_t watch;
  bool carrier;
  bool ready;  // the transmitter takes bytes
  std::string sent;
  int data_ready;
  int events;  // after the send and the ComDataReady
};

class ComWatchTest : public ComFixture, public ::testing::TestWithParam<WatchCase> {};

TEST_P(ComWatchTest, StringAndDataReadyFollowTheMode) {
  const WatchCase& c = GetParam();
  Open(3);
  Receive("xy");
  com.ComSetCarrierWatch(c.watch);
  int events = 0;
  com.SetCarrierEvent([&] { ++events; });
  line->SetCarrier(c.carrier);
  line->SetReadyToSend(c.ready);
  int calls = 0;
  com.SetWaitHook([&] { ++calls; });

  com.ComSendString("abc");
  EXPECT_EQ(line->Sent(), c.sent);
  EXPECT_EQ(com.ComDataReady(), c.data_ready);
  EXPECT_EQ(events, c.events);
  EXPECT_EQ(com.RxCount, 2);  // buffered bytes are kept either way
  EXPECT_EQ(calls, 0);        // no send waited
}

INSTANTIATE_TEST_SUITE_P(Modes, ComWatchTest,
                         ::testing::Values(WatchCase{0, false, true, "abc", 1, 0},
                                           // mode 1 goes on byte by byte, sent or not
                                           WatchCase{1, false, true, "abc", 1, 0},
                                           WatchCase{1, false, false, "", 1, 0},
                                           // mode 2 stops at the first byte that fails
                                           WatchCase{2, false, true, "a", 0, 2},
                                           WatchCase{2, false, false, "", 0, 2},
                                           WatchCase{9, false, true, "abc", 1, 0},
                                           WatchCase{2, true, true, "abc", 1, 0}));

}  // namespace
}  // namespace serial_test
