#include "console/console.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "console/terminal_keyboard.h"
#include "console/terminal_renderer.h"

namespace platform {

bool SameTerminal(int fd, int tty_fd) {
  if (fd < 0 || tty_fd < 0 || !::isatty(fd)) return false;
  struct stat a = {};
  struct stat b = {};
  if (::fstat(fd, &a) == 0 && ::fstat(tty_fd, &b) == 0 && S_ISCHR(a.st_mode) &&
      a.st_rdev == b.st_rdev) {
    return true;
  }
  // A descriptor opened through /dev/tty shows /dev/tty's own device number, not that of the
  // terminal behind it; the controlling terminal is the one whose session is ours.
  pid_t session = ::tcgetsid(fd);
  return session != -1 && session == ::getsid(0) && ::tcgetsid(tty_fd) == session;
}

int OpenSysopTerminal(bool stdio_is_caller) {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (!::isatty(fd) || (stdio_is_caller && (SameTerminal(0, fd) || SameTerminal(1, fd)))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string LocalTerminalType() {
  const char* term = std::getenv("TERM");
  if (term != nullptr && *term != '\0') return term;
  for (const char* common : {"xterm-256color", "xterm", "vt100"}) {
    if (TerminalTypeKnown(common)) return common;
  }
  return "vt100";
}

Console::Console(bool stdio_is_caller) { Open(stdio_is_caller); }

void Console::Open(bool stdio_is_caller) {
  fd_ = OpenSysopTerminal(stdio_is_caller);
  const std::string term = LocalTerminalType();
  std::unique_ptr<TerminalRenderer> terminal =
      fd_ >= 0 ? TerminalRenderer::Open(fd_, term.c_str()) : nullptr;
  note_.clear();
  keyboard_.terminal = terminal.get();
  if (terminal == nullptr) {
    if (fd_ >= 0)
      note_ = "No local screen: the terminal type " + term +
              " is not known here (set TERM to one that is)";
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    terminal_renderer_ = std::make_unique<HeadlessRenderer>();
    terminal_keyboard_ = std::make_unique<NoKeyboard>();
  } else {
    terminal->SetTooSmallHint(kTooSmallHint);
    terminal_keyboard_ = std::make_unique<TerminalKeyboard>(fd_, terminal->Utf8());
    terminal_renderer_ = std::move(terminal);
  }
  renderer_.inner = terminal_renderer_.get();
  keyboard_.inner = terminal_keyboard_.get();
}

void Console::CallerIsElsewhere() {
  if (OnTerminal()) return;
  Open(false);
}

void Console::ForwardingKeyboard::Pump() {
  // Without a terminal the keys come from no keyboard at all, which never has one: the look
  // at every print of a headless door ends here.
  if (terminal == nullptr) return;
  for (std::string key = inner->ReadKey(); !key.empty(); key = inner->ReadKey()) {
    if (terminal != nullptr && terminal->TooSmall() &&
        (key == "q" || key == "Q" || key == "\x1b" || key == "\x03")) {
      ::raise(SIGINT);  // as Ctrl-C on a terminal that is not raw
      continue;
    }
    Push(key);
  }
}

Console::~Console() {
  if (terminal_renderer_) terminal_renderer_->Restore();
  terminal_renderer_.reset();
  terminal_keyboard_.reset();
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
