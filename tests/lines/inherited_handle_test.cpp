#include "lines/inherited_handle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace lines {
namespace {

// Descriptors of every kind a board might hand over (or get wrong), each asked for as a
// telnet socket and as a serial device: only the right kind passes, the rest say why.
TEST(InheritedHandle, OnlyTheRightKindOfDescriptorPasses) {
  std::vector<int> opened;
  auto keep = [&](int fd) {
    opened.push_back(fd);
    return fd;
  };
  int stream[2], datagram[2], pipe_fds[2], master = -1, slave = -1;
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, stream), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, datagram), 0);
  ASSERT_EQ(pipe(pipe_fds), 0);
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  for (int fd :
       {stream[0], stream[1], datagram[0], datagram[1], pipe_fds[0], pipe_fds[1], master, slave})
    keep(fd);
  // A stream socket without a peer gets past the stream test that stops the datagram one, so this
  // row reaches the connection test.
  const int unconnected = keep(socket(AF_INET, SOCK_STREAM, 0));
  const int null_device = keep(open("/dev/null", O_RDWR));
  // This comes after the other descriptors are made: a later open could be given the freed number
  // and make it valid again. It also stays off the closing list.
  const int closed = dup(stream[0]);
  close(closed);

  struct Case {
    const char* name;
    int fd;
    std::string as_socket;
    std::string as_device;
  };
  const Case cases[] = {
      {"connected stream socket", stream[1], "", "is not a serial device"},
      {"datagram socket", datagram[1], "is not a stream socket", "is not a serial device"},
      {"socket never connected", unconnected, "is not a connected socket",
       "is not a serial device"},
      {"pipe", pipe_fds[0], "is not a socket", "is not a serial device"},
      {"pty", slave, "is not a socket", ""},
      {"character device that is no terminal", null_device, "is not a socket",
       "is not a serial device"},
      {"closed number", closed, "is not an open descriptor", "is not an open descriptor"},
      {"negative number", -1, "is not an open descriptor", "is not an open descriptor"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckInheritedHandle(c.fd, HandleKind::kSocket), c.as_socket) << c.name;
    // The second question uses the same descriptor, so a first check that closed it would turn
    // this answer into "is not an open descriptor".
    EXPECT_EQ(CheckInheritedHandle(c.fd, HandleKind::kSerialDevice), c.as_device) << c.name;
  }
  for (int fd : opened) close(fd);
}

}  // namespace
}  // namespace lines
