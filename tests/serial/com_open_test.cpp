// Opening and closing the port: divisors, the port table, line settings and what ComClose
// puts back.

#include <gtest/gtest.h>

#include <memory>

#include "serial/com_fixture.h"

namespace serial_test {
namespace {

constexpr std::uint8_t kBootMask = 0xB8;  // IRQ 3, 4, 5 and 7 masked

TEST(ComDivisorTest, FollowsTheClockAndNeverGivesZero) {
  struct Case {
    std::uint32_t rate;
    std::uint16_t divisor;
  };
  const Case cases[] = {{2400, 48},  {9600, 12},  {14400, 8},  {19200, 6},     {38400, 3},
                        {57600, 2},  {115200, 1}, {300, 384},  {2, 57600},     {115201, 1},
                        {230400, 1}, {1, 0xFFFF}, {0, 0xFFFF}, {0xFFFFFFFF, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(serial::ComDriver::ComDivisor(c.rate), c.divisor) << "rate " << c.rate;
  }
}

struct PortCase {
  std::uint16_t port;
  std::uint16_t irq;
  int com;   // the UART that gets programmed
  int used;  // the IRQ whose vector and mask bit are taken
};

class ComPortTableTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(ComPortTableTest, DecodesBaseAndIrq) {
  const PortCase& c = GetParam();
  pc::PortBus bus;
  for (int n = 1; n <= 4; ++n) bus.AttachLine(n, std::make_unique<lines::LoopbackLine>());
  serial::ComDriver com(bus);

  com.ComOpen(c.port, c.irq, 8, 0, 19200, 0);

  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(bus.Uart(n).ier(), n == c.com ? 0x01 : 0x00) << "COM" << n;
    EXPECT_EQ(bus.Uart(n).divisor(), n == c.com ? 6 : 12) << "COM" << n;
  }
  for (int irq = 0; irq < 8; ++irq) {
    EXPECT_EQ(static_cast<bool>(bus.GetVector(irq + 8)), irq == c.used) << "IRQ " << irq;
  }
  EXPECT_EQ(bus.PicMask(), kBootMask & ~(1 << c.used));
  EXPECT_TRUE(com.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Ports, ComPortTableTest,
                         ::testing::Values(PortCase{1, 0, 1, 4}, PortCase{2, 0, 2, 3},
                                           PortCase{3, 0, 3, 4}, PortCase{4, 0, 4, 3},
                                           PortCase{2, 5, 2, 5},      // IRQ given overrides
                                           PortCase{0x2E8, 0, 4, 0},  // raw base: no default
                                           PortCase{0x2E8, 7, 4, 7}, PortCase{0x3F8, 4, 1, 4}));

TEST_F(ComTest, PortZeroDisablesWithoutTouchingAnything) {
  com.ComOpen(0, 0, 0, 0, 0, 0);
  line->SetCarrier(false);

  EXPECT_EQ(com.PortEnabled, 0);
  EXPECT_FALSE(com.IsOpen());
  EXPECT_EQ(Uart().ier(), 0);
  EXPECT_EQ(Uart().mcr(), 0);
  EXPECT_EQ(bus.PicMask(), kBootMask);
  for (int v = 8; v < 16; ++v) EXPECT_FALSE(bus.GetVector(v));

  EXPECT_EQ(com.ComSendByte('x'), 1);
  com.ComSendString("hello");
  EXPECT_EQ(line->Sent(), "");
  EXPECT_EQ(com.ComCarrierLost(), 0);
  EXPECT_EQ(com.ComDataReady(), 0);
  com.ComClose();
  EXPECT_EQ(bus.PicMask(), kBootMask);

  // Opening a real port afterwards enables the driver again.
  line->SetCarrier(true);
  Open(0);
  EXPECT_EQ(com.PortEnabled, 1);
  com.ComSendString("hi");
  EXPECT_EQ(line->Sent(), "hi");
}

TEST(ComLineControlTest, DataBitsAndParity) {
  struct Case {
    std::uint16_t data_bits;
    std::uint16_t parity;
    std::uint8_t lcr;
  };
  const Case cases[] = {
      {8, 0, 0x03},  // 8N1
      {7, 2, 0x1A},  // 2 means even: bits 3-5 = 011, not 010
      {7, 3, 0x1A}, {7, 1, 0x0A},    {5, 5, 0x28},
      {6, 7, 0x39}, {8, 0x0A, 0x13},  // only the low three bits of the parity argument count
  };
  for (const Case& c : cases) {
    pc::PortBus bus;
    auto* line = static_cast<lines::LoopbackLine*>(
        bus.AttachLine(1, std::make_unique<lines::LoopbackLine>()));
    serial::ComDriver com(bus);
    com.ComOpen(1, 0, c.data_bits, c.parity, 9600, 0);
    EXPECT_EQ(bus.Uart(1).lcr(), c.lcr) << c.data_bits << " bits, parity " << c.parity;
    EXPECT_EQ(line->LineControl(), c.lcr);
    EXPECT_EQ(line->Divisor(), 12);
  }
}

// Leaves COM1 as a BBS might: 2400 7E1, DTR up, the THRE interrupt enabled, IRQ 4 unmasked
// and someone else's handler on its vector.
class ComCloseTest : public ComTest {
 protected:
  void SetUp() override {
    bus.Out(0x3FB, 0x80);
    bus.Out(0x3F8, 48);
    bus.Out(0x3F9, 0);
    bus.Out(0x3FB, 0x1A);
    bus.Out(0x3FC, 0x01);
    bus.Out(0x3F9, 0x02);
    bus.Out(0x21, kBootMask & ~0x10);
    bus.SetVector(12, [this] { ++previous_calls; });
  }
  int previous_calls = 0;
};

TEST_F(ComCloseTest, OpenProgramsAndCloseRestores) {
  Open(3);
  EXPECT_EQ(Uart().divisor(), 6);
  EXPECT_EQ(Uart().lcr(), 0x03);
  EXPECT_EQ(Uart().mcr(), 0x0B);
  EXPECT_EQ(Uart().ier(), 0x01);
  Receive("ok");
  EXPECT_EQ(ReadAll(), "ok");
  EXPECT_EQ(previous_calls, 0);

  com.ComClose();
  EXPECT_FALSE(com.IsOpen());
  EXPECT_EQ(Uart().divisor(), 48);
  EXPECT_EQ(Uart().lcr(), 0x1A);
  EXPECT_EQ(Uart().mcr(), 0x01);
  EXPECT_EQ(Uart().ier(), 0x02);
  EXPECT_EQ(bus.PicMask(), kBootMask);  // masked, although it was not before
  ASSERT_TRUE(bus.GetVector(12));
  bus.GetVector(12)();
  EXPECT_EQ(previous_calls, 1);

  Receive("z");
  EXPECT_EQ(com.ComDataReady(), 0);
  // The UART stays reachable by polling.
  EXPECT_EQ(com.ComSendByte('p'), 1);
  EXPECT_EQ(line->Sent(), "p");
}

TEST_F(ComCloseTest, RateZeroKeepsLineSettingsAndCloseLeavesThem) {
  com.ComOpen(1, 0, 8, 0, 0, 3);
  EXPECT_EQ(com.LineRate, 0u);
  EXPECT_EQ(Uart().divisor(), 48);
  EXPECT_EQ(Uart().lcr(), 0x1A);

  // Whatever is on the line at close stays there.
  bus.Out(0x3FB, 0x80);
  bus.Out(0x3F8, 12);
  bus.Out(0x3FB, 0x03);
  com.ComClose();
  EXPECT_EQ(Uart().divisor(), 12);
  EXPECT_EQ(Uart().lcr(), 0x03);
  EXPECT_EQ(Uart().mcr(), 0x01);
  EXPECT_EQ(Uart().ier(), 0x02);
}

TEST_F(ComCloseTest, CloseKeepsDtrAndRtsAsLastSet) {
  Open(0);
  com.ComSetDtr(false);
  EXPECT_FALSE(line->Dtr());
  EXPECT_EQ(Uart().mcr(), 0x0A);
  com.ComSetRts(false);
  EXPECT_FALSE(line->Rts());
  EXPECT_EQ(Uart().mcr(), 0x08);
  com.ComSetRts(true);
  EXPECT_EQ(Uart().mcr(), 0x0A);

  com.ComClose();
  EXPECT_EQ(Uart().mcr(), 0x02);  // found DTR only; DTR since dropped, RTS raised
}

TEST_F(ComCloseTest, SecondOpenStillRestoresTheFirstState) {
  Open(3);
  Open(3);
  com.ComClose();
  EXPECT_EQ(Uart().mcr(), 0x01);
  EXPECT_EQ(Uart().lcr(), 0x1A);
  ASSERT_TRUE(bus.GetVector(12));
  bus.GetVector(12)();
  EXPECT_EQ(previous_calls, 1);
}

TEST_F(ComCloseTest, IrqWithoutVectorStillSendsAndLeavesController) {
  com.ComOpen(1, 12, 8, 0, 19200, 0);
  EXPECT_EQ(bus.PicMask(), kBootMask & ~0x10);
  EXPECT_FALSE(bus.GetVector(20));
  com.ComSendString("ok");
  EXPECT_EQ(line->Sent(), "ok");
  com.ComClose();
  EXPECT_EQ(bus.PicMask(), kBootMask & ~0x10);
  EXPECT_EQ(Uart().ier(), 0x02);
}

}  // namespace
}  // namespace serial_test
