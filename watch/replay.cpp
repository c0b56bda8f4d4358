#include "watch/replay.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>

#include "doorkit/asciicast.h"

namespace watch {

namespace {

constexpr std::string_view kLeave = "\x1b[0m\x1b[?25h\r\n";

// The terminal in raw mode for as long as this lives, when fd is one.
class RawKeys {
 public:
  explicit RawKeys(int fd) : fd_(fd) {
    termios tty{};
    if (::isatty(fd) == 0 || ::tcgetattr(fd, &tty) != 0) return;
    saved_ = tty;
    ::cfmakeraw(&tty);
    if (::tcsetattr(fd, TCSANOW, &tty) != 0) saved_.reset();
  }
  ~RawKeys() {
    if (saved_) ::tcsetattr(fd_, TCSANOW, &*saved_);
  }
  RawKeys(const RawKeys&) = delete;
  RawKeys& operator=(const RawKeys&) = delete;

 private:
  int fd_;
  std::optional<termios> saved_;
};

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The player's clock: seconds of the record played so far, standing still while paused.
class PlayClock {
 public:
  double Now() const {
    if (paused_) return played_;
    return played_ + std::chrono::duration<double>(Steady::now() - since_).count();
  }
  bool Paused() const { return paused_; }
  void Toggle() {
    if (paused_) {
      since_ = Steady::now();
    } else {
      played_ = Now();
    }
    paused_ = !paused_;
  }

 private:
  using Steady = std::chrono::steady_clock;
  double played_ = 0;
  Steady::time_point since_ = Steady::now();
  bool paused_ = false;
};

enum class KeyAction { kNone, kPause, kLeave };

// Waits until the record's time `at` has come or a key arrives; what the key asks.
KeyAction WaitFor(double at, int in_fd, bool& keys_open, PlayClock& clock) {
  for (;;) {
    const double left = at - clock.Now();
    if (!clock.Paused() && left <= 0) return KeyAction::kNone;
    if (!keys_open && clock.Paused()) return KeyAction::kLeave;  // nothing could go on
    int timeout = -1;
    if (!clock.Paused()) timeout = static_cast<int>(std::ceil(std::min(left, 3600.0) * 1000));
    pollfd fd{keys_open ? in_fd : -1, POLLIN, 0};
    const int ready = ::poll(&fd, 1, timeout);
    if (ready <= 0 || fd.revents == 0) continue;
    char key = 0;
    const ssize_t n = ::read(in_fd, &key, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      keys_open = false;  // end of input: the record plays on to its end
      continue;
    }
    if (key == ' ') return KeyAction::kPause;
    if (key == 'q' || key == 'Q' || key == 3) return KeyAction::kLeave;
  }
}

}  // namespace

int RunReplay(const std::string& path, int in_fd, int out_fd, std::FILE* err) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(err, "fivedraw: cannot read %s (%s)\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  std::string line;
  doorkit::AsciicastLine header;
  while (std::getline(file, line) && line.find_first_not_of(" \t\r") == std::string::npos) {
  }
  header = doorkit::ReadAsciicastLine(line);
  if (header.kind != doorkit::AsciicastLine::Kind::kHeader || header.version != 2) {
    std::fprintf(err, "fivedraw: %s is not a call record (an asciicast version 2 file)\n",
                 path.c_str());
    return 1;
  }
  int skipped = 0;
  {
    RawKeys raw(in_fd);
    PlayClock clock;
    bool keys_open = true;
    bool leave = false;
    while (!leave && std::getline(file, line)) {
      const doorkit::AsciicastLine event = doorkit::ReadAsciicastLine(line);
      if (event.kind != doorkit::AsciicastLine::Kind::kEvent) {
        // A record cut by a kill may end in half a line.
        if (line.find_first_not_of(" \t\r") != std::string::npos) ++skipped;
        continue;
      }
      if (event.code != "o") continue;  // the caller's keys are not shown
      for (;;) {
        const KeyAction action = WaitFor(event.seconds, in_fd, keys_open, clock);
        if (action == KeyAction::kNone) break;
        if (action == KeyAction::kLeave) {
          leave = true;
          break;
        }
        clock.Toggle();
      }
      if (!leave) WriteAll(out_fd, event.data);
    }
    WriteAll(out_fd, kLeave);
  }
  if (skipped > 0)
    std::fprintf(err, "fivedraw: %d line%s of %s %s no event and %s skipped\n", skipped,
                 skipped == 1 ? "" : "s", path.c_str(), skipped == 1 ? "was" : "were",
                 skipped == 1 ? "was" : "were");
  return 0;
}

}  // namespace watch
