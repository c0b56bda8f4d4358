// The driver's sends over the real line stacks of a caller on a socket: while a long output
// goes out on the fast path, the bytes leave whole and in order, and a key or a hang-up of
// the caller is still seen within a bounded number of bytes once the line's idle time
// has passed.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "lines/charset_line.h"
#include "lines/os_poll_throttle.h"
#include "lines/stdio_line.h"
#include "lines/telnet_line.h"
#include "pc/port_bus.h"
#include "serial/com_driver.h"

namespace {

using lines::Line;

enum class Stack { kStdio, kTelnet, kUtf8OverTelnet };

std::unique_ptr<Line> MakeStack(Stack stack, int fd) {
  std::unique_ptr<Line> line = std::make_unique<lines::StdioLine>(fd, fd);
  if (stack == Stack::kStdio) return line;
  line = std::make_unique<lines::TelnetLine>(std::move(line));
  if (stack == Stack::kTelnet) return line;
  return std::make_unique<lines::CharsetLine>(std::move(line), lines::Charset::kUtf8);
}

const char* NameOf(Stack stack) {
  switch (stack) {
    case Stack::kStdio:
      return "stdio";
    case Stack::kTelnet:
      return "telnet";
    case Stack::kUtf8OverTelnet:
      return "UTF-8 over telnet";
  }
  return "";
}

// COM1 opened as the door kit opens it, over a line stack on the door's end of a socketpair.
class CallerOnSocket {
 public:
  // send_buffer: the OS's buffer for the door's output, when not its default.
  explicit CallerOnSocket(Stack stack, int send_buffer = 0) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
    door_ = fds[0];
    peer = fds[1];
    if (send_buffer > 0)
      ::setsockopt(door_, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
    bus.AttachLine(1, MakeStack(stack, door_));
    com.ComOpen(1, 0, 8, 0, 38400, 3);
    com.SetCarrierEvent([this] { ++carrier_events; });
    bus.FlushLines();  // the opening negotiations of a telnet line leave now
    Drain();
  }
  ~CallerOnSocket() {
    if (peer >= 0) ::close(peer);
    ::close(door_);
  }
  CallerOnSocket(const CallerOnSocket&) = delete;
  CallerOnSocket& operator=(const CallerOnSocket&) = delete;

  // What the peer has received so far.
  std::string Drain() {
    std::string got;
    char buffer[65536];
    for (ssize_t n; (n = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
      got.append(buffer, static_cast<std::size_t>(n));
    return got;
  }

  pc::PortBus bus;
  serial::ComDriver com{bus};
  int peer = -1;
  int carrier_events = 0;

 private:
  int door_ = -1;
};

constexpr auto kPastTheIdleTime = std::chrono::milliseconds(10);
// A key or a hang-up is seen within this many single bytes sent after the idle time: the
// line is polled again after at most a throttle's worth of skipped polls, and each byte
// sent polls it at least three times (its LSR, THR and MSR accesses); each further key is
// taken at the next access.
constexpr int kKeys = 3;
constexpr int kMostBytesUnseen = lines::OsPollThrottle::kPollsPerClockRead / 3 + kKeys;

// Every stack, with each thing the caller may do while the output goes out.
TEST(ComSendOverLines, WhatTheCallerDoesDuringLongOutputIsSeenSoon) {
  enum class Event { kKeys, kHangUp };
  for (Stack stack : {Stack::kStdio, Stack::kTelnet, Stack::kUtf8OverTelnet}) {
    for (Event event : {Event::kKeys, Event::kHangUp}) {
      SCOPED_TRACE(std::string(NameOf(stack)) + (event == Event::kKeys ? ", keys" : ", hang-up"));
      CallerOnSocket call(stack);
      call.com.ComSendString(std::string(500, 'x'));  // the line goes quiet
      const std::string keys = "abc";
      static_assert(kKeys == 3);
      if (event == Event::kKeys) {
        ASSERT_EQ(::write(call.peer, keys.data(), keys.size()), kKeys);
      } else {
        ::close(call.peer);
        call.peer = -1;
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
        EXPECT_EQ(typed, keys);  // every key held by a filter reaches the ring, none skipped
        call.bus.FlushLines();
        EXPECT_EQ(call.Drain(), std::string(500, 'x') + std::string(sent, 'y'));
      } else {
        EXPECT_EQ(call.com.ComCarrierLost(), 1);
      }
    }
  }
}

// Far more output than the line buffers at once, taken by a caller who reads slowly at
// first: every byte value arrives once and in order, across the buffer's growth, its full
// writes and the partial ones.
TEST(ComSendOverLines, LongOutputArrivesWholeAndInOrder) {
  CallerOnSocket call(Stack::kStdio, 4096);  // the OS takes a little at a time
  std::string text;
  for (int i = 0; i < 400000; ++i) text += static_cast<char>((i * 7 + i / 256) & 0xFF);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (int reads = 0;; ++reads) {
      if (reads < 64) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const ssize_t n = ::read(call.peer, buffer, reads < 64 ? 700 : sizeof buffer);
      if (n <= 0) return;
      received.append(buffer, static_cast<std::size_t>(n));
      if (received.size() >= text.size()) return;
    }
  });
  for (std::size_t at = 0; at < text.size(); at += 1000)
    call.com.ComSendString(std::string_view(text).substr(at, 1000));
  call.bus.FlushLines();
  call.bus.ShutdownLines();  // what the OS has not taken yet is handed over here
  reader.join();
  ASSERT_EQ(received.size(), text.size());
  EXPECT_TRUE(received == text);
}

// A polled port (no receive interrupt) during a send: a byte taken into RBR shows in every
// LSR read until the program reads it, however the sends around it are answered.
TEST(ComSendOverLines, AByteInTheReceiveBufferShowsUntilItIsRead) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  pc::PortBus bus;
  bus.AttachLine(1, std::make_unique<lines::StdioLine>(fds[0], fds[0]));
  bus.Out(0x3FC, 0x03);  // DTR and RTS, no interrupt
  auto send = [&](char c) {
    EXPECT_NE(bus.In(0x3FD) & 0x20, 0);
    bus.Out(0x3F8, static_cast<std::uint8_t>(c));
    bus.In(0x3FE);
  };
  for (int i = 0; i < 10; ++i) send('x');  // the line goes quiet
  ASSERT_EQ(::write(fds[1], "k", 1), 1);
  bus.FlushLines();                    // as at a platform wait: the next read polls the OS
  EXPECT_EQ(bus.In(0x3FD) & 0x01, 1);  // taken into RBR
  for (int i = 0; i < 100; ++i) {
    send('y');
    ASSERT_EQ(bus.In(0x3FD) & 0x01, 1) << "after " << i + 1 << " bytes";
  }
  EXPECT_EQ(bus.In(0x3F8), 'k');
  EXPECT_EQ(bus.In(0x3FD) & 0x01, 0);
  ::close(fds[1]);
  ::close(fds[0]);
}

}  // namespace
