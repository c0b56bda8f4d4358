#include "pc/port_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "lines/charset_line.h"
#include "lines/loopback_line.h"
#include "lines/telnet_line.h"

namespace pc {
namespace {

constexpr std::uint16_t kCom1 = 0x3F8;

// A line whose caller never stops typing.
class EndlessLine : public lines::LoopbackLine {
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
      : line(static_cast<lines::LoopbackLine*>(
            bus.AttachLine(1, std::make_unique<lines::LoopbackLine>()))) {}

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
  lines::LoopbackLine* line;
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
    auto* line = static_cast<lines::LoopbackLine*>(
        bus.AttachLine(1, std::make_unique<lines::LoopbackLine>()));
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
    auto* line = static_cast<lines::LoopbackLine*>(
        bus.AttachLine(c.com, std::make_unique<lines::LoopbackLine>()));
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
  EXPECT_EQ(bus.AttachLine(5, std::make_unique<lines::LoopbackLine>()), nullptr);
  EXPECT_EQ(bus.LineOf(0), nullptr);
}

// A line that takes its bytes into a window of its buffer and, each time it is really polled
// for input or its carrier is read, skips the next `held` receive polls or modem status
// reads, as the standard line does while it is idle. It counts the real polls and reads.
class QuietLine : public lines::Line {
 public:
  QuietLine(std::size_t room, std::uint32_t held) : buffer_(room, '\0'), held_(held) {
    tail_ = buffer_.data();
    end_ = buffer_.data() + room;
    replies().SendInto(&tail_, &end_);
  }
  bool Receive(std::uint8_t&) override {
    ++asks;
    replies().SkipReceivePolls(held_);
    return false;
  }
  bool ReadyToSend() override { return true; }
  void Send(std::uint8_t byte) override { past_window_.push_back(static_cast<char>(byte)); }
  void Flush() override {}
  bool Carrier() override {
    ++looks;
    replies().SkipModemStatusReads(held_);
    return true;
  }
  bool ClearToSend() override { return true; }
  void SetModemControl(bool, bool) override {}
  std::string Sent() const {
    return buffer_.substr(0, static_cast<std::size_t>(tail_ - buffer_.data())) + past_window_;
  }

  int asks = 0;
  int looks = 0;

 private:
  std::string buffer_;
  char* tail_ = nullptr;
  char* end_ = nullptr;
  std::string past_window_;
  std::uint32_t held_;
};

// A string output leaves the line as the same accesses made one by one leave it: the bytes
// sent, the real asks and looks, and the asks and looks still held back (seen in the
// accesses that follow); on the line alone, that stores the bytes in its own window, and
// under each filter, that takes each byte by its Send.
TEST(PortBusStringOutput, ARunIsTheAccessesOneByOne) {
  constexpr std::uint16_t kLsr = kCom1 + 5, kMsr = kCom1 + 6;
  enum class Stack { kAlone, kUtf8, kTelnet };
  struct Case {
    std::uint32_t held;  // asks and looks a real one holds back
    std::size_t room;    // the line's window
    std::size_t length;  // bytes sent
  };
  const Case cases[] = {{0, 4096, 40}, {2, 4096, 40},    {7, 4096, 40},      {63, 4096, 300},
                        {63, 5, 40},   {1023, 100, 300}, {1023, 4096, 3000}, {1023, 4096, 1}};
  for (Stack stack : {Stack::kAlone, Stack::kUtf8, Stack::kTelnet}) {
    for (const Case& c : cases) {
      for (bool cts_first : {false, true}) {
        SCOPED_TRACE("stack " + std::to_string(static_cast<int>(stack)) + ", held " +
                     std::to_string(c.held) + ", room " + std::to_string(c.room) + ", length " +
                     std::to_string(c.length) + (cts_first ? ", CTS first" : ""));
        std::string text;  // every byte value, the telnet and UTF-8 ones among them
        for (std::size_t i = 0; i < c.length; ++i) text += static_cast<char>(i * 37 & 0xFF);
        PortBus one_by_one, as_run;
        auto attach = [&](PortBus& bus) {
          auto bottom = std::make_unique<QuietLine>(c.room, c.held);
          QuietLine* line = bottom.get();
          std::unique_ptr<lines::Line> top = std::move(bottom);
          if (stack == Stack::kUtf8)
            top = std::make_unique<lines::CharsetLine>(std::move(top), lines::Charset::kUtf8);
          if (stack == Stack::kTelnet) top = std::make_unique<lines::TelnetLine>(std::move(top));
          bus.AttachLine(1, std::move(top));
          return line;
        };
        QuietLine* a = attach(one_by_one);
        QuietLine* b = attach(as_run);
        auto send_one = [](PortBus& bus, char byte, bool cts) {
          if (cts) bus.In(kMsr);
          bus.In(kLsr);
          bus.Out(kCom1, static_cast<std::uint8_t>(byte));
          bus.In(kMsr);
        };
        for (PortBus* bus : {&one_by_one, &as_run}) {
          bus->In(kLsr);  // the port is reached, its modem lines read once
          bus->In(kMsr);
        }
        for (std::size_t i = 0; i < text.size(); ++i)
          send_one(one_by_one, text[i], cts_first && i == 0);
        const Uart8250::SendRun run = as_run.SendFastPathRun(kLsr, kCom1, kMsr, text, cts_first);
        if (run.modem_status_left) as_run.In(kMsr);
        for (std::size_t i = run.bytes; i < text.size(); ++i)
          send_one(as_run, text[i], cts_first && i == 0);
        if (c.held == 0) {
          EXPECT_EQ(run.bytes, 0u);
        }
        if (stack == Stack::kAlone) {
          if (c.held >= 4) {
            EXPECT_GT(run.bytes, 0u);
          }
          EXPECT_LE(run.bytes, std::min<std::size_t>(c.room, c.held / 3));
          EXPECT_EQ(a->Sent(), text);
        }
        EXPECT_EQ(b->Sent(), a->Sent());
        EXPECT_EQ(b->asks, a->asks);
        EXPECT_EQ(b->looks, a->looks);
        for (int i = 0; i < 200; ++i) {
          send_one(one_by_one, 'z', false);
          send_one(as_run, 'z', false);
          ASSERT_EQ(b->asks, a->asks) << "after " << i << " more bytes";
          ASSERT_EQ(b->looks, a->looks) << "after " << i << " more bytes";
        }
        EXPECT_EQ(b->Sent(), a->Sent());
      }
    }
  }
}

}  // namespace
}  // namespace pc
