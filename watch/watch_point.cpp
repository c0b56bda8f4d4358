#include "watch/watch_point.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "watch/users.h"

namespace watch {
namespace {

// The most a watcher may send before a whole message: its messages are a few bytes.
constexpr std::size_t kMaxIncoming = 1024;
// The longest key is a NUL and its scan code.
constexpr std::size_t kMaxKeyPayload = 2;

bool Address(const std::string& name, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // The name must be shorter than sun_path, so that the zeroed array still ends in a NUL after the
  // copy.
  if (name.empty() || name.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, name.data(), name.size());
  return true;
}

// True when something listens on the socket at address, with the user it listens as in
// listener; errno tells why not otherwise.
bool SomeoneListens(const sockaddr_un& address, uid_t& listener) {
  int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  const bool live =
      ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  // The calls below may change errno, and Listen decides by the error of connect whether the
  // socket is dead.
  const int saved = errno;
  ucred peer = {};
  socklen_t length = sizeof peer;
  listener = live && ::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0
                 ? peer.uid
                 : ::geteuid();
  ::close(probe);
  errno = saved;
  return live;
}

}  // namespace

std::string WatchNode(const std::string& node_number) {
  // At most five digits keep stoi within range. "007" gives "7", so leading zeros do not change
  // the socket's name; "123456" and "2a" give the process id.
  bool number = !node_number.empty() && node_number.size() <= 5;
  for (char c : node_number) number = number && c >= '0' && c <= '9';
  return number ? std::to_string(std::stoi(node_number)) : std::to_string(::getpid());
}

std::string WatchPointName(const std::string& program_name, const std::string& node) {
  return program_name + ".N" + node + ".SOCK";
}

WatchPoint::WatchPoint(pc::Renderer& console_renderer, pc::Keyboard& console_keyboard)
    : renderer_(*this, console_renderer), keyboard_(*this, console_keyboard) {}

WatchPoint::~WatchPoint() { Close(); }

void WatchPoint::Log(const std::string& line) {
  if (log_) log_(line);
}

bool WatchPoint::Listen(const std::string& name) {
  // A second call changes nothing, even with another name, until Close.
  if (listen_fd_ >= 0) return true;
  sockaddr_un address;
  if (!Address(name, address)) {
    Log("Watch point " + name + " not opened: the name is too long for a socket");
    return false;
  }
  struct stat found = {};
  // lstat does not follow a symbolic link, so a link counts as a file in the way and its target is
  // left alone.
  if (::lstat(name.c_str(), &found) == 0) {
    if (!S_ISSOCK(found.st_mode)) {
      Log("Watch point " + name + " not opened: a file of that name is in the way");
      return false;
    }
    uid_t listener = 0;
    if (SomeoneListens(address, listener)) {
      Log("Watch point " + name + " not opened: " +
          (listener == ::geteuid() ? std::string("another door is listening on it")
                                   : "user " + UserText(listener) + " is listening on it"));
      return false;
    }
    // errno still holds the error of the connect in SomeoneListens. Only ECONNREFUSED proves that
    // nobody listens, and only then is unlink tried; the reason logged below is thus that of
    // whichever call failed.
    if (errno != ECONNREFUSED || ::unlink(name.c_str()) != 0) {
      // A socket of another user that this one may neither reach nor remove.
      const std::string reason = std::strerror(errno);
      Log("Watch point " + name + " not opened: " +
          (found.st_uid == ::geteuid()
               ? reason
               : "a socket of user " + UserText(found.st_uid) + " is in the way (" + reason + ")"));
      return false;
    }
    // Nobody listened: the socket of a door that is gone, replaced below.
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Log("Watch point " + name + " not opened: " + std::strerror(errno));
    return false;
  }
  // Created 0600 from the start: no other user may connect, even for a moment.
  const mode_t mask = ::umask(0177);
  // bind creates the socket file, so the mask must be in place here. It belongs to the whole
  // process and is put back straight after, before other files are made.
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int saved = errno;
  ::umask(mask);
  struct stat made = {};
  if (bound != 0 || ::listen(fd, static_cast<int>(kMaxWatchers)) != 0 ||
      ::stat(name.c_str(), &made) != 0) {
    // A node folder the door may not write has no watch point on any call: the guide and
    // --check say so once, the log does not on every call.
    const bool folder_read_only = bound != 0 && (saved == EACCES || saved == EROFS);
    if (!folder_read_only)
      Log("Watch point " + name + " not opened: " + std::strerror(bound != 0 ? saved : errno));
    // Only a file that this bind made is removed; after a failed bind the name may belong to
    // someone else.
    if (bound == 0) ::unlink(name.c_str());
    ::close(fd);
    return false;
  }
  listen_fd_ = fd;
  name_ = name;
  // Close compares these with the file it finds, as the name alone does not prove that the socket
  // is still this one.
  device_ = made.st_dev;
  inode_ = made.st_ino;
  return true;
}

void WatchPoint::Close() {
  // Watchers get the final screen before kEnded. This reads through the pointer kept by Present,
  // so that screen must still exist when Close or the destructor runs.
  if (last_screen_ != nullptr) Present(*last_screen_);
  for (auto& watcher : watchers_) {
    if (watcher->fd < 0) continue;
    if (watcher->attached && Queue(*watcher, Encode(Kind::kEnded))) Flush(*watcher);
    Drop(*watcher);
  }
  watchers_.clear();
  keys_.clear();
  last_screen_ = nullptr;
  view_.Stop();
  // Everything above also runs when Listen never succeeded, so Close then still stops view_ from
  // following the caller.
  if (listen_fd_ < 0) return;
  ::close(listen_fd_);
  listen_fd_ = -1;
  struct stat found = {};
  // If another door has meanwhile put its own socket under this name, device or inode differ and
  // the file stays.
  if (::lstat(name_.c_str(), &found) == 0 && found.st_dev == device_ && found.st_ino == inode_)
    ::unlink(name_.c_str());
}

void WatchPoint::AddWaitFds(std::vector<int>& fds) const {
  if (listen_fd_ >= 0) fds.push_back(listen_fd_);
  for (const auto& watcher : watchers_)
    if (watcher->fd >= 0) fds.push_back(watcher->fd);
}

void WatchPoint::Service() {
  throttle_.Reset();
  if (listen_fd_ < 0 && watchers_.empty()) return;
  // One look at every descriptor tells which have something to take.
  std::vector<pollfd> polls;
  if (listen_fd_ >= 0) polls.push_back(pollfd{listen_fd_, POLLIN, 0});
  for (const auto& watcher : watchers_) polls.push_back(pollfd{watcher->fd, POLLIN, 0});
  if (::poll(polls.data(), polls.size(), 0) <= 0) return;
  // polls holds the listening socket, if there is one, and then the watchers in list order. Accept
  // may lengthen watchers_ but not polls, so entries from known on must not be looked up there.
  const std::size_t known = watchers_.size();
  std::size_t at = 0;
  if (listen_fd_ >= 0 && polls[at++].revents != 0) Accept();
  for (std::size_t i = 0; i < watchers_.size(); ++i, ++at) {
    Watcher& watcher = *watchers_[i];
    // A watcher accepted just now may have sent its first message with its connection.
    const bool ready = i >= known || polls[at].revents != 0;
    if (ready && !Read(watcher)) Drop(watcher);
  }
  Sweep();
  for (auto& watcher : watchers_)
    if (watcher->fd >= 0 && !Flush(*watcher)) Drop(*watcher);
  Sweep();
}

void WatchPoint::Accept() {
  // Nine tries at most, refused connections and interruptions included, so a stream of connections
  // cannot keep the door here.
  for (std::size_t tries = 0; tries <= kMaxWatchers; ++tries) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    ucred peer = {};
    socklen_t length = sizeof peer;
    const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
    // The kernel supplies these credentials, not the watcher. An unknown peer is refused like a
    // foreign one.
    if (!known || (peer.uid != ::geteuid() && peer.uid != 0)) {
      Log(known ? "Watcher refused: user " + std::to_string(peer.uid) + " (process " +
                      std::to_string(peer.pid) + ") is neither the door's user nor root"
                : "Watcher refused: its user is unknown");
      ::close(fd);
      continue;
    }
    if (watchers_.size() >= kMaxWatchers) {
      Log("Watcher refused: " + std::to_string(kMaxWatchers) + " watchers are connected already");
      ::close(fd);
      continue;
    }
    auto watcher = std::make_unique<Watcher>();
    watcher->fd = fd;
    CallSummary summary = summary_ ? summary_() : CallSummary{};
    // The summary goes out before the watcher joins the list, so it precedes any role or screen,
    // and a failure here leaves only the descriptor to close.
    if (Queue(*watcher, Encode(Kind::kCall, EncodeSummary(summary))) && Flush(*watcher)) {
      watchers_.push_back(std::move(watcher));
    } else {
      ::close(fd);
    }
  }
}

bool WatchPoint::Read(Watcher& watcher) {
  char buffer[512];
  // At most 8 reads of 512 bytes, 4096 in all, are taken per call; the rest waits in the socket
  // for the next one.
  for (int reads = 0; reads < 8; ++reads) {
    ssize_t n = ::recv(watcher.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    watcher.in.append(buffer, static_cast<std::size_t>(n));
    Message message;
    for (;;) {
      Take take = TakeMessage(watcher.in, message);
      if (take == Take::kBad) return false;
      if (take == Take::kNone) break;
      if (!Handle(watcher, message)) return false;
    }
    // Whole messages are gone by now, so this is the size of an unfinished one. If a header
    // announces 60000 bytes, full reads leave 512, 1024 and then 1536 bytes, and the third ends
    // the connection.
    if (watcher.in.size() > kMaxIncoming) return false;
  }
  return true;
}

bool WatchPoint::Handle(Watcher& watcher, const Message& message) {
  switch (message.kind) {
    case Kind::kAttach:
      // This only sets the mark: the role follows from the Sweep in Service, the screen from the
      // next Present.
      watcher.attached = true;
      return message.payload.empty();
    case Kind::kKey:
      if (message.payload.size() > kMaxKeyPayload || !IsKey(message.payload)) return false;
      // Keys of a watcher that looks on are not the keyboard's.
      if (watcher.typist) keys_.push_back(message.payload);
      return true;
    default:
      return false;  // the door's own messages never come from a watcher
  }
}

void WatchPoint::Present(const pc::TextScreen& local) {
  last_screen_ = &local;
  if (watchers_.empty()) return;
  const pc::TextScreen& screen = view_.Compose(local);
  for (auto& watcher : watchers_) {
    if (watcher->fd < 0 || !watcher->attached) continue;
    const pc::TextScreen* shown = watcher->shown.get();
    std::string difference = ScreenDifference(screen, shown);
    if (shown != nullptr && difference.size() == 3 && shown->CursorRow() == screen.CursorRow() &&
        shown->CursorColumn() == screen.CursorColumn() &&
        shown->CursorVisible() == screen.CursorVisible())
      continue;
    if (!Queue(*watcher, Encode(Kind::kScreen, difference)) || !Flush(*watcher)) {
      Drop(*watcher);
      continue;
    }
    if (shown == nullptr)
      watcher->shown = std::make_unique<pc::TextScreen>(screen);
    else
      *watcher->shown = screen;
  }
  Sweep();
}

bool WatchPoint::Queue(Watcher& watcher, const std::string& bytes) {
  // Checked before appending, so out never exceeds kMaxPending and no message is queued in part.
  if (watcher.out.size() + bytes.size() > kMaxPending) {
    Log("Watcher disconnected: it stopped taking the screen");
    return false;
  }
  watcher.out += bytes;
  return true;
}

bool WatchPoint::Flush(Watcher& watcher) {
  while (!watcher.out.empty()) {
    // MSG_NOSIGNAL turns a closed connection into an error return; otherwise SIGPIPE could end the
    // door.
    ssize_t n =
        ::send(watcher.fd, watcher.out.data(), watcher.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      watcher.out.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A full socket buffer is no failure: the rest stays in out for a later Flush.
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
  return true;
}

void WatchPoint::Drop(Watcher& watcher) {
  if (watcher.fd >= 0) ::close(watcher.fd);
  watcher.fd = -1;
}

void WatchPoint::Sweep() {
  for (bool again = true; again;) {
    again = false;
    std::erase_if(watchers_, [](const auto& watcher) { return watcher->fd < 0; });
    bool keyboard_given = false;
    for (auto& watcher : watchers_) {
      if (!watcher->attached) continue;
      const bool typist = !keyboard_given;
      keyboard_given = true;
      if (watcher->role_sent && watcher->typist == typist) continue;
      watcher->typist = typist;
      watcher->role_sent = true;
      if (!Queue(*watcher, Encode(Kind::kRole, typist ? "1" : "0")) || !Flush(*watcher)) {
        Drop(*watcher);
        again = true;  // the keyboard may pass to the next one
      }
    }
  }
  // Nobody is connected: the caller's bytes are only kept until the next one is.
  if (watchers_.empty()) view_.Unwatched();
}

void WatchPoint::TeeRenderer::Present(const pc::TextScreen& screen) {
  console_.Present(screen);
  point_.Present(screen);
}

void WatchPoint::TeeKeyboard::Pump() {
  for (std::string key = console_.ReadKey(); !key.empty(); key = console_.ReadKey())
    Push(std::move(key));
  // Between waits, only the typing watcher is looked at, and not at every step.
  for (auto& watcher : point_.watchers_) {
    if (!watcher->typist || watcher->fd < 0) continue;
    if (point_.throttle_.MayPoll()) {
      const std::size_t before = point_.keys_.size();
      if (!point_.Read(*watcher)) {
        point_.Drop(*watcher);
        point_.Sweep();
      } else if (point_.keys_.size() == before) {
        point_.throttle_.FoundNothing();
      }
    }
    break;
  }
  for (std::string& key : point_.keys_) Push(std::move(key));
  point_.keys_.clear();
}

}  // namespace watch
