#pragma once
// `fivedraw --watch` as a child process on a pty of its own, the test as the sysop at that
// terminal: every byte the watcher paints goes through a terminal emulator (libvterm).

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vterm_screen.h"

namespace e2e {

struct WatcherOptions {
  int rows = 26;  // one row more than the door's screen: room for the line under it
  int columns = 80;
  uid_t uid = 0;  // with as_user: the user the watcher runs as
  bool as_user = false;
  std::vector<std::string> args;  // more words after the folder (--door-user=...)
};

class WatcherProcess {
 public:
  WatcherProcess(const std::string& folder, const WatcherOptions& options = {});
  ~WatcherProcess();
  WatcherProcess(const WatcherProcess&) = delete;
  WatcherProcess& operator=(const WatcherProcess&) = delete;

  // Keys typed at the watcher's terminal (terminal bytes: "\x1b[18~" is F7).
  void Type(std::string_view bytes);
  // The same bytes written at once, without reading what the watcher paints after them.
  void Press(std::string_view bytes);
  // Reads what the watcher painted for up to seconds, until the condition holds.
  bool WaitUntil(const std::function<bool()>& done, double seconds);
  bool WaitFor(std::string_view utf8, double seconds = 15);
  void Pump(double seconds);
  // Waits for the watcher to end; its exit code, or -1 when it is still running.
  int WaitExit(double seconds);
  void Kill();
  pid_t pid() const { return pid_; }

  VtermScreen screen;
  std::string bytes;  // every byte the watcher wrote

 private:
  void ReadOnce(int timeout_ms);

  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
};

}  // namespace e2e
