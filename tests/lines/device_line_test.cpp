#include "lines/device_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "host/door_error.h"
#include "lines/stdio_line.h"
#include "support/temp_dir.h"

namespace lines {
namespace {

// A pty pair: the door's line opens the slave by its path; the test is the far end.
class DeviceLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    path_ = ttyname(slave_);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    close(slave_);
  }

  // What the far end receives within a second, up to want bytes.
  std::string ReadFar(std::size_t want) {
    std::string got;
    while (got.size() < want) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 1000) != 1) break;
      char buffer[512];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  bool FarHasInput() {
    pollfd p{master_, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }
  void WriteFar(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    pollfd p{slave_, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
  }
  static std::string ReceiveAll(DeviceLine& line) {
    std::string got;
    std::uint8_t byte = 0;
    while (line.Receive(byte)) got.push_back(static_cast<char>(byte));
    return got;
  }
  termios Settings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

TEST_F(DeviceLineTest, CarriesBytesBothWaysAndBuffersOutputUntilFlushed) {
  DeviceLine line(path_);
  EXPECT_FALSE(line.HasModemLines());
  termios raw = Settings();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_NE(raw.c_cflag & CLOCAL, 0u);

  const std::string screen(3000, 'x');
  for (char c : screen) {
    ASSERT_TRUE(line.ReadyToSend());
    line.Send(static_cast<std::uint8_t>(c));
  }
  EXPECT_FALSE(FarHasInput());
  line.Flush();
  EXPECT_EQ(ReadFar(screen.size()), screen);
  EXPECT_LE(line.Writes(), 3u);

  const std::string bytes("abc\0\xffz", 6);  // every byte value passes untouched
  WriteFar(bytes);
  EXPECT_GE(line.WaitFd(), 0);
  EXPECT_EQ(ReceiveAll(line), bytes);
}

TEST_F(DeviceLineTest, RtsLowLeavesBytesWithTheOs) {
  DeviceLine line(path_);
  line.SetModemControl(true, false);
  WriteFar("held");
  EXPECT_EQ(line.WaitFd(), -1);
  EXPECT_EQ(ReceiveAll(line), "");
  line.SetModemControl(true, true);
  EXPECT_GE(line.WaitFd(), 0);
  EXPECT_EQ(ReceiveAll(line), "held");
}

struct LineCase {
  std::uint16_t divisor;
  std::uint8_t lcr;
  speed_t speed;
  tcflag_t size;
  tcflag_t parity;  // PARENB, PARODD and CMSPAR as set
  bool two_stop;
};

TEST(LineSettings, DivisorAndLineControlInTermiosForm) {
  const LineCase cases[] = {
      {12, 0x1A, B9600, CS7, PARENB, false},                    // 7 bits, even parity
      {1, 0x03, B115200, CS8, 0, false},                        // 8 bits, no parity
      {3, 0x0F, B38400, CS8, PARENB | PARODD, true},            // 8 bits, odd parity, 2 stop bits
      {96, 0x2B, B1200, CS8, PARENB | PARODD | CMSPAR, false},  // mark parity
      {48, 0x3A, B2400, CS7, PARENB | CMSPAR, false},           // space parity
      {384, 0xC0, B300, CS5, 0, false},                         // DLAB and break are no settings
      {6, 0x01, B19200, CS6, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.divisor);
    termios t{};
    cfmakeraw(&t);
    t.c_cflag |= PARENB | PARODD | CSTOPB | CMSPAR;  // old settings do not linger
    ApplyLineSettings(t, c.divisor, c.lcr);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop);
  }
}

// A Linux pty keeps the speed and stop bits it is given but always reads 8 bits without
// parity, so only those reach the device here.
TEST_F(DeviceLineTest, LineSettingsReachTheDevice) {
  DeviceLine line(path_);
  line.SetLineControl(12, 0x1A);
  termios t = Settings();
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
  line.SetLineControl(3, 0x07);
  t = Settings();
  EXPECT_EQ(cfgetospeed(&t), B38400);
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
}

TEST(BaudForDivisor, NearestStandardRate) {
  const std::pair<std::uint16_t, long> cases[] = {
      {1, 115200}, {2, 57600}, {3, 38400}, {5, 19200},  {6, 19200}, {12, 9600},
      {48, 2400},  {96, 1200}, {384, 300}, {1047, 300}, {0, 300},   {65535, 300},
  };
  for (const auto& [divisor, baud] : cases) EXPECT_EQ(BaudForDivisor(divisor), baud) << divisor;
}

TEST_F(DeviceLineTest, CarrierDropsWhenTheFarEndHangsUp) {
  DeviceLine line(path_);
  EXPECT_TRUE(line.Carrier());
  EXPECT_TRUE(line.ClearToSend());
  close(master_);
  master_ = -1;
  line.Flush();  // a platform wait: the modem status is read from the device again
  EXPECT_FALSE(line.Carrier());
  EXPECT_EQ(line.WaitFd(), -1);
  // Sending to a lost line neither blocks nor fails.
  EXPECT_TRUE(line.ReadyToSend());
  line.Send('x');
  line.Flush();
  std::uint8_t byte = 0;
  EXPECT_FALSE(line.Receive(byte));
}

TEST_F(DeviceLineTest, HangupSignalDropsCarrier) {
  DeviceLine line(path_);
  InstallHangupSignals();
  std::raise(SIGHUP);
  EXPECT_FALSE(line.Carrier());
  ResetHangupForTests();
  EXPECT_TRUE(line.Carrier());
}

TEST_F(DeviceLineTest, ShutdownSendsWhatIsLeftAndGivesTheSettingsBack) {
  termios before = Settings();
  {
    DeviceLine line(path_);
    line.SetLineControl(12, 0x1A);
    for (char c : std::string("bye")) line.Send(static_cast<std::uint8_t>(c));
    line.Shutdown();
    line.Shutdown();  // once is enough; again does nothing
    EXPECT_FALSE(line.Carrier());
  }
  EXPECT_EQ(ReadFar(3), "bye");
  termios after = Settings();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}

// A device the board opened and handed over: worked on its descriptor, then given back as
// it was found (settings and file flags) and still open for the board.
TEST_F(DeviceLineTest, AnInheritedDeviceIsGivenBackOpenAndAsItWasFound) {
  termios before = Settings();
  const int flags_before = fcntl(slave_, F_GETFL);
  ASSERT_EQ(flags_before & O_NONBLOCK, 0);
  {
    DeviceLine line(DeviceLine::Inherited{slave_});
    EXPECT_EQ(Settings().c_lflag & ICANON, 0u);  // raw while the door has it
    WriteFar("in");
    EXPECT_EQ(ReceiveAll(line), "in");  // never blocks: nothing more is waiting
    line.SetLineControl(12, 0x03);
    line.SetModemControl(false, false);  // the door lets go of DTR: the board's stays
    for (char c : std::string("out")) line.Send(static_cast<std::uint8_t>(c));
    line.Shutdown();
  }
  EXPECT_EQ(ReadFar(3), "out");
  ASSERT_NE(fcntl(slave_, F_GETFD), -1) << "the board's descriptor was closed";
  EXPECT_EQ(fcntl(slave_, F_GETFL), flags_before);
  termios after = Settings();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  WriteFar("still\n");  // the board goes on using it
}

TEST(DeviceLineOpen, AnInheritedDescriptorThatIsNoTerminalIsRefused) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const int flags_before = fcntl(pipe_fds[0], F_GETFL);
  try {
    DeviceLine line(DeviceLine::Inherited{pipe_fds[0]});
    ADD_FAILURE() << "a pipe was taken for a serial device";
  } catch (const host::DoorError& error) {
    EXPECT_EQ(error.number(), host::kDeviceUnavailable);
  }
  EXPECT_EQ(fcntl(pipe_fds[0], F_GETFL), flags_before);
  EXPECT_NE(fcntl(pipe_fds[0], F_GETFD), -1);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST(DeviceLineOpen, FailuresCarryTheClassicErrorNumbers) {
  testing_support::TempDir dir;
  dir.Write("notatty", "plain file");
  const std::pair<std::string, int> cases[] = {
      {"/dev/no-such-fivedraw-line", host::kFileNotFound},
      {dir.path() + "/notatty", host::kDeviceUnavailable},
  };
  for (const auto& [path, number] : cases) {
    try {
      DeviceLine line(path);
      ADD_FAILURE() << path << " opened";
    } catch (const host::DoorError& error) {
      EXPECT_EQ(error.number(), number) << path;
    }
  }
}

}  // namespace
}  // namespace lines
