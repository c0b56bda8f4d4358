#include "watch/watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "console/console.h"
#include "console/terminal_keyboard.h"
#include "console/terminal_renderer.h"
#include "host/cp437.h"
#include "pc/text_screen.h"
#include "watch/protocol.h"
#include "watch/users.h"

namespace watch {
namespace {

constexpr int kAnswerMilliseconds = 3000;  // how long a door may take to send its summary

volatile sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }
void OnResize(int) {}

struct FoundCall {
  std::string name;  // the socket's file name
  CallSummary call;
  int fd = -1;
  std::string pending;  // bytes read after the summary
};

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The watch sockets in the current folder, in name order.
std::vector<std::string> SocketNames(const std::string& program_name) {
  std::vector<std::string> names;
  DIR* folder = ::opendir(".");
  if (folder == nullptr) return names;
  const std::string prefix = Upper(program_name) + ".N";
  while (dirent* entry = ::readdir(folder)) {
    std::string name = entry->d_name;
    std::string upper = Upper(name);
    struct stat found = {};
    if (upper.size() > prefix.size() + 5 && upper.rfind(prefix, 0) == 0 &&
        upper.ends_with(".SOCK") && ::lstat(name.c_str(), &found) == 0 && S_ISSOCK(found.st_mode))
      names.push_back(name);
  }
  ::closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

bool SendAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The user whose doors this watcher attaches to, and why that one.
struct DoorUser {
  uid_t uid = 0;
  std::string text;  // the user and the reason, for the refusals
};

// The user named on the command line; else this watcher's own; for root, the owner of the
// node folder (the current one), as a board runs its doors as that user. None, with a line
// on standard error, when the named user does not exist.
std::optional<DoorUser> ChooseDoorUser(const std::string& named) {
  DoorUser user;
  if (!named.empty()) {
    const std::optional<uid_t> uid = FindUser(named);
    if (!uid) {
      std::fprintf(stderr, "No user %s on this machine\n", ShownText(named, false).c_str());
      return std::nullopt;
    }
    user.uid = *uid;
    user.text = UserText(user.uid) + ", named by --door-user";
  } else if (::geteuid() != 0) {
    user.uid = ::geteuid();
    user.text = UserText(user.uid) + ", this watcher's own";
  } else {
    struct stat folder = {};
    user.uid = ::stat(".", &folder) == 0 ? folder.st_uid : 0;
    user.text = UserText(user.uid) + ", the node folder's owner";
  }
  return user;
}

// One socket being asked for its call's summary.
struct Asking {
  std::string name;
  std::string shown;  // the name as this terminal may show it
  int fd = -1;
  std::string buffer;
  std::string problem;  // why it is no call to watch (empty: a socket left by an ended call)
  bool answered = false;
  CallSummary call;
};

// Connects to the socket of asking without waiting, once the socket file and the process
// listening on it both belong to user. False, with problem set where it helps, otherwise.
bool Connect(Asking& asking, const DoorUser& user) {
  const std::string& shown = asking.shown;
  struct stat found = {};
  if (::lstat(asking.name.c_str(), &found) != 0 || !S_ISSOCK(found.st_mode)) return false;
  if (found.st_uid != user.uid) {
    asking.problem = "Not watching " + shown + ": it belongs to user " + UserText(found.st_uid) +
                     ", not to the door's user " + user.text;
    return false;
  }
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (asking.name.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, asking.name.data(), asking.name.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Refused: the socket of a call that ended without removing it. A full queue: a door
    // that does not take its watchers.
    if (errno == EAGAIN)
      asking.problem = "Cannot watch " + shown + ": the door did not answer";
    else if (errno != ECONNREFUSED && errno != ENOENT)
      asking.problem = "Cannot watch " + shown + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  ucred peer = {};
  socklen_t length = sizeof peer;
  const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
  if (!known || peer.uid != user.uid) {
    asking.problem = "Not watching " + shown + ": " +
                     (known ? "user " + UserText(peer.uid) + " listens on it (process " +
                                  std::to_string(peer.pid) + ")"
                            : std::string("the user listening on it is unknown")) +
                     ", not the door's user " + user.text;
    ::close(fd);
    return false;
  }
  asking.fd = fd;
  return true;
}

// Takes what came in on asking's connection; false once it is settled either way.
bool TakeAnswer(Asking& asking) {
  char bytes[4096];
  const ssize_t n = ::recv(asking.fd, bytes, sizeof bytes, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  if (n <= 0) {
    asking.problem = "Cannot watch " + asking.shown + ": the door refused this user";
    return false;
  }
  asking.buffer.append(bytes, static_cast<std::size_t>(n));
  Message message;
  const Take take = TakeMessage(asking.buffer, message);
  if (take == Take::kNone) return true;
  if (take == Take::kMessage && message.kind == Kind::kCall) {
    if (std::optional<CallSummary> call = DecodeSummary(message.payload)) {
      asking.call = std::move(*call);
      asking.answered = true;
      return false;
    }
  }
  asking.problem = "Cannot watch " + asking.shown + ": the door's answer makes no sense";
  return false;
}

// The calls behind the sockets named, in their order, each asked for its summary at once,
// all within one budget of kAnswerMilliseconds. Every socket that is no call to watch,
// other than one an ended call left, gets a line on standard error.
std::vector<FoundCall> AskAll(const std::vector<std::string>& names, const DoorUser& user,
                              bool utf8) {
  std::vector<Asking> asked(names.size());
  std::vector<std::size_t> waiting;
  for (std::size_t i = 0; i < names.size(); ++i) {
    asked[i].name = names[i];
    asked[i].shown = ShownText(names[i], utf8);
    if (Connect(asked[i], user)) waiting.push_back(i);
  }
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMilliseconds);
  while (!waiting.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    std::vector<pollfd> polls;
    for (std::size_t i : waiting) polls.push_back(pollfd{asked[i].fd, POLLIN, 0});
    if (::poll(polls.data(), polls.size(), static_cast<int>(left.count())) < 0 && errno != EINTR)
      break;
    std::vector<std::size_t> still;
    for (std::size_t k = 0; k < waiting.size(); ++k) {
      if (polls[k].revents == 0 || TakeAnswer(asked[waiting[k]])) still.push_back(waiting[k]);
    }
    waiting = std::move(still);
  }
  for (std::size_t i : waiting)
    asked[i].problem = "Cannot watch " + asked[i].shown + ": the door did not answer";
  std::vector<FoundCall> calls;
  for (Asking& asking : asked) {
    if (!asking.problem.empty()) std::fprintf(stderr, "%s\n", asking.problem.c_str());
    if (!asking.answered) {
      if (asking.fd >= 0) ::close(asking.fd);
      continue;
    }
    // Blocking from here on: the keys are sent whole.
    ::fcntl(asking.fd, F_SETFL, ::fcntl(asking.fd, F_GETFL) & ~O_NONBLOCK);
    FoundCall found;
    found.name = asking.name;
    found.call = asking.call;
    found.call.node = ShownText(found.call.node, false);  // printed as it stands from now on
    found.fd = asking.fd;
    found.pending = std::move(asking.buffer);
    calls.push_back(std::move(found));
  }
  return calls;
}

std::string Duration(long seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

}  // namespace

std::string ShownText(const std::string& cp437, bool utf8) {
  if (utf8) return host::Cp437TextToUtf8(cp437);
  std::string text;
  for (char c : cp437) text += host::Cp437ToAscii(static_cast<std::uint8_t>(c));
  return text;
}

std::string ListingLine(const CallSummary& call, bool utf8) {
  char figures[64];
  std::snprintf(figures, sizeof figures, " %4ld min  %8s", call.minutes_left,
                Duration(call.seconds_on).c_str());
  std::string caller = ShownText(call.caller, utf8);
  // Padded by characters, not bytes, so that the columns stay put.
  std::size_t shown = 0;
  for (char c : caller) shown += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (shown < 28) caller += std::string(28 - shown, ' ');
  std::string node = ShownText(call.node, utf8);
  if (node.size() < 4) node.insert(0, 4 - node.size(), ' ');
  return "  " + node + "  " + caller + figures;
}

namespace {

void ListCalls(const std::vector<FoundCall>& calls, bool utf8) {
  std::printf("  Node  %-28s %8s  %8s\n", "Caller", "Left", "On");
  for (const FoundCall& found : calls) std::printf("%s\n", ListingLine(found.call, utf8).c_str());
}

enum class Outcome { kDetached, kEnded, kLost };

// The line under the screen: the detach key, the call and, once the door has said so,
// whether this watcher's keys reach it.
std::string Footer(const FoundCall& found, int role) {
  std::string text = "Ctrl-] detaches | node " + ShownText(found.call.node, false) + ", " +
                     ShownText(found.call.caller, false);
  if (role == 1) text += " | your keys are the door's keyboard";
  if (role == 0) text += " | looking on: another watcher types";
  return text;
}

// How long the watcher may sleep for its keyboard's sake, as poll takes it: -1 (no limit)
// unless part of a key sequence is held back.
int KeyWaitMilliseconds(const pc::Keyboard& keyboard) {
  const double seconds = keyboard.WakeWithin();
  if (std::isinf(seconds)) return -1;
  return static_cast<int>(std::ceil(std::min(seconds, 60.0) * 1000.0));
}

// Shows the call's screen on the terminal at fd and passes keys until the sysop detaches
// or the call ends.
Outcome Attach(FoundCall& found, int tty) {
  std::unique_ptr<console::TerminalRenderer> renderer = console::TerminalRenderer::Open(tty);
  if (renderer == nullptr) return Outcome::kLost;
  console::TerminalKeyboard keyboard(tty, renderer->Utf8());
  pc::TextScreen screen;
  bool typist = false;
  renderer->SetFooter(Footer(found, -1));
  if (!SendAll(found.fd, Encode(Kind::kAttach))) return Outcome::kLost;
  std::string buffer = found.pending;
  Outcome outcome = Outcome::kLost;
  for (bool going = true; going && g_stop == 0;) {
    Message message;
    for (Take take; going && (take = TakeMessage(buffer, message)) != Take::kNone;) {
      if (take == Take::kBad) {
        going = false;
        break;
      }
      switch (message.kind) {
        case Kind::kScreen:
          if (!ApplyScreen(message.payload, screen)) going = false;
          break;
        case Kind::kRole:
          typist = message.payload == "1";
          renderer->SetFooter(Footer(found, typist ? 1 : 0));
          break;
        case Kind::kEnded:
          outcome = Outcome::kEnded;
          going = false;
          break;
        default:
          break;
      }
    }
    renderer->Present(screen);
    if (!going) break;
    for (std::string key = keyboard.ReadKey(); !key.empty(); key = keyboard.ReadKey()) {
      if (key.size() == 1 && key[0] == kDetachKey) {
        outcome = Outcome::kDetached;
        going = false;
        break;
      }
      if (typist && IsKey(key) && !SendAll(found.fd, Encode(Kind::kKey, key))) going = false;
    }
    if (!going) break;
    // Asleep until the door or the terminal has news (or a signal comes); with a timeout
    // only while a lone Esc waits for the rest of a sequence.
    pollfd polls[2] = {{found.fd, POLLIN, 0}, {tty, POLLIN, 0}};
    if (::poll(polls, 2, KeyWaitMilliseconds(keyboard)) > 0 && polls[0].revents != 0) {
      char bytes[8192];
      ssize_t n = ::recv(found.fd, bytes, sizeof bytes, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
      if (n > 0) buffer.append(bytes, static_cast<std::size_t>(n));
    }
  }
  renderer->Restore();
  if (g_stop != 0 && outcome == Outcome::kLost) outcome = Outcome::kDetached;
  return outcome;
}

}  // namespace

int RunWatcher(const std::string& folder, const std::string& program_name,
               const std::string& door_user) {
  const std::string where = folder.empty() ? "." : folder;
  if (::chdir(where.c_str()) != 0) {
    std::fprintf(stderr, "Cannot watch calls in %s: %s\n", where.c_str(), std::strerror(errno));
    return 1;
  }
  const bool utf8 = console::SetUpTerminalLocale();
  const std::optional<DoorUser> user = ChooseDoorUser(door_user);
  if (!user) return 1;
  std::vector<FoundCall> calls = AskAll(SocketNames(program_name), *user, utf8);
  if (calls.empty()) {
    std::fprintf(stderr, "No call to watch in %s\n", where.c_str());
    return 1;
  }
  std::size_t chosen = 0;
  if (calls.size() > 1) {
    std::printf("Calls in %s:\n", where.c_str());
    ListCalls(calls, utf8);
    std::printf("Watch which node? ");
    std::fflush(stdout);
    char line[64] = {};
    std::string answer = std::fgets(line, sizeof line, stdin) != nullptr ? line : "";
    answer.erase(std::remove_if(answer.begin(), answer.end(),
                                [](char c) { return c == ' ' || c == '\n' || c == '\r'; }),
                 answer.end());
    chosen = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i)
      if (calls[i].call.node == answer) chosen = i;
    if (chosen == calls.size()) {
      std::fprintf(stderr, "No call on node %s\n", answer.c_str());
      for (FoundCall& found : calls) ::close(found.fd);
      return 1;
    }
  }
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (i != chosen) ::close(calls[i].fd);
  FoundCall& found = calls[chosen];

  const int tty = console::OpenSysopTerminal(false);
  if (tty < 0) {
    std::fprintf(stderr, "Watching a call needs a terminal\n");
    ::close(found.fd);
    return 2;
  }
  struct sigaction stop = {};
  stop.sa_handler = OnStop;
  for (int signal : {SIGHUP, SIGTERM, SIGINT}) ::sigaction(signal, &stop, nullptr);
  struct sigaction resize = {};
  resize.sa_handler = OnResize;  // wakes the wait, so that a new size is painted at once
  ::sigaction(SIGWINCH, &resize, nullptr);

  const Outcome outcome = Attach(found, tty);
  ::close(found.fd);
  ::close(tty);
  switch (outcome) {
    case Outcome::kDetached:
      std::printf("Detached from node %s; the call goes on.\n", found.call.node.c_str());
      return 0;
    case Outcome::kEnded:
      std::printf("The call on node %s has ended.\n", found.call.node.c_str());
      return 0;
    case Outcome::kLost:
      break;
  }
  std::printf("The door on node %s stopped answering.\n", found.call.node.c_str());
  return 1;
}

}  // namespace watch
