/*
 * Runs the watcher in a forked child on a pseudo-terminal and plays the person at its keyboard
 * through the master end. Output is read only while a pump or wait call runs; each chunk goes to
 * both the raw byte log and the emulated screen, which the text waits search. Exit status is
 * reaped once and kept, so later calls reuse it.
 */
#include "watcher_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace e2e {
namespace {

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

WatcherProcess::WatcherProcess(const std::string& folder, const WatcherOptions& options)
    : screen(VtermScreen::Input::kUtf8, options.rows, options.columns) {
  int slave = -1;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // A new session comes first: only a session leader can take the pty as its controlling
    // terminal.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
    for (int fd = 3; fd < 256; ++fd) close(fd);
    if (options.as_user) {
      // Groups and gid change before the uid, because giving up root first would take away the
      // right to change them.
      if (setgroups(0, nullptr) != 0 || setgid(options.uid) != 0 || setuid(options.uid) != 0)
        _exit(121);
    }
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    std::string binary = FIVEDRAW_BINARY;
    std::string watch = "--watch";
    std::string where = folder;
    std::vector<std::string> words = options.args;
    std::vector<char*> argv = {binary.data(), watch.data(), where.data()};
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // With the parent's slave end open, reads on the master would not report the hang-up once the
  // child is gone.
  close(slave);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

WatcherProcess::~WatcherProcess() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (master_ >= 0) close(master_);
}

void WatcherProcess::Type(std::string_view keys) {
  Press(keys);
  Pump(0.05);
}

void WatcherProcess::Press(std::string_view keys) {
  ssize_t ignored = ::write(master_, keys.data(), keys.size());
  (void)ignored;
}

void WatcherProcess::ReadOnce(int timeout_ms) {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return;
  char buffer[65536];
  ssize_t got = ::read(master_, buffer, sizeof buffer);
  if (got <= 0) return;
  bytes.append(buffer, static_cast<std::size_t>(got));
  screen.Feed(std::string_view(buffer, static_cast<std::size_t>(got)));
}

void WatcherProcess::Pump(double seconds) {
  double end = Seconds() + seconds;
  // Reads at least once, even for zero seconds.
  do {
    ReadOnce(10);
  } while (Seconds() < end);
}

bool WatcherProcess::WaitUntil(const std::function<bool()>& done, double seconds) {
  double end = Seconds() + seconds;
  // The condition is tested before the clock, so output from the last read still counts.
  while (!done()) {
    if (Seconds() > end) return false;
    ReadOnce(20);
  }
  return true;
}

bool WatcherProcess::WaitFor(std::string_view utf8, double seconds) {
  return WaitUntil([&] { return screen.Contains(utf8); }, seconds);
}

int WatcherProcess::WaitExit(double seconds) {
  double end = Seconds() + seconds;
  while (!exited_) {
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
      exited_ = true;
      break;
    }
    if (Seconds() > end) return -1;
    // Keeps draining output, as a full pty buffer could block the watcher before it exits.
    ReadOnce(10);
  }
  Pump(0.05);
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  // Death by signal follows the shell convention: SIGKILL (9) gives 137.
  return 128 + WTERMSIG(status_);
}

void WatcherProcess::Kill() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    exited_ = true;
  }
}

}  // namespace e2e
