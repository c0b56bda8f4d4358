#include "door_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SetWindow(int fd, int rows = 25, int columns = 80) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(columns);
  ioctl(fd, TIOCSWINSZ, &ws);
}

}  // namespace

std::string MakeNodeFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "fivedraw-node-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return pattern;
}

void RemoveFolder(const std::string& path) {
  // A file made while the folder is emptied (by a process the test did not end) makes one
  // pass fail: the next takes it.
  for (int pass = 0; pass < 5; ++pass) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (!std::filesystem::exists(path, error)) return;
  }
}

TempFolder::TempFolder() : path_(MakeNodeFolder()) {}
TempFolder::~TempFolder() { RemoveFolder(path_); }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A file that is missing or cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

DoorProcess::DoorProcess(const std::string& node_dir, const DoorOptions& options)
    : caller(options.caller_terminal), node_dir_(node_dir), options_(options) {
  // A door that has ended makes writes fail, not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  if (options_.inherited_fd >= 0) {
    caller_fd_ = options_.caller_end;
    door_caller_fd_ = options_.inherited_fd;
    inherited_ = true;
  } else if (options_.caller_on_device || options_.caller_inherits_pty) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty");
    termios raw{};
    tcgetattr(master, &raw);
    cfmakeraw(&raw);
    tcsetattr(master, TCSANOW, &raw);
    device_path_ = ttyname(slave);
    caller_fd_ = master;
    door_caller_fd_ = slave;  // kept open by us until the door has opened it
    inherited_ = options_.caller_inherits_pty;
  } else {
    int pair[2];
    const int type = options_.caller_packets ? SOCK_SEQPACKET : SOCK_STREAM;
    if (socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, pair) != 0)
      throw std::runtime_error("socketpair");
    caller_fd_ = pair[0];
    door_caller_fd_ = pair[1];
  }
  if (options_.sysop_terminal) {
    if (openpty(&sysop_fd_, &sysop_slave_, nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty");
    SetWindow(sysop_slave_, options_.sysop_rows, options_.sysop_columns);
  }
}

const char* DoorBinary() {
  const char* named = std::getenv("FIVEDRAW_DOOR_BINARY");
  return named != nullptr && *named != '\0' ? named : FIVEDRAW_BINARY;
}

void DoorProcess::Start() {
  // A wrapper between the test and the door (faketime forks the door and waits for it)
  // would leave the door an orphan of init when killed: as the subreaper the test gets it
  // as a child, to end and reap with the rest of the door's session.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    setsid();
    if (options_.sysop_terminal) ioctl(sysop_slave_, TIOCSCTTY, 0);
    ExecDoor();
  }
  Started();
}

void DoorProcess::StartUnder(DoorParent& parent, pid_t pid) {
  board_ = &parent;
  pid_ = pid;
  Started();
}

void DoorProcess::ExecDoor() {
  std::vector<std::string> argv_text;
  if (!options_.faketime.empty()) {
    argv_text = {FAKETIME_PROGRAM, "-f", options_.faketime};
  }
  argv_text.push_back(DoorBinary());
  for (const auto& a : options_.args) argv_text.push_back(a);
  if (options_.board_pty && options_.sysop_terminal) {
    dup2(sysop_slave_, 0);
    dup2(sysop_slave_, 1);
  } else if (options_.caller_on_device && options_.sysop_terminal) {
    // Started at the sysop's terminal: standard input and output are that terminal.
    dup2(sysop_slave_, 0);
    dup2(sysop_slave_, 1);
  } else if (options_.caller_on_device || inherited_) {
    // The caller is elsewhere; the board leaves nothing on standard input and output.
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
  } else {
    dup2(door_caller_fd_, 0);
    dup2(door_caller_fd_, 1);
  }
  int err = open((node_dir_ + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (options_.board_pty && options_.sysop_terminal)
    dup2(sysop_slave_, 2);
  else if (options_.stderr_on_line)
    dup2(door_caller_fd_, 2);
  else if (err >= 0)
    dup2(err, 2);
  for (int fd = 3; fd < 256; ++fd)
    if ((fd != sysop_slave_ || !options_.sysop_terminal) && (fd != door_caller_fd_ || !inherited_))
      close(fd);
  if (options_.sysop_terminal) close(sysop_slave_);
  if (options_.uid != 0 &&
      (setgroups(0, nullptr) != 0 || setgid(options_.uid) != 0 || setuid(options_.uid) != 0))
    _exit(121);
  if (chdir(node_dir_.c_str()) != 0) _exit(120);
  if (options_.term.empty())
    unsetenv("TERM");
  else
    setenv("TERM", options_.term.c_str(), 1);
  setenv("LANG", "C.UTF-8", 1);
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

void DoorProcess::Started() {
  if (!options_.caller_on_device) {
    // The door has its own copy; keeping ours would hide the door's end of a socket.
    close(door_caller_fd_);
    door_caller_fd_ = -1;
  }
  if (options_.sysop_terminal) {
    close(sysop_slave_);
    sysop_slave_ = -1;
  }
  fcntl(caller_fd_, F_SETFL, fcntl(caller_fd_, F_GETFL) | O_NONBLOCK);
  if (sysop_fd_ >= 0) fcntl(sysop_fd_, F_SETFL, fcntl(sysop_fd_, F_GETFL) | O_NONBLOCK);
}

DoorProcess::~DoorProcess() {
  if (pid_ > 0 && !exited_ && board_ != nullptr) {
    // A door under a board shares the board's session: the board reaps it.
    kill(pid_, SIGKILL);
  } else if (pid_ > 0 && board_ == nullptr) {
    // Every process of the door's session (the door, and a wrapper it runs under) ends
    // here and is reaped, so that none writes into the node folder once it is removed.
    kill(-pid_, SIGKILL);
    if (!exited_) waitpid(pid_, &status_, 0);
    while (waitpid(-pid_, nullptr, 0) > 0) {
    }
  }
  for (int fd : {caller_fd_, door_caller_fd_, sysop_fd_, sysop_slave_})
    if (fd >= 0) close(fd);
}

void DoorProcess::Type(std::string_view keys) {
  for (char c : keys) {
    // One key at a time, as a caller types: each arrives in a chunk of its own.
    for (int tries = 0; tries < 200; ++tries) {
      // While the line is full, up to 200 waits of at most 5 ms let the door catch up, about one
      // second in all; after that the key is dropped.
      if (::write(caller_fd_, &c, 1) == 1) break;
      ReadOnce(5);
    }
    Pump(0.03);
  }
}

// Returns how many bytes the line took before the time ran out; fewer than given means that it
// stayed full.
std::size_t DoorProcess::Send(std::string_view bytes, double seconds) {
  double end = Seconds() + seconds;
  std::size_t done = 0;
  while (done < bytes.size() && Seconds() < end) {
    ssize_t n =
        ::write(caller_fd_, bytes.data() + done, std::min<std::size_t>(4096, bytes.size() - done));
    if (n > 0) done += static_cast<std::size_t>(n);
    ReadOnce(n > 0 ? 0 : 5);
  }
  return done;
}

void DoorProcess::SysopType(std::string_view bytes) {
  if (sysop_fd_ >= 0) {
    ssize_t ignored = ::write(sysop_fd_, bytes.data(), bytes.size());
    (void)ignored;
  }
  Pump(0.05);
}

void DoorProcess::ResizeSysopTerminal(int rows, int columns) {
  if (sysop_fd_ >= 0) SetWindow(sysop_fd_, rows, columns);
  Pump(0.05);
}

void DoorProcess::ResizeCallerTerminal(int rows, int columns) {
  if (caller_fd_ >= 0) SetWindow(caller_fd_, rows, columns);
  Pump(0.05);
}

void DoorProcess::HangUp() {
  if (caller_fd_ >= 0) close(caller_fd_);
  caller_fd_ = -1;
  if (door_caller_fd_ >= 0) close(door_caller_fd_);
  door_caller_fd_ = -1;
}

void DoorProcess::ReadOnce(int timeout_ms) {
  pollfd fds[2];
  int n = 0;
  if (caller_fd_ >= 0 && !stop_reading_) fds[n++] = pollfd{caller_fd_, POLLIN, 0};
  if (sysop_fd_ >= 0) fds[n++] = pollfd{sysop_fd_, POLLIN, 0};
  if (board_ != nullptr) board_->Drain();
  // With nothing left to read (the caller hung up), the wait still takes its time.
  if (poll(n == 0 ? nullptr : fds, static_cast<nfds_t>(n), timeout_ms) <= 0) return;
  char buffer[65536];
  for (int i = 0; i < n; ++i) {
    if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
    ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
    if (got <= 0) continue;
    std::string_view bytes(buffer, static_cast<std::size_t>(got));
    if (fds[i].fd == caller_fd_) {
      caller_bytes.append(bytes);
      if (options_.caller_packets) caller_writes.emplace_back(bytes);
      caller.Feed(bytes);
      if (std::string answer = caller.TakeAnswer(); options_.caller_answers && !answer.empty()) {
        ssize_t ignored = ::write(caller_fd_, answer.data(), answer.size());
        (void)ignored;
      }
    } else {
      local_bytes.append(bytes);
      local.Feed(bytes);
    }
  }
}

void DoorProcess::Pump(double seconds) {
  double end = Seconds() + seconds;
  do {
    ReadOnce(10);
  } while (Seconds() < end);
}

// Both logs only grow, so an unchanged sum means nothing arrived. With quiet 0.5 and max 5, output
// last seen at 0.2 seconds ends the wait at about 0.7.
void DoorProcess::PumpUntilQuiet(double quiet, double max) {
  double end = Seconds() + max;
  std::size_t seen = caller_bytes.size() + local_bytes.size();
  double last_change = Seconds();
  while (Seconds() < end && Seconds() - last_change < quiet) {
    ReadOnce(20);
    std::size_t now = caller_bytes.size() + local_bytes.size();
    if (now != seen) {
      seen = now;
      last_change = Seconds();
    }
  }
}

bool DoorProcess::WaitUntil(const std::function<bool()>& done, double seconds) {
  double end = Seconds() + seconds;
  while (!done()) {
    if (Seconds() > end) return false;
    ReadOnce(20);
  }
  return true;
}

// Looks at the screen as it stands, so text left from an earlier step matches at once.
// WaitForCallerBytes searches everything received since the start.
bool DoorProcess::WaitForCaller(std::string_view utf8, double seconds) {
  return WaitUntil([&] { return caller.Contains(utf8); }, seconds);
}

bool DoorProcess::WaitForCallerBytes(std::string_view bytes, double seconds) {
  return WaitUntil([&] { return caller_bytes.find(bytes) != std::string::npos; }, seconds);
}

bool DoorProcess::WaitForLocal(std::string_view utf8, double seconds) {
  return WaitUntil([&] { return local.Contains(utf8); }, seconds);
}

bool DoorProcess::Running() {
  if (exited_) return false;
  if (board_ != nullptr) {
    exited_ = board_->Ended(pid_, status_);
    return !exited_;
  }
  pid_t r = waitpid(pid_, &status_, WNOHANG);
  if (r == pid_) exited_ = true;
  return !exited_;
}

// Keeps reading while it waits, since a door blocked on a full line could not exit. Returns -1
// when time runs out, and 128 plus the signal for a door that was killed: SIGKILL, 9, gives 137.
int DoorProcess::WaitExit(double seconds) {
  double end = Seconds() + seconds;
  while (Running()) {
    if (Seconds() > end) return -1;
    ReadOnce(10);
  }
  Pump(0.05);
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  return 128 + WTERMSIG(status_);
}

}  // namespace e2e
