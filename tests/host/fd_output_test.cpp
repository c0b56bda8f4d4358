#include "host/fd_output.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace host {
namespace {

// The writes FdOutput makes of text, each as a message of a packet socket the test reads.
std::vector<std::string> Writes(const std::string& text) {
  int pair[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
  int size = 1 << 20;
  ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  ::setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  FdOutput output;
  for (char c : text) output.Append(static_cast<std::uint8_t>(c));
  std::vector<std::string> writes;
  char buffer[65536];
  while (!output.Empty()) {
    EXPECT_NE(output.Write(pair[0], 100), FdOutput::Result::kBroken);
    for (;;) {
      ssize_t n = ::recv(pair[1], buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      writes.emplace_back(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(pair[0]);
  ::close(pair[1]);
  return writes;
}

// True when text holds only whole UTF-8 characters.
bool WholeUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// Long output of characters of every UTF-8 length, with the cuts falling at every place in
// a character: each write is at most kMostPerWrite bytes and holds whole characters, and
// together they are the text.
TEST(FdOutput, WritesAreBoundedAndEndOnWholeCharacters) {
  const std::string kinds[] = {"a", "\xC3\xA9", "\xE2\x94\x80", "\xF0\x9F\x82\xA1"};
  for (int shift = 0; shift < 4; ++shift) {
    SCOPED_TRACE(shift);
    std::string text(static_cast<std::size_t>(shift), 'x');
    for (int i = 0; i < 9000; ++i) text += kinds[(i * 7 + i / 5) % 4];
    const std::vector<std::string> writes = Writes(text);
    std::string joined;
    for (const std::string& write : writes) {
      EXPECT_LE(write.size(), FdOutput::kMostPerWrite);
      EXPECT_TRUE(WholeUtf8(write));
      joined += write;
    }
    EXPECT_EQ(joined, text);
    EXPECT_GT(writes.size(), text.size() / FdOutput::kMostPerWrite);
  }
}

}  // namespace
}  // namespace host
