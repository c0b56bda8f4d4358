#pragma once
// A board that keeps one terminal (a pty the test made) as its controlling terminal and starts
// doors under it without a session of their own, as a board that never calls setsid does:
// every door's /dev/tty is that terminal. The test reads the terminal as the screen the board
// runs on and types there.

#include <sys/types.h>
#include <termios.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "door_process.h"
#include "vterm_screen.h"

namespace e2e {

// It outlives the doors it starts.
class SharedTerminal : public DoorParent {
 public:
  SharedTerminal();
  // Ends every door the board started, then the board.
  virtual ~SharedTerminal();
  SharedTerminal(const SharedTerminal&) = delete;
  SharedTerminal& operator=(const SharedTerminal&) = delete;

  // Starts the doors, in this order, as children of the board (once).
  void Start(const std::vector<DoorProcess*>& doors);
  // Bytes typed on the terminal.
  void Type(std::string_view bytes);
  // Takes in what was painted on the terminal and the board's news of doors that ended.
  void Drain() override;
  // True, with its wait status, once the door pid has ended.
  bool Ended(pid_t pid, int& status) override;
  // The terminal's modes as they stand.
  termios Modes() const;

  VtermScreen screen{VtermScreen::Input::kUtf8};
  std::string bytes;  // every byte painted on the terminal

 private:
  int master_ = -1;
  int slave_ = -1;  // the test's own look at the terminal (never its controlling one)
  int news_ = -1;   // the board's reports: pid and wait status of each door that ended
  pid_t board_ = -1;
  std::vector<pid_t> doors_;
  std::map<pid_t, int> ended_;
  std::string partial_news_;
};

}  // namespace e2e
