#include "pc/uart8250.h"

#include <gtest/gtest.h>

#include "lines/loopback_line.h"

namespace pc {
namespace {

using U = Uart8250;

class UartTest : public ::testing::Test {
 protected:
  UartTest() { uart.AttachLine(&line); }
  lines::LoopbackLine line;
  Uart8250 uart;
};

TEST_F(UartTest, TheDivisorLatchSharesOffsetsZeroAndOneWhileDlabIsSet) {
  uart.Write(U::kIer, 0x01);
  uart.Write(U::kLcr, 0x83);  // DLAB, 8 data bits
  uart.Write(U::kData, 0x06);
  uart.Write(U::kIer, 0x00);
  EXPECT_EQ(uart.Read(U::kData), 0x06);
  EXPECT_EQ(uart.Read(U::kIer), 0x00);
  EXPECT_EQ(uart.divisor(), 6);
  EXPECT_TRUE(line.Sent().empty());  // a divisor byte is not data

  uart.Write(U::kLcr, 0x1B);  // 8 data bits, even parity, DLAB off
  EXPECT_EQ(line.Divisor(), 6);
  EXPECT_EQ(line.LineControl(), 0x1B);
  EXPECT_EQ(uart.Read(U::kIer), 0x01);  // the interrupt enable was kept
  EXPECT_EQ(uart.Read(U::kLcr), 0x1B);

  uart.Write(U::kData, 'A');
  EXPECT_EQ(line.Sent(), "A");
  EXPECT_EQ(uart.divisor(), 6);
}

TEST_F(UartTest, ReceivedDataShowsInLsrAndIirUntilRead) {
  EXPECT_EQ(uart.Read(U::kLsr) & 0x01, 0);
  EXPECT_EQ(uart.Read(U::kIir), 0x01);
  line.Feed("hi");
  EXPECT_EQ(uart.Read(U::kLsr) & 0x01, 0x01);
  EXPECT_EQ(uart.Read(U::kIir), 0x01);  // data, but its interrupt is not enabled
  uart.Write(U::kIer, 0x01);
  EXPECT_EQ(uart.Read(U::kIir), 0x04);
  EXPECT_EQ(uart.Read(U::kData), 'h');
  EXPECT_EQ(uart.Read(U::kData), 'h');  // an empty buffer does not pull the next byte
  EXPECT_EQ(line.Pending(), 1u);
  // This LSR read is what takes 'i' out of the line; without it the next data read would give 'h'
  // once more.
  EXPECT_EQ(uart.Read(U::kLsr) & 0x01, 0x01);
  EXPECT_EQ(uart.Read(U::kData), 'i');
  EXPECT_EQ(uart.Read(U::kLsr) & 0x01, 0);
}

TEST_F(UartTest, TransmitterAndModemStatusComeFromTheLine) {
  struct Case {
    bool ready, carrier, cts;
    std::uint8_t lsr_tx, msr;
  };
  // 0xB0 is DCD 0x80, DSR 0x20 and CTS 0x10. Carrier drives DCD and DSR together, so losing it
  // leaves 0x10; ready drives both transmitter bits, 0x60.
  const Case cases[] = {
      {true, true, true, 0x60, 0xB0},    {false, true, true, 0x00, 0xB0},
      {true, false, true, 0x60, 0x10},   {true, true, false, 0x60, 0xA0},
      {false, false, false, 0x00, 0x00},
  };
  for (const Case& c : cases) {
    line.SetReadyToSend(c.ready);
    line.SetCarrier(c.carrier);
    line.SetClearToSend(c.cts);
    // Without this read the third case would see 0x1A instead of 0x10, as carrier has just
    // dropped.
    uart.Read(U::kMsr);  // settle the change bits
    EXPECT_EQ(uart.Read(U::kLsr) & 0x60, c.lsr_tx);
    EXPECT_EQ(uart.Read(U::kMsr), c.msr);
  }
}

TEST_F(UartTest, ModemStatusReportsChangesSinceTheLastRead) {
  // The low bits mark changes: 1 for CTS, 2 for DSR, 8 for DCD. A new UART starts from all down,
  // which gives 0xBB.
  EXPECT_EQ(uart.Read(U::kMsr), 0xB0 | 0x0B);  // CTS, DSR and DCD all came up
  EXPECT_EQ(uart.Read(U::kMsr), 0xB0);
  line.SetCarrier(false);
  EXPECT_EQ(uart.Read(U::kMsr), 0x10 | 0x0A);  // DSR and DCD went down
  EXPECT_EQ(uart.Read(U::kMsr), 0x10);
}

TEST_F(UartTest, ModemControlDrivesDtrAndRts) {
  const std::uint8_t values[] = {0x0B, 0x09, 0x0A, 0x08, 0x00};
  for (std::uint8_t mcr : values) {
    uart.Write(U::kMcr, mcr);
    EXPECT_EQ(uart.Read(U::kMcr), mcr);
    EXPECT_EQ(line.Dtr(), (mcr & 1) != 0);
    EXPECT_EQ(line.Rts(), (mcr & 2) != 0);
  }
  uart.Write(U::kScratch, 0x5A);
  EXPECT_EQ(uart.Read(U::kScratch), 0x5A);
}

TEST_F(UartTest, InterruptRequestsNeedIerAndOut2AndComeOncePerByte) {
  line.Feed("ab");
  EXPECT_FALSE(uart.TakeInterruptRequest());
  uart.Write(U::kIer, 0x01);
  EXPECT_FALSE(uart.TakeInterruptRequest());  // OUT2 still off
  uart.Write(U::kMcr, 0x08);
  EXPECT_TRUE(uart.TakeInterruptRequest());
  EXPECT_FALSE(uart.TakeInterruptRequest());  // the same byte is announced once
  EXPECT_EQ(uart.Read(U::kData), 'a');
  // No LSR read is needed here: asking for the interrupt brings in 'b' once 'a' has been read.
  EXPECT_TRUE(uart.TakeInterruptRequest());
  EXPECT_EQ(uart.Read(U::kData), 'b');
  EXPECT_FALSE(uart.TakeInterruptRequest());
}

TEST(UartWithoutLineTest, HasNoDataNoCarrierAndAnEmptyTransmitter) {
  Uart8250 uart;
  uart.Write(U::kData, 'x');
  uart.Write(U::kMcr, 0x0B);
  uart.Write(U::kIer, 0x01);
  // 0x60 reports an empty transmitter, so a program that polls before sending does not wait for
  // ever.
  EXPECT_EQ(uart.Read(U::kLsr), 0x60);
  EXPECT_EQ(uart.Read(U::kMsr), 0x00);
  EXPECT_EQ(uart.Read(U::kIir), 0x01);
  EXPECT_FALSE(uart.TakeInterruptRequest());
}

}  // namespace
}  // namespace pc
