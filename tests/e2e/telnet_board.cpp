#include "telnet_board.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "door_process.h"

namespace e2e {

TelnetBoard::TelnetBoard(const std::string& trace_file, int rows, int columns) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // any free port
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener);
    throw std::runtime_error("listen");
  }
  const std::string port = std::to_string(ntohs(address.sin_port));

  winsize window{};
  window.ws_row = static_cast<unsigned short>(rows);
  window.ws_col = static_cast<unsigned short>(columns);
  client_ = ::forkpty(&terminal_, nullptr, nullptr, &window);
  if (client_ < 0) {
    ::close(listener);
    throw std::runtime_error("forkpty");
  }
  if (client_ == 0) {
    ::setenv("TERM", "ansi", 1);
    // The client's start-up file, in a home of its own, makes it show every option
    // negotiation; -n records them in the trace file for the test to read.
    const std::string home = trace_file + ".home";
    ::mkdir(home.c_str(), 0700);
    WriteFile(home + "/.telnetrc", "127.0.0.1 toggle options\n");
    ::setenv("HOME", home.c_str(), 1);
    // -8: an 8-bit path both ways, as a BBS caller sets the client up.
    ::execl(TELNET_PROGRAM, "telnet", "-8", "-n", trace_file.c_str(), "127.0.0.1", port.c_str(),
            nullptr);
    ::_exit(127);
  }
  pollfd wait{listener, POLLIN, 0};
  if (::poll(&wait, 1, 20000) == 1) socket_ = ::accept(listener, nullptr, nullptr);
  ::close(listener);
  if (socket_ < 0) throw std::runtime_error("the telnet client did not connect");
  socket_number_ = socket_;
}

TelnetBoard::~TelnetBoard() {
  if (client_ > 0) {
    ::kill(client_, SIGKILL);
    ::waitpid(client_, nullptr, 0);
  }
  if (socket_ >= 0) ::close(socket_);
  if (terminal_ >= 0) ::close(terminal_);
}

// Clearing the member passes ownership on: the destructor skips a negative descriptor, and a
// second call returns -1.
int TelnetBoard::TakeSocket() {
  const int fd = socket_;
  socket_ = -1;
  return fd;
}

int TelnetBoard::TakeTerminal() {
  const int fd = terminal_;
  terminal_ = -1;
  return fd;
}

// Uses socket_number_ because socket_ is -1 once taken. With descriptor 7 the second line reads 7,
// so the reading process must hold the connection under that same number.
std::string TelnetBoard::WriteDoor32(const std::string& folder, const std::string& real_name,
                                     const std::string& alias, int minutes) const {
  const std::string lines[] = {"2",
                               std::to_string(socket_number_),
                               "38400",
                               "Test Board 1.0",
                               "1",
                               real_name,
                               alias,
                               "100",
                               std::to_string(minutes),
                               "1",
                               "1"};
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  const std::string path = folder + "/door32.sys";
  WriteFile(path, text);
  return path;
}

}  // namespace e2e
