#include "test_ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>

namespace e2e {

namespace {

// Binds a socket of 127.0.0.1 to port (0: the kernel picks) and gives back the port it
// got, closing it again; -1 when the port is taken.
int BoundPort(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<unsigned short>(port));
  socklen_t length = sizeof address;
  int got = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    got = ntohs(address.sin_port);
  ::close(fd);
  return got;
}

}  // namespace

int TestPort() {
  static std::set<int> given;
  if (const char* range = std::getenv("FIVEDRAW_TEST_PORTS"); range != nullptr && *range) {
    int low = 0, high = 0;
    if (std::sscanf(range, "%d-%d", &low, &high) != 2 || low < 1 || high > 65535 || low > high)
      return -1;
    for (int port = low; port <= high; ++port)
      if (!given.count(port) && BoundPort(port) == port) {
        given.insert(port);
        return port;
      }
    return -1;
  }
  for (int tries = 0; tries < 100; ++tries) {
    const int port = BoundPort(0);
    if (port > 0 && given.insert(port).second) return port;
  }
  return -1;
}

}  // namespace e2e
