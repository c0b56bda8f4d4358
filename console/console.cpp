#include "console/console.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "console/terminal_keyboard.h"
#include "console/terminal_renderer.h"

namespace console {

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

namespace {

// The path in folder of the character device dev, or empty.
std::string DeviceIn(const std::string& folder, dev_t dev) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return {};
  std::string found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string path = folder + "/" + entry->d_name;
    struct stat st = {};
    if (::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == dev) {
      found = path;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// The device file of the terminal behind tty_fd (which may be /dev/tty itself), or empty.
std::string TerminalDevicePath(int tty_fd) {
  struct stat st = {};
  if (::fstat(tty_fd, &st) != 0 || !S_ISCHR(st.st_mode)) return {};
  dev_t dev = st.st_rdev;
#ifdef TIOCGDEV
  unsigned int real = 0;  // /dev/tty stands for the controlling terminal: ask which it is
  if (::ioctl(tty_fd, TIOCGDEV, &real) == 0) dev = static_cast<dev_t>(real);
#endif
  for (const char* folder : {"/dev/pts", "/dev"}) {
    std::string path = DeviceIn(folder, dev);
    if (!path.empty() && path != "/dev/tty") return path;
  }
  return {};
}

}  // namespace

int ClaimTerminal(int tty_fd) {
  const std::string path = TerminalDevicePath(tty_fd);
  int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  int locked = 0;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0 && errno == EWOULDBLOCK) {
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
  if (fd_ >= 0) {
    keys_fd_ = ClaimTerminal(fd_);
    if (keys_fd_ < 0) {  // another door's screen: this one stays off the terminal
      ::close(fd_);
      fd_ = -1;
    }
  }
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
    if (keys_fd_ >= 0) ::close(keys_fd_);
    fd_ = keys_fd_ = -1;
    terminal_renderer_ = std::make_unique<pc::HeadlessRenderer>();
    terminal_keyboard_ = std::make_unique<pc::NoKeyboard>();
  } else {
    terminal->SetTooSmallHint(kTooSmallHint);
    terminal_keyboard_ = std::make_unique<TerminalKeyboard>(keys_fd_, terminal->Utf8());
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
    // Ctrl-C ends the program as on a terminal that is not raw; while the screen does not
    // fit, q and Esc do too.
    if (key == "\x03" || (terminal->TooSmall() && (key == "q" || key == "Q" || key == "\x1b"))) {
      ::raise(SIGINT);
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
  if (keys_fd_ >= 0) ::close(keys_fd_);
}

}  // namespace console
