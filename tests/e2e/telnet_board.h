#pragma once
// A small board for the tests: it listens on a loopback port, runs Debian's telnet client on
// a pty as the caller, and accepts the client's connection, whose socket the door then
// inherits as a board hands it over (DOOR32.SYS comm type 2).

#include <sys/types.h>

#include <string>

namespace e2e {

class TelnetBoard {
 public:
  // Listens, starts the telnet client and accepts its connection; throws when it cannot.
  // The client records its option negotiations in trace_file; its terminal has rows and
  // columns.
  explicit TelnetBoard(const std::string& trace_file, int rows = 25, int columns = 80);
  // Ends the telnet client if it is still running.
  ~TelnetBoard();
  TelnetBoard(const TelnetBoard&) = delete;
  TelnetBoard& operator=(const TelnetBoard&) = delete;

  // The accepted socket (inheritable) and the client's pty master (what the caller sees and
  // types); each handed over once, to a DoorProcess that then owns it.
  int TakeSocket();
  int TakeTerminal();
  // Writes a DOOR32.SYS for a telnet call on the accepted socket; returns its path.
  std::string WriteDoor32(const std::string& folder, const std::string& real_name,
                          const std::string& alias, int minutes) const;

 private:
  int socket_ = -1;
  int socket_number_ = -1;
  int terminal_ = -1;
  pid_t client_ = -1;
};

}  // namespace e2e
