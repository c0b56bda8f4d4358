#include "lines/filter_line.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "lines/charset_line.h"
#include "lines/loopback_line.h"
#include "lines/stdio_line.h"
#include "lines/telnet_line.h"
#include "pc/port_bus.h"

namespace {

// A filter that changes nothing must be invisible: bytes, modem lines and the wait
// descriptor all come from the line below.
TEST(FilterLine, PassesEverythingThroughByDefault) {
  auto loop = std::make_unique<lines::LoopbackLine>();
  lines::LoopbackLine& below = *loop;
  lines::FilterLine filter(std::move(loop));

  below.Feed("ab");
  std::uint8_t byte = 0;
  ASSERT_TRUE(filter.Receive(byte));
  EXPECT_EQ(byte, 'a');
  ASSERT_TRUE(filter.Receive(byte));
  EXPECT_EQ(byte, 'b');
  EXPECT_FALSE(filter.Receive(byte));

  filter.Send('x');
  filter.Flush();
  EXPECT_EQ(below.Sent(), "x");

  below.SetCarrier(false);
  EXPECT_FALSE(filter.Carrier());
  EXPECT_EQ(filter.WaitFd(), below.WaitFd());
}

// A filter answers the UART's fast-path questions from the line below only while it holds
// no input of its own: bytes the telnet filter took from the line in one chunk all reach
// the program at once, although the STDIO line below then skips its next polls of the OS.
TEST(FilterLine, HeldInputIsNeverSkippedByTheUart) {
  struct Case {
    const char* name;
    bool charset_on_top;  // a UTF-8 caller: the charset filter over the telnet filter
  };
  for (const Case& c : {Case{"telnet", false}, Case{"charset over telnet", true}}) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::unique_ptr<lines::Line> line =
        std::make_unique<lines::TelnetLine>(std::make_unique<lines::StdioLine>(fds[0], fds[0]));
    if (c.charset_on_top)
      line = std::make_unique<lines::CharsetLine>(std::move(line), lines::Charset::kUtf8);
    pc::PortBus bus;
    bus.AttachLine(1, std::move(line));
    std::string received;
    bus.SetVector(12, [&] {
      received += static_cast<char>(bus.In(0x3F8));
      bus.Out(0x20, 0x20);
    });
    bus.Out(0x3FC, 0x0B);  // DTR, RTS, OUT2
    bus.Out(0x3F9, 0x01);  // receive interrupt
    bus.Out(0x21, bus.PicMask() & ~0x10);

    const std::string keys = "abcdef";
    ASSERT_EQ(::write(fds[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    bus.FlushLines();  // as at a platform wait: the next receive poll goes to the OS
    for (std::size_t i = 0; i < keys.size(); ++i) bus.In(0x3FD);
    EXPECT_EQ(received, keys);
    ::close(fds[1]);
  }
}

}  // namespace
