#include "lines/stdio_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "pc/port_bus.h"

namespace lines {
namespace {

// The door's end of a socketpair is both its input and its output; the test is the peer.
class StdioLineTest : public ::testing::Test {
 protected:
  StdioLineTest() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
    door = fds[0];
    peer = fds[1];
    ::fcntl(peer, F_SETFL, O_NONBLOCK);
  }
  ~StdioLineTest() override {
    if (peer >= 0) ::close(peer);
    ::close(door);
  }

  void PeerWrite(const std::string& bytes) {
    ASSERT_EQ(::write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the door has handed to the OS so far.
  std::string PeerRead() {
    std::string got;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(peer, buffer, sizeof buffer)) > 0) got.append(buffer, n);
    return got;
  }
  static std::string ReceiveAll(StdioLine& line) {
    std::string got;
    std::uint8_t byte;
    while (line.Receive(byte)) got.push_back(static_cast<char>(byte));
    return got;
  }

  int door = -1;
  int peer = -1;
};

TEST_F(StdioLineTest, BytesArriveInOrderWithoutWaiting) {
  StdioLine line(door, door);
  std::uint8_t byte;
  EXPECT_FALSE(line.Receive(byte));  // nothing there: no wait
  PeerWrite(std::string("hi\0\xFF", 4));
  line.Flush();  // a platform wait: the line polls the OS again at once
  EXPECT_EQ(ReceiveAll(line), std::string("hi\0\xFF", 4));
  EXPECT_TRUE(line.Carrier());
  EXPECT_TRUE(line.ClearToSend());
  EXPECT_EQ(line.WaitFd(), door);
}

// Behind the UART the line is not polled at the port accesses it says would find nothing;
// a byte it takes in after a platform wait, or ahead while its carrier is looked at, still
// raises the interrupt at that very access.
TEST_F(StdioLineTest, BehindTheUartEveryByteTakenInInterruptsAtOnce) {
  pc::PortBus bus;
  bus.AttachLine(1, std::make_unique<StdioLine>(door, door));
  std::string got;
  bus.SetVector(12, [&] {
    bus.Out(0x20, 0x20);
    got.push_back(static_cast<char>(bus.In(0x3F8)));
  });
  bus.Out(0x3FC, 0x0B);  // DTR, RTS, OUT2
  bus.Out(0x3F9, 0x01);  // the receive interrupt
  bus.Out(0x21, bus.PicMask() & ~0x10);
  auto send = [&](int bytes) {
    for (int i = 0; i < bytes; ++i) {
      while ((bus.In(0x3FD) & 0x20) == 0) {
      }
      bus.Out(0x3F8, 'x');
    }
  };
  send(10);  // the OS holds nothing: the line goes quiet
  PeerWrite("a");
  bus.FlushLines();  // as at a platform wait
  bus.In(0x3FF);
  EXPECT_EQ(got, "a");
  send(10);
  PeerWrite("b");
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // past the throttle's idle time
  bus.In(0x3FE);  // the modem status: the carrier check reads the byte in
  EXPECT_EQ(got, "ab");
  bus.FlushLines();
  EXPECT_EQ(PeerRead(), std::string(20, 'x'));
  // The modem status is answered without the line while it stays quiet; a hang-up is seen
  // at the first look after the next wait.
  ASSERT_EQ(bus.In(0x3FE) & 0x80, 0x80);
  ASSERT_EQ(bus.In(0x3FE) & 0x80, 0x80);
  ::close(peer);
  peer = -1;
  bus.FlushLines();
  EXPECT_EQ(bus.In(0x3FE) & 0x80, 0);
}

TEST_F(StdioLineTest, RtsLowStopsTakingBytesFromTheOs) {
  StdioLine line(door, door);
  PeerWrite(std::string(1000, 'k'));
  std::uint8_t byte;
  ASSERT_TRUE(line.Receive(byte));  // one chunk is taken in
  line.SetModemControl(true, false);
  EXPECT_EQ(line.WaitFd(), -1);
  // What was already read is still delivered; the rest stays with the OS.
  EXPECT_EQ(ReceiveAll(line).size(), StdioLine::kInputChunk - 1);
  EXPECT_TRUE(line.Carrier());
  line.SetModemControl(true, true);
  line.Flush();
  EXPECT_EQ(ReceiveAll(line).size(), 1000 - StdioLine::kInputChunk);
}

TEST_F(StdioLineTest, OutputIsHeldUntilFlushAndLeavesInAFewWrites) {
  StdioLine line(door, door);
  std::string screen = "\x1b[2J\x1b[0m";
  for (int row = 1; row <= 23; ++row) {
    for (int part = 0; part < 7; ++part) {
      screen += "\x1b[1;3";
      screen += std::to_string((row + part) % 8);
      screen += ";40m";
      screen.append(11, static_cast<char>(0xB0 + part));
    }
    screen += "\n\r";
  }
  ASSERT_GT(screen.size(), 3000u);
  for (char c : screen) {
    ASSERT_TRUE(line.ReadyToSend());
    line.Send(static_cast<std::uint8_t>(c));
  }
  EXPECT_EQ(PeerRead(), "");
  EXPECT_EQ(line.Writes(), 0u);
  line.Flush();
  EXPECT_EQ(PeerRead(), screen);
  EXPECT_LE(line.Writes(), 2u);
  line.Flush();  // nothing left: no system call
  EXPECT_LE(line.Writes(), 2u);
}

TEST_F(StdioLineTest, APeerThatClosesDropsTheCarrierForGood) {
  StdioLine line(door, door);
  PeerWrite("bye");
  ::close(peer);
  peer = -1;
  EXPECT_EQ(ReceiveAll(line), "bye");  // the caller's last keys still arrive
  EXPECT_FALSE(line.Carrier());
  EXPECT_EQ(line.WaitFd(), -1);  // an ended input is not waited on
  // Sending to a gone caller is accepted and dropped, never blocking and never a signal.
  for (int i = 0; i < 100000; ++i) {
    ASSERT_TRUE(line.ReadyToSend());
    line.Send('x');
  }
  line.Flush();
  line.Shutdown();
  EXPECT_FALSE(line.Carrier());
}

TEST_F(StdioLineTest, HoldingRtsLowStillNoticesAHangUp) {
  StdioLine line(door, door);
  line.SetModemControl(true, false);
  ::close(peer);
  peer = -1;
  EXPECT_FALSE(line.Carrier());
}

TEST_F(StdioLineTest, APeerThatStopsReadingCannotHoldTheDoor) {
  StdioLine line(door, door);
  line.SetStallLimit(0.05);
  // Fill the OS buffers and the line's own until the transmitter reports busy.
  int sent = 0;
  while (line.ReadyToSend() && sent < 64 * 1024 * 1024) {
    line.Send('y');
    ++sent;
  }
  ASSERT_LT(sent, 64 * 1024 * 1024) << "the OS never pushed back";
  EXPECT_TRUE(line.Carrier());
  EXPECT_GE(line.Buffered(), StdioLine::kOutputBuffer);
  // Each busy answer waits only a moment; after the stall limit the caller counts as gone.
  int busy = 0;
  while (!line.ReadyToSend() && busy < 1000) ++busy;
  EXPECT_LT(busy, 1000);
  EXPECT_FALSE(line.Carrier());
  EXPECT_EQ(line.Buffered(), 0u);
  line.Shutdown();  // nothing left to wait for
}

TEST(StdioLinePipeTest, ABrokenPipeIsALostCarrierNotACrash) {
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  ::close(out[0]);  // the caller's side stops listening
  {
    StdioLine line(in[0], out[1]);
    EXPECT_TRUE(line.Carrier());
    line.Send('a');
    line.Flush();
    EXPECT_FALSE(line.Carrier());
    EXPECT_TRUE(line.ReadyToSend());
  }
  ::close(in[0]);
  ::close(in[1]);
  ::close(out[1]);
}

TEST(StdioLineSignalTest, HangUpSignalsDropTheCarrier) {
  for (int signal : {SIGHUP, SIGTERM}) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ResetHangupForTests();
    InstallHangupSignals();
    {
      StdioLine line(fds[0], fds[0]);
      EXPECT_TRUE(line.Carrier());
      ::raise(signal);
      EXPECT_TRUE(HangupSignalled()) << signal;
      EXPECT_FALSE(line.Carrier()) << signal;
      EXPECT_TRUE(line.ReadyToSend());
    }
    ResetHangupForTests();
    ::signal(SIGHUP, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::close(fds[0]);
    ::close(fds[1]);
  }
}

TEST(StdioLineTtyTest, ATerminalIsMadeRawAndGivenBackAsItWas) {
  int master, slave;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  int flags_before = ::fcntl(slave, F_GETFL);
  {
    StdioLine line(slave, slave);
    termios during{};
    ::tcgetattr(slave, &during);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    EXPECT_NE(::fcntl(slave, F_GETFL) & O_NONBLOCK, 0);

    // Raw: keys arrive one by one, with no line editing and no CR translation.
    ASSERT_EQ(::write(master, "a\r", 2), 2);
    std::string got;
    std::uint8_t byte;
    for (int i = 0; i < 1000 && got.size() < 2; ++i) {
      if (line.Receive(byte))
        got.push_back(static_cast<char>(byte));
      else
        ::usleep(1000);  // the terminal driver passes the bytes on in its own time
    }
    EXPECT_EQ(got, "a\r");
    line.Shutdown();
    termios after{};
    ::tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(::fcntl(slave, F_GETFL), flags_before);
  }
  ::close(master);
  ::close(slave);
}

}  // namespace
}  // namespace lines
