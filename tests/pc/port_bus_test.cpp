#include "pc/port_bus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lines/loopback_line.h"

namespace platform {
namespace {

constexpr std::uint16_t kCom1 = 0x3F8;

// A line whose caller never stops typing.
class EndlessLine : public LoopbackLine {
 public:
  bool Receive(std::uint8_t& byte) override {
    byte = 'x';
    return true;
  }
};

// COM1 with a loopback line and a receive handler in the driver's manner: end of
// interrupt first (unless told not to), then one read of the data register.
class PortBusTest : public ::testing::Test {
 protected:
  PortBusTest()
      : line(static_cast<LoopbackLine*>(bus.AttachLine(1, std::make_unique<LoopbackLine>()))) {}

  void InstallHandler(int com = 1, bool end_of_interrupt = true, bool read_data = true) {
    std::uint16_t base = PortBus::kComBase[com - 1];
    bus.SetVector(PortBus::kComIrq[com - 1] + 8, [=, this] {
      ++calls;
      if (!bus.InterruptsEnabled()) ++calls_with_interrupts_off;
      ++depth;
      max_depth = std::max(max_depth, depth);
      if (end_of_interrupt) bus.Out(0x20, 0x20);
      if (read_data) received.push_back(static_cast<char>(bus.In(base)));
      --depth;
    });
  }
  // What the driver's open does to let receive interrupts through.
  void EnableReceive(int com = 1) {
    std::uint16_t base = PortBus::kComBase[com - 1];
    bus.Out(base + 4, 0x0B);  // DTR, RTS, OUT2
    bus.Out(base + 1, 0x01);  // received-data interrupt
    bus.Out(0x21, bus.PicMask() & ~(1 << PortBus::kComIrq[com - 1]));
  }

  PortBus bus;
  LoopbackLine* line;
  std::string received;
  int calls = 0;
  int calls_with_interrupts_off = 0;
  int depth = 0;
  int max_depth = 0;
};

TEST_F(PortBusTest, PortsWithoutADeviceReadFFAndIgnoreWrites) {
  for (std::uint16_t port : {0x000, 0x022, 0x2F0, 0x3F0, 0x3E7, 0x400, 0xFFFF}) {
    bus.Out(port, 0x12);
    EXPECT_EQ(bus.In(port), 0xFF) << std::hex << port;
  }
  EXPECT_EQ(bus.PicMask(), 0xB8);
  bus.Out(0x21, 0x5A);
  EXPECT_EQ(bus.In(0x21), 0x5A);
  EXPECT_EQ(bus.PicMask(), 0x5A);
}

TEST_F(PortBusTest, VectorsAreKeptPerNumberAndBadNumbersAreIgnored) {
  int hit = 0;
  bus.SetVector(12, [&] { ++hit; });
  bus.SetVector(-1, [&] { hit += 100; });
  bus.SetVector(256, [&] { hit += 100; });
  ASSERT_TRUE(bus.GetVector(12));
  bus.GetVector(12)();
  EXPECT_EQ(hit, 1);
  EXPECT_FALSE(bus.GetVector(11));
  EXPECT_FALSE(bus.GetVector(-1));
  EXPECT_FALSE(bus.GetVector(999));
}

TEST_F(PortBusTest, EachReceivedByteRunsTheHandlerOnceInOrder) {
  InstallHandler();
  EnableReceive();
  line->Feed("abc");
  bus.Service();
  EXPECT_EQ(received, "abc");
  EXPECT_EQ(calls, 3);
  bus.Service();
  EXPECT_EQ(calls, 3);
  // Handlers run with interrupts off and are never entered twice, though they touch ports.
  EXPECT_EQ(calls_with_interrupts_off, 3);
  EXPECT_EQ(max_depth, 1);
  EXPECT_TRUE(bus.InterruptsEnabled());
}

TEST_F(PortBusTest, NothingIsDeliveredUnlessEveryGateIsOpen) {
  struct Case {
    const char* name;
    bool ier, out2, unmasked, handler;
  };
  const Case cases[] = {
      {"IER bit 0 clear", false, true, true, true},
      {"OUT2 clear", true, false, true, true},
      {"IRQ masked", true, true, false, true},
      {"no handler installed", true, true, true, false},
  };
  for (const Case& c : cases) {
    PortBus bus;
    auto* line = static_cast<LoopbackLine*>(bus.AttachLine(1, std::make_unique<LoopbackLine>()));
    int calls = 0;
    if (c.handler) bus.SetVector(12, [&] { ++calls; });
    bus.Out(kCom1 + 4, c.out2 ? 0x0B : 0x03);
    bus.Out(kCom1 + 1, c.ier ? 0x01 : 0x00);
    if (c.unmasked) bus.Out(0x21, 0xEF);
    line->Feed("z");
    bus.Service();
    EXPECT_EQ(calls, 0) << c.name;
    // The byte is not lost: it waits in the UART or on the line.
    EXPECT_EQ(bus.In(kCom1 + 5) & 0x01, 0x01) << c.name;
    EXPECT_EQ(bus.In(kCom1), 'z') << c.name;
  }
}

TEST_F(PortBusTest, InterruptsOffHoldDeliveryUntilTheyAreOnAgain) {
  InstallHandler();
  EnableReceive();
  bus.DisableInterrupts();
  line->Feed("k");
  bus.Service();
  bus.In(kCom1 + 5);  // a port access is a safe point too
  EXPECT_EQ(calls, 0);
  bus.EnableInterrupts();
  EXPECT_EQ(received, "k");
}

TEST_F(PortBusTest, AnIrqWaitsForItsEndOfInterrupt) {
  InstallHandler(1, /*end_of_interrupt=*/false);
  EnableReceive();
  line->Feed("12");
  bus.Service();
  EXPECT_EQ(received, "1");
  bus.Service();
  EXPECT_EQ(received, "1");
  bus.Out(0x20, 0x0B);  // read the in-service register next
  EXPECT_EQ(bus.In(0x20), 0x10);
  bus.Out(0x20, 0x20);  // the end of interrupt is a safe point: the next byte comes at once
  EXPECT_EQ(received, "12");
}

TEST_F(PortBusTest, AHandlerThatLeavesTheByteUnreadIsNotRunAgainForIt) {
  InstallHandler(1, true, /*read_data=*/false);
  EnableReceive();
  line->Feed("pq");
  bus.Service();
  bus.Service();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(bus.In(kCom1), 'p');  // reading it lets the next byte in
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(line->Pending(), 0u);
}

TEST_F(PortBusTest, AnEndlessLineCannotKeepServiceRunning) {
  bus.AttachLine(1, std::make_unique<EndlessLine>());
  InstallHandler();
  EnableReceive();
  bus.Service();
  EXPECT_GT(calls, 0);
  EXPECT_LT(calls, 1'000'000);
}

TEST_F(PortBusTest, EachComPortInterruptsOnItsOwnIrq) {
  struct Case {
    int com;
    std::uint16_t base;
    int irq;
  };
  const Case cases[] = {{1, 0x3F8, 4}, {2, 0x2F8, 3}, {3, 0x3E8, 4}, {4, 0x2E8, 3}};
  for (const Case& c : cases) {
    PortBus bus;
    auto* line =
        static_cast<LoopbackLine*>(bus.AttachLine(c.com, std::make_unique<LoopbackLine>()));
    EXPECT_EQ(bus.LineOf(c.com), line);
    std::string got[16];
    for (int v = 8; v < 16; ++v)
      bus.SetVector(v, [&bus, &got, v, base = c.base] {
        bus.Out(0x20, 0x20);
        got[v].push_back(static_cast<char>(bus.In(base)));
      });
    bus.Out(c.base + 4, 0x08);
    bus.Out(c.base + 1, 0x01);
    bus.Out(0x21, 0x00);
    line->Feed("r");
    bus.Service();
    for (int v = 8; v < 16; ++v) EXPECT_EQ(got[v], v == c.irq + 8 ? "r" : "") << c.com;
  }
  EXPECT_EQ(bus.AttachLine(5, std::make_unique<LoopbackLine>()), nullptr);
  EXPECT_EQ(bus.LineOf(0), nullptr);
}

}  // namespace
}  // namespace platform
