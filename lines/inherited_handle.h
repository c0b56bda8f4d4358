#pragma once
// A descriptor the board hands the door for the caller's connection (the handle of
// DOOR32.SYS): checked before anything is sent on it, so the door never talks to the
// wrong stream.

#include <string>

namespace lines {

enum class HandleKind {
  kSocket,        // a connected stream socket (the board's telnet connection)
  kSerialDevice,  // a terminal device (a serial port or a pty)
};

// Empty when fd is an open descriptor of that kind; otherwise why it is not, as a short
// phrase for the sysop ("is not an open descriptor", "is not a connected socket"...).
std::string CheckInheritedHandle(int fd, HandleKind kind);

// Whether two descriptors reach the same open file: the same socket, pipe or file, or the
// same terminal device (a board's pty handed over as several descriptors).
bool SameOpenFile(int a, int b);

// Whether fd is a stream socket: a caller's connection whose hang-up can be seen before the
// door opens a line on it.
bool IsStreamSocket(int fd);
// Looks at the stream socket fd without waiting: true once the peer has hung up (or the
// socket failed). Bytes waiting are read and dropped: nobody plays on this connection.
bool SocketHungUp(int fd);

}  // namespace lines
