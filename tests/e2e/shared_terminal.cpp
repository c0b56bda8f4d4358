#include "shared_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace e2e {
namespace {

// Writes all of bytes, or gives up when the descriptor is gone.
void WriteAll(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Reads exactly size bytes; false when the descriptor ended first.
bool ReadAll(int fd, void* data, std::size_t size) {
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ::read(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

struct News {
  pid_t pid;
  int status;
};

}  // namespace

SharedTerminal::SharedTerminal() {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

void SharedTerminal::Start(const std::vector<DoorProcess*>& doors) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  board_ = fork();
  if (board_ < 0) throw std::runtime_error("fork");
  if (board_ == 0) {
    // The board: a session of its own with the terminal as its controlling terminal, which
    // every door it starts inherits.
    ::close(pipe_fds[0]);
    ::close(master_);
    if (setsid() < 0 || ioctl(slave_, TIOCSCTTY, 0) != 0) _exit(10);
    for (DoorProcess* door : doors) {
      pid_t pid = fork();
      if (pid == 0) door->ExecDoor();
      News started{pid, 0};
      WriteAll(pipe_fds[1], &started, sizeof started);
    }
    for (int fd = 3; fd < 256; ++fd)
      if (fd != pipe_fds[1] && fd != slave_) ::close(fd);
    for (;;) {
      News ended{0, 0};
      ended.pid = ::waitpid(-1, &ended.status, 0);
      if (ended.pid < 0 && errno == EINTR) continue;
      if (ended.pid < 0) _exit(0);
      WriteAll(pipe_fds[1], &ended, sizeof ended);
    }
  }
  ::close(pipe_fds[1]);
  news_ = pipe_fds[0];
  for (DoorProcess* door : doors) {
    News started{0, 0};
    if (!ReadAll(news_, &started, sizeof started) || started.pid <= 0)
      throw std::runtime_error("the board started no door");
    doors_.push_back(started.pid);
    door->StartUnder(*this, started.pid);
  }
  fcntl(news_, F_SETFL, fcntl(news_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

SharedTerminal::~SharedTerminal() {
  for (pid_t door : doors_)
    if (ended_.count(door) == 0) ::kill(door, SIGKILL);
  if (board_ > 0) {
    // The board reports the doors' ends; it leaves once none is left.
    for (int tries = 0; tries < 200 && ended_.size() < doors_.size(); ++tries) {
      poll(nullptr, 0, 10);
      Drain();
    }
    ::kill(board_, SIGKILL);
    int status = 0;
    ::waitpid(board_, &status, 0);
  }
  for (int fd : {master_, slave_, news_})
    if (fd >= 0) ::close(fd);
}

void SharedTerminal::Type(std::string_view typed) { WriteAll(master_, typed.data(), typed.size()); }

void SharedTerminal::Drain() {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    std::string_view got(buffer, static_cast<std::size_t>(n));
    bytes.append(got);
    screen.Feed(got);
  }
  for (;;) {
    ssize_t n = ::read(news_, buffer, sizeof buffer);
    if (n <= 0) break;
    partial_news_.append(buffer, static_cast<std::size_t>(n));
  }
  while (partial_news_.size() >= sizeof(News)) {
    News ended{};
    std::memcpy(&ended, partial_news_.data(), sizeof ended);
    partial_news_.erase(0, sizeof ended);
    ended_[ended.pid] = ended.status;
  }
}

bool SharedTerminal::Ended(pid_t pid, int& status) {
  Drain();
  auto found = ended_.find(pid);
  if (found == ended_.end()) return false;
  status = found->second;
  return true;
}

termios SharedTerminal::Modes() const {
  termios modes{};
  tcgetattr(slave_, &modes);
  return modes;
}

}  // namespace e2e
