#include "lines/inherited_handle.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace lines {

bool SameOpenFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  if (a < 0 || b < 0 || ::fstat(a, &first) != 0 || ::fstat(b, &second) != 0) return false;
  // Terminals compare by the device number they stand for, because two nodes with different inodes
  // can name one device; a character device never matches a pipe, socket or file.
  if (S_ISCHR(first.st_mode) || S_ISCHR(second.st_mode))
    return S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool IsStreamSocket(int fd) {
  int type = 0;
  socklen_t size = sizeof type;
  return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM;
}

bool SocketHungUp(int fd) {
  for (int reads = 0; reads < 16; ++reads) {
    pollfd look{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&look, 1, 0) <= 0) return false;
    if ((look.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) != 0) return true;
    char dropped[4096];
    ssize_t n = ::recv(fd, dropped, sizeof dropped, MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
  }
  return false;
}

std::string CheckInheritedHandle(int fd, HandleKind kind) {
  if (fd < 0 || ::fcntl(fd, F_GETFD) == -1) return "is not an open descriptor";
  struct stat info {};
  if (::fstat(fd, &info) != 0) return "is not an open descriptor";
  if (kind == HandleKind::kSocket) {
    if (!S_ISSOCK(info.st_mode)) return "is not a socket";
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
      return "is not a stream socket";
    sockaddr_storage peer{};
    socklen_t peer_length = sizeof peer;
    // A listening or unconnected stream socket passes the type test but has no peer, so this call
    // fails.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0)
      return "is not a connected socket";
    return {};
  }
  termios settings{};
  // /dev/null is a character device too; only tcgetattr rules it out.
  if (!S_ISCHR(info.st_mode) || ::tcgetattr(fd, &settings) != 0) return "is not a serial device";
  return {};
}

}  // namespace lines
