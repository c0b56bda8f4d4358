// The driver's sends over a serial device (a pty, as a modem's line without modem lines):
// while a long output goes out on the fast path into the device line's buffer, the bytes
// leave whole and in order, and a key or a hang-up of the far end is still seen within a
// bounded number of bytes once the line's idle time has passed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "lines/device_line.h"
#include "lines/os_poll_throttle.h"
#include "pc/port_bus.h"
#include "serial/com_driver.h"

namespace {

// COM1 opened as the door kit opens it, over a device line on the slave of a pty; the test
// is the far end.
class CallerOnDevice {
 public:
  CallerOnDevice() {
    int slave = -1;
    if (::openpty(&far, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
    termios raw{};
    ::tcgetattr(far, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(far, TCSANOW, &raw);
    bus.AttachLine(1, std::make_unique<lines::DeviceLine>(::ttyname(slave)));
    ::close(slave);  // the line holds its own descriptor
    com.ComOpen(1, 0, 8, 0, 38400, 3);
    com.SetCarrierEvent([this] { ++carrier_events; });
  }
  ~CallerOnDevice() {
    bus.ShutdownLines();
    if (far >= 0) ::close(far);
  }
  CallerOnDevice(const CallerOnDevice&) = delete;
  CallerOnDevice& operator=(const CallerOnDevice&) = delete;

  // What the far end has received so far.
  std::string Drain() {
    std::string got;
    char buffer[4096];
    for (;;) {
      pollfd p{far, POLLIN, 0};
      if (::poll(&p, 1, 50) != 1) break;
      const ssize_t n = ::read(far, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  pc::PortBus bus;
  serial::ComDriver com{bus};
  int far = -1;
  int carrier_events = 0;
};

constexpr auto kPastTheIdleTime = std::chrono::milliseconds(10);
// As over a socket: the line is polled again after at most a throttle's worth of skipped
// polls, and each byte sent polls it at least three times; each further key is taken at the
// next access.
constexpr int kKeys = 3;
constexpr int kMostBytesUnseen = lines::OsPollThrottle::kPollsPerClockRead / 3 + kKeys;

TEST(ComSendOverDevice, WhatTheFarEndDoesDuringLongOutputIsSeenSoon) {
  enum class Event { kKeys, kHangUp };
  for (Event event : {Event::kKeys, Event::kHangUp}) {
    SCOPED_TRACE(event == Event::kKeys ? "keys" : "hang-up");
    CallerOnDevice call;
    call.com.ComSendString(std::string(500, 'x'));  // the line goes quiet
    if (event == Event::kKeys) {
      ASSERT_EQ(::write(call.far, "abc", kKeys), kKeys);
    } else {
      ::close(call.far);
      call.far = -1;
    }
    std::this_thread::sleep_for(kPastTheIdleTime);
    int sent = 0;
    auto seen = [&] {
      return event == Event::kKeys ? call.com.RxCount == kKeys : call.carrier_events > 0;
    };
    for (; sent < kMostBytesUnseen && !seen(); ++sent) call.com.ComSendString("y");
    EXPECT_TRUE(seen()) << "after " << sent << " bytes";
    if (event == Event::kKeys) {
      std::string typed;
      while (call.com.ComDataReady() == 1) typed += static_cast<char>(call.com.ComReadByte());
      EXPECT_EQ(typed, "abc");
      call.bus.FlushLines();
      EXPECT_EQ(call.Drain(), std::string(500, 'x') + std::string(sent, 'y'));
    } else {
      EXPECT_EQ(call.com.ComCarrierLost(), 1);
      // Nothing more is taken for a lost device, and nothing breaks.
      call.com.ComSendString(std::string(40000, 'z'));
      call.bus.FlushLines();
      EXPECT_EQ(call.com.ComCarrierLost(), 1);
    }
  }
}

// Far more output than the line buffers at once, through a pty that takes a little at a
// time: every byte value arrives once and in order, across the window's full buffers, the
// writes that take part of them and the waits for room.
TEST(ComSendOverDevice, LongOutputArrivesWholeAndInOrder) {
  CallerOnDevice call;
  std::string text;
  for (int i = 0; i < 200000; ++i) text += static_cast<char>((i * 7 + i / 256) & 0xFF);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (int reads = 0; received.size() < text.size(); ++reads) {
      pollfd p{call.far, POLLIN, 0};
      if (::poll(&p, 1, 5000) != 1) return;
      if (reads < 64) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const ssize_t n = ::read(call.far, buffer, reads < 64 ? 700 : sizeof buffer);
      if (n <= 0) return;
      received.append(buffer, static_cast<std::size_t>(n));
    }
  });
  for (std::size_t at = 0; at < text.size(); at += 1000)
    call.com.ComSendString(std::string_view(text).substr(at, 1000));
  call.bus.FlushLines();
  call.bus.ShutdownLines();  // what the device has not taken yet is handed over here
  reader.join();
  ASSERT_EQ(received.size(), text.size());
  EXPECT_TRUE(received == text);
}

}  // namespace
