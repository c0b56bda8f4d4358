#include "console/terminal_renderer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "pc/text_screen.h"

namespace console {
namespace {

// The renderer on a pty slave; the test reads what the terminal would be sent.
class TerminalRendererTest : public ::testing::Test {
 protected:
  void OpenPty(unsigned short columns, unsigned short rows) {
    // winsize takes rows first, the reverse of this helper's parameters. A failed ASSERT here
    // leaves only the helper, not the test that called it.
    winsize size{rows, columns, 0, 0};
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
  }
  void TearDown() override {
    // The descriptors start at -1, so this also works when openpty failed.
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  void Resize(unsigned short columns, unsigned short rows) {
    winsize size{rows, columns, 0, 0};
    // Setting the size on the master changes what the slave reports.
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
  }
  // Everything sent so far: reads until the terminal has been quiet for a moment.
  std::string Sent() {
    std::string got;
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      // Silence for 50 ms counts as the end, so an empty result means that nothing was sent within
      // that time.
      if (poll(&p, 1, 50) != 1) break;
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  int master_ = -1;
  int slave_ = -1;
  pc::TextScreen screen_;
};

const std::string kBoxLine = "\xE2\x94\x80";  // ─, CP437 196
const std::string kBlock = "\xE2\x96\x88";    // █, CP437 219

TEST_F(TerminalRendererTest, PaintsCp437AsUnicodeAndThenOnlyWhatChanged) {
  OpenPty(80, 25);
  termios before{};
  tcgetattr(slave_, &before);
  auto renderer = TerminalRenderer::Open(slave_, "xterm-256color");
  ASSERT_NE(renderer, nullptr);
  ASSERT_TRUE(renderer->Utf8());
  screen_.PutCell(1, 1, pc::Cell{196, 0x0F});
  screen_.PutCell(25, 80, pc::Cell{'Z', 0x1E});  // the status rows are on the terminal too
  screen_.MoveCursor(1, 10);
  screen_.Write("Hello");
  renderer->Present(screen_);
  const std::string first = Sent();
  EXPECT_NE(first.find(kBoxLine), std::string::npos);
  EXPECT_NE(first.find("Hello"), std::string::npos);
  EXPECT_NE(first.find('Z'), std::string::npos);

  screen_.PutCell(5, 5, pc::Cell{219, 0x8C});  // blinking light red
  renderer->Present(screen_);
  const std::string second = Sent();
  EXPECT_NE(second.find(kBlock), std::string::npos);
  EXPECT_EQ(second.find("Hello"), std::string::npos);
  EXPECT_LT(second.size(), 64u);

  renderer->Present(screen_);
  EXPECT_EQ(Sent(), "");

  renderer->Restore();
  EXPECT_NE(Sent().find("\x1b[?1049l"), std::string::npos);  // the shell's screen is back
  termios after{};
  tcgetattr(slave_, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);  // line editing and echo are back too
  renderer->Restore();
  renderer->Present(screen_);
  EXPECT_EQ(Sent(), "");
}

TEST_F(TerminalRendererTest, SmallTerminalIsToldSoUntilItGrows) {
  OpenPty(40, 10);
  auto renderer = TerminalRenderer::Open(slave_, "xterm-256color");
  ASSERT_NE(renderer, nullptr);
  screen_.PutCell(3, 3, pc::Cell{196, 0x07});
  renderer->Present(screen_);
  std::string shown = Sent();
  EXPECT_TRUE(renderer->TooSmall());
  EXPECT_NE(shown.find("40x10;"), std::string::npos);
  EXPECT_NE(shown.find("80x25"), std::string::npos);
  EXPECT_EQ(shown.find(kBoxLine), std::string::npos);

  Resize(100, 30);
  renderer->Present(screen_);
  EXPECT_FALSE(renderer->TooSmall());
  EXPECT_NE(Sent().find(kBoxLine), std::string::npos);
}

TEST(TerminalRendererOpen, UnknownTerminalTypeGivesNoRenderer) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // The descriptor is a working terminal here, which leaves the type name as the reason for the
  // null result; the next call tests a bad descriptor.
  EXPECT_EQ(TerminalRenderer::Open(slave, "no-such-terminal-type"), nullptr);
  EXPECT_EQ(TerminalRenderer::Open(-1, "xterm"), nullptr);
  close(master);
  close(slave);
}

}  // namespace
}  // namespace console
