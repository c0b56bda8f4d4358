// Watching a headless call: the door runs with the caller on a socketpair and no terminal
// of the sysop's; `fivedraw --watch` runs on a pty of its own and is read through a
// terminal emulator, as a sysop at another terminal would see it.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "call_steps.h"
#include "door_process.h"
#include "node.h"
#include "support/as_other_user.h"
#include "watcher_process.h"

namespace e2e {
namespace {

constexpr const char* kCaller = "Jane Caller";
constexpr const char* kSocket = "FIVEDRAW.N1.SOCK";
constexpr const char* kF7 = "\x1b[18~";
constexpr const char* kF10 = "\x1b[21~";
constexpr const char* kDetach = "\x1d";  // Ctrl-]
constexpr uid_t kNobody = 65534;

// Reads both sides for a while, so neither the door's caller nor a watcher waits on us.
void Settle(DoorProcess& door, std::initializer_list<WatcherProcess*> watchers, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    door.Pump(0.02);
    for (WatcherProcess* watcher : watchers) watcher->Pump(0.01);
  }
}

// A row of the status line as the local console shows it: 80 full blocks with texts laid
// over them at 1-based columns.
std::string StatusRow(const std::vector<std::pair<int, std::string>>& texts) {
  std::vector<std::string> cells(80, Utf8(0x2588));
  for (const auto& [column, text] : texts)
    for (std::size_t i = 0; i < text.size(); ++i) cells[column - 1 + i] = std::string(1, text[i]);
  std::string row;
  for (const std::string& cell : cells) row += cell;
  return row;
}

// Row 24 for the test caller, the minutes left given; row 25 for a 38400 bps ANSI caller
// with security 100 on a DOOR.SYS board.
std::string Row24(const std::string& minutes) {
  return StatusRow(
      {{2, kCaller}, {29, "Quintadeal Ver. 1.0f"}, {60, "Time left -=>"}, {76, minutes}});
}
const std::string kRow25 = StatusRow({{2, "<"},
                                      {3, "38400"},
                                      {8, "> <"},
                                      {11, "ANSI"},
                                      {15, ">  Sec<"},
                                      {22, "100"},
                                      {25, ">   <F7>="},
                                      {34, "Chat "},
                                      {39, "(ESC end)"},
                                      {60, "<F10>="},
                                      {66, "DOOR.SYS BBS"}});

// Rows 1 to 23 of the watcher show what the caller's terminal shows: the same glyphs in the
// same colours. A blinking cell's brightness is left out: on the caller's side it depends
// on the print before it ("bold gives way to blink").
bool ShowsCallersRows(DoorProcess& door, WatcherProcess& watcher, std::string& why) {
  auto look = [](const VtermScreen& screen, int row, int column) {
    std::string text = screen.LookAt(row, column);
    std::size_t fg = text.find(" fg");
    if (fg != std::string::npos && text.find(" blink") != std::string::npos)
      text = text.substr(0, fg) + " fg" + std::to_string(std::stoi(text.substr(fg + 3)) % 8) +
             " blink";
    return text;
  };
  for (int row = 1; row <= 23; ++row) {
    if (watcher.screen.Row(row) != door.caller.Row(row)) {
      why = "row " + std::to_string(row) + ": watcher \"" + watcher.screen.Row(row) +
            "\", caller \"" + door.caller.Row(row) + "\"";
      return false;
    }
    for (int column = 1; column <= 80; ++column) {
      if (look(watcher.screen, row, column) != look(door.caller, row, column)) {
        why = "cell " + std::to_string(row) + "," + std::to_string(column) + ": watcher " +
              look(watcher.screen, row, column) + ", caller " + look(door.caller, row, column);
        return false;
      }
    }
  }
  return true;
}

// The watcher shows rows 1 to 23 as the caller sees them and rows 24 and 25 as the local
// console does: the status line.
bool ShowsWatchedScreen(DoorProcess& door, WatcherProcess& watcher, std::string& why) {
  if (!ShowsCallersRows(door, watcher, why)) return false;
  // The minutes as the start-up wrote them, or as rewritten since (four blanks first).
  const std::string row24 = watcher.screen.Row(24);
  if (row24 != Row24(" 29") && row24 != Row24(" 28") && row24 != Row24(" 29 ") &&
      row24 != Row24(" 28 ")) {
    why = "row 24: \"" + row24 + "\"";
    return false;
  }
  if (watcher.screen.Row(25) != kRow25) {
    why = "row 25: \"" + watcher.screen.Row(25) + "\"";
    return false;
  }
  return true;
}

// The check holds within five seconds of reading both sides.
void ExpectWithin5s(DoorProcess& door, WatcherProcess& watcher, const std::string& step,
                    bool (*check)(DoorProcess&, WatcherProcess&, std::string&)) {
  std::string why;
  bool same = false;
  for (int tries = 0; tries < 50 && !same; ++tries) {
    Settle(door, {&watcher}, 0.1);
    same = check(door, watcher, why);
  }
  EXPECT_TRUE(same) << "after " << step << ": " << why << "\n"
                    << watcher.screen.Text() << "\n--- the caller's screen:\n"
                    << door.caller.Text();
}

void ExpectShowsWatchedScreen(DoorProcess& door, WatcherProcess& watcher, const std::string& step) {
  ExpectWithin5s(door, watcher, step, ShowsWatchedScreen);
}

void ExpectShowsCallersRows(DoorProcess& door, WatcherProcess& watcher, const std::string& step) {
  ExpectWithin5s(door, watcher, step, ShowsCallersRows);
}

// A headless call on node 1 at the main menu, its watch point open.
struct HeadlessCall {
  explicit HeadlessCall(Node& node) : door(node.path(), Options(node)) {}
  static DoorOptions Options(Node& node) { return DoorSysCall(node, kCaller); }
  DoorProcess door;
};

bool Exists(const std::string& path) {
  struct stat found = {};
  return ::lstat(path.c_str(), &found) == 0;
}

bool WaitForFile(DoorProcess& door, const std::string& path) {
  return door.WaitUntil([&] { return Exists(path); }, 10);
}

// The line under the watched screen, once the door has told the watcher whether it types.
std::string Footer(const std::string& node, const std::string& caller, bool typing) {
  return "Ctrl-] detaches | node " + node + ", " + caller +
         (typing ? " | your keys are the door's keyboard" : " | looking on: another watcher types");
}

// A line the watcher printed (lines longer than its terminal wrap on its screen).
bool Printed(const WatcherProcess& watcher, const std::string& text) {
  return watcher.bytes.find(text) != std::string::npos;
}

void AttachedTo(WatcherProcess& watcher, const std::string& footer) {
  ASSERT_TRUE(watcher.WaitFor(footer)) << watcher.screen.Text();
}

// A socket at path that is bound and then closed: what a door killed outright leaves.
void LeaveStaleSocket(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  ::close(fd);
}

TEST(Watch, AWatcherSeesTheLocalScreenChatsAndRecallsTheCaller) {
  Node node;
  HeadlessCall call(node);
  DoorProcess& door = call.door;
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  const std::string socket = node.File(kSocket);
  ASSERT_TRUE(WaitForFile(door, socket));
  struct stat made = {};
  ASSERT_EQ(::lstat(socket.c_str(), &made), 0);
  EXPECT_TRUE(S_ISSOCK(made.st_mode));
  EXPECT_EQ(made.st_mode & 0777, 0600u);

  door.PumpUntilQuiet(0.5, 5);
  const std::string before = door.caller_bytes;
  WatcherProcess watcher(node.path());
  AttachedTo(watcher, Footer("1", kCaller, true));
  ExpectShowsWatchedScreen(door, watcher, "attaching at the main menu");
  EXPECT_EQ(door.caller_bytes, before);  // attaching sends the caller nothing
  // The status bars in their colours: red (terminal colour 1) and blue (4), the name bright white.
  EXPECT_EQ(watcher.screen.ForegroundAt(24, 1), 1);
  EXPECT_EQ(watcher.screen.ForegroundAt(25, 1), 4);
  EXPECT_EQ(watcher.screen.ForegroundAt(24, 2), 15);

  door.Type("B");
  ASSERT_TRUE(door.WaitForCaller("Press Any Key", 15)) << door.caller.Text();
  ExpectShowsWatchedScreen(door, watcher, "the odds panel");
  door.Type("x");
  ASSERT_TRUE(door.WaitForCaller("Insert your bet", 15)) << door.caller.Text();
  door.Type("10\r");
  ASSERT_TRUE(door.WaitForCaller("HOLD", 15)) << door.caller.Text();
  ExpectShowsWatchedScreen(door, watcher, "the deal");
  door.Type("13");
  ASSERT_TRUE(door.WaitForCaller("DROP", 15)) << door.caller.Text();
  ExpectShowsWatchedScreen(door, watcher, "two toggles");

  watcher.Type(kF7);
  ASSERT_TRUE(door.WaitForCaller("<Chat Mode Engaged>", 10)) << door.caller.Text();
  ASSERT_TRUE(watcher.WaitFor("<Chat Mode Engaged>")) << watcher.screen.Text();
  watcher.Type("Hello from the sysop\r");
  ASSERT_TRUE(door.WaitForCaller("Hello from the sysop", 10)) << door.caller.Text();
  door.Type("hi sysop");
  ASSERT_TRUE(door.WaitForCaller("hi sysop", 10)) << door.caller.Text();
  ExpectShowsWatchedScreen(door, watcher, "a chat");
  watcher.Type("\x1b");
  ASSERT_TRUE(door.WaitForCaller("<Chat Mode Ended>", 10)) << door.caller.Text();
  ASSERT_TRUE(door.WaitForCaller("to continue", 10));
  door.Type("\r");
  Settle(door, {&watcher}, 0.3);

  watcher.Type(kF10);
  ASSERT_TRUE(door.WaitForCaller("has requested that you return to KESTREL POINT . . .", 10))
      << door.caller.Text();
  ASSERT_EQ(door.WaitExit(10), 0);
  ASSERT_EQ(watcher.WaitExit(10), 0);
  EXPECT_TRUE(watcher.screen.Contains("The call on node 1 has ended.")) << watcher.screen.Text();
  EXPECT_FALSE(Exists(socket));
}

// Where the local console prints differently (a line end before the text remotely and after
// it locally, scrolling in rows 1 to 23 locally and on the whole screen remotely), the watcher
// still shows the caller's screen, in both output modes.
class CallersScreen : public ::testing::TestWithParam<const char*> {
 protected:
  static NodeSetup InMode() {
    NodeSetup setup;
    setup.output = GetParam();
    return setup;
  }
};

TEST_P(CallersScreen, AfterTheIdleWarningTheWatcherShowsWhatTheCallerSees) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs faketime, which the sanitizer runtime bypasses";
#endif
  Node node(InMode());
  DoorOptions options = HeadlessCall::Options(node);
  options.faketime = "+0 x40";  // the two idle minutes in three seconds
  DoorProcess door(node.path(), options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  ASSERT_TRUE(WaitForFile(door, node.File(kSocket)));
  WatcherProcess watcher(node.path());
  AttachedTo(watcher, Footer("1", kCaller, true));
  ExpectShowsCallersRows(door, watcher, "attaching");
  ASSERT_TRUE(door.WaitForCaller("You have 1 minute to enter a command", 20)) << door.caller.Text();
  ExpectShowsCallersRows(door, watcher, "the idle warning");
  door.Type("S");  // everything printed after the warning
  ASSERT_TRUE(door.WaitForCaller("Best Score This Year", 15)) << door.caller.Text();
  ExpectShowsCallersRows(door, watcher, "the top scores after the warning");
  door.Type("\r");
  ASSERT_TRUE(door.WaitForCaller("Choice -=>", 15)) << door.caller.Text();
  ExpectShowsCallersRows(door, watcher, "the menu after the warning");
}

TEST_P(CallersScreen, ThroughAChatAndALongLineTheWatcherShowsWhatTheCallerSees) {
  Node node(InMode());
  HeadlessCall call(node);
  DoorProcess& door = call.door;
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  ASSERT_TRUE(WaitForFile(door, node.File(kSocket)));
  WatcherProcess watcher(node.path());
  AttachedTo(watcher, Footer("1", kCaller, true));

  watcher.Type(kF7);
  ASSERT_TRUE(door.WaitForCaller("<Chat Mode Engaged>", 10)) << door.caller.Text();
  watcher.Type("Hello from the sysop\r");
  ASSERT_TRUE(door.WaitForCaller("Hello from the sysop", 10)) << door.caller.Text();
  door.Type("hi sysop\r");
  ASSERT_TRUE(watcher.WaitFor("hi sysop")) << watcher.screen.Text();
  ExpectShowsCallersRows(door, watcher, "lines of a chat");
  watcher.Type("\x1b");
  ASSERT_TRUE(door.WaitForCaller("<Chat Mode Ended>", 10)) << door.caller.Text();
  ASSERT_TRUE(door.WaitForCaller("to continue", 10)) << door.caller.Text();
  ExpectShowsCallersRows(door, watcher, "the end of the chat");
  door.Type("\r");
  door.Pump(0.3);
  ExpectShowsCallersRows(door, watcher, "the Enter after the chat");

  door.Type("I");  // the instructions' pager reads a line at its prompt
  ASSERT_TRUE(door.WaitForCaller("to end.", 15)) << door.caller.Text();
  ExpectShowsCallersRows(door, watcher, "an instructions page");
  door.Type(std::string(130, 'x'));  // wraps twice at the bottom of the screen
  ExpectShowsCallersRows(door, watcher, "a long line typed at the pager");
  door.Type("\r");
  ASSERT_TRUE(door.WaitForCaller("to end.", 15)) << door.caller.Text();
  ExpectShowsCallersRows(door, watcher, "the page after the long line");
}

// Hands played (bet 1, drop two, draw, stay) from the bet prompt until the caller has
// received at least bytes more than now. Each key is answered before the next is typed
// (in the compact mode an answer may send only what changed).
void PlayHandsFor(DoorProcess& door, std::size_t bytes) {
  const std::size_t until = door.caller_bytes.size() + bytes;
  for (int hand = 0; hand < 300 && door.caller_bytes.size() < until; ++hand) {
    for (const char* key : {"1\r", "1", "3", "D", "S"}) {
      const std::size_t from = door.caller_bytes.size();
      door.Type(key);
      ASSERT_TRUE(door.WaitUntil([&] { return door.caller_bytes.size() > from; }, 15))
          << "hand " << hand << ", key " << key << "\n"
          << door.caller.Text();
      door.PumpUntilQuiet(0.02, 5);
    }
  }
  ASSERT_GE(door.caller_bytes.size(), until);
}

// A watcher that attaches after much output unwatched (the hands of a long call, redrawn
// without a clear of the whole screen), and one that attaches again after more of it, each
// sees the caller's screen from its first paint. (What the watch point does past the most it
// keeps is the unit tests' business: reaching it here would take hundreds of hands.)
TEST_P(CallersScreen, AWatcherAttachingLateInALongCallShowsWhatTheCallerSees) {
  Node node(InMode());
  HeadlessCall call(node);
  DoorProcess& door = call.door;
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  ASSERT_TRUE(WaitForFile(door, node.File(kSocket)));
  ASSERT_NO_FATAL_FAILURE(ToBetPrompt(door));
  ASSERT_NO_FATAL_FAILURE(PlayHandsFor(door, 64 * 1024));
  door.Type("1\r");  // in the middle of a hand
  door.PumpUntilQuiet(0.3, 5);
  {
    WatcherProcess watcher(node.path());
    AttachedTo(watcher, Footer("1", kCaller, true));
    ExpectShowsCallersRows(door, watcher, "attaching in the middle of a hand");
    door.Type("D");
    ExpectShowsCallersRows(door, watcher, "the draw, watched");
    watcher.Type(kDetach);
    ASSERT_EQ(watcher.WaitExit(10), 0);
  }
  door.Type("S");
  door.PumpUntilQuiet(0.3, 5);
  ASSERT_NO_FATAL_FAILURE(PlayHandsFor(door, 16 * 1024));
  door.PumpUntilQuiet(0.3, 5);
  WatcherProcess again(node.path());
  AttachedTo(again, Footer("1", kCaller, true));
  ExpectShowsCallersRows(door, again, "attaching again after hands unwatched");
}

INSTANTIATE_TEST_SUITE_P(Watch, CallersScreen, ::testing::Values("STANDARD", "COMPACT"));

TEST(Watch, ASecondWatcherLooksOnAndAKilledOneLeavesTheCallUnharmed) {
  Node node;
  HeadlessCall call(node);
  DoorProcess& door = call.door;
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  ASSERT_TRUE(WaitForFile(door, node.File(kSocket)));

  WatcherProcess first(node.path());
  AttachedTo(first, Footer("1", kCaller, true));
  WatcherProcess second(node.path());
  AttachedTo(second, Footer("1", kCaller, false));
  EXPECT_FALSE(first.screen.Contains("looking on"));
  second.Type(kF7);
  second.Type("typed by the second");
  Settle(door, {&first, &second}, 1.0);
  EXPECT_EQ(door.caller_bytes.find("<Chat Mode Engaged>"), std::string::npos);
  EXPECT_EQ(door.caller_bytes.find("typed by the second"), std::string::npos);

  // A terminal too small for the screen is told so; Ctrl-] still detaches.
  WatcherOptions small;
  small.rows = 24;
  WatcherProcess cramped(node.path(), small);
  ASSERT_TRUE(cramped.WaitFor("Terminal is 80x24; the door's screen needs 80x25"))
      << cramped.screen.Text();
  cramped.Type(kDetach);
  ASSERT_EQ(cramped.WaitExit(10), 0);
  EXPECT_TRUE(cramped.screen.Contains("Detached from node 1; the call goes on."));

  // The typing watcher killed outright, and a client that attaches and never reads.
  first.Kill();
  int stalled = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, node.File(kSocket).c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::connect(stalled, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::send(stalled, "A\0\0", 3, 0), 3);

  // The keyboard passes to the one left.
  ASSERT_TRUE(second.WaitUntil([&] { return !second.screen.Contains("looking on"); }, 10))
      << second.screen.Text();
  for (int round = 0; round < 3; ++round) {
    door.Type("S");
    ASSERT_TRUE(door.WaitForCaller("Best Score This Year", 15)) << door.caller.Text();
    door.Type("\r");
    ASSERT_TRUE(door.WaitForCaller("Choice -=>", 15)) << door.caller.Text();
    Settle(door, {&second}, 0.1);
  }
  ASSERT_TRUE(door.Running());
  ExpectShowsWatchedScreen(door, second, "a watcher killed");
  door.PumpUntilQuiet(0.5, 5);
  const std::string before_detach = door.caller_bytes;
  second.Type(kDetach);
  ASSERT_EQ(second.WaitExit(10), 0);
  door.PumpUntilQuiet(0.5, 5);
  EXPECT_EQ(door.caller_bytes, before_detach);  // detaching sends the caller nothing
  EXPECT_TRUE(second.screen.Contains("Detached from node 1; the call goes on."));

  door.Type("Q");
  ASSERT_TRUE(door.WaitForCaller("Would you like to see the scores <y/N>?", 10));
  door.Type("N");
  ASSERT_TRUE(door.WaitForCaller("Please wait for the BBS to reload . . .", 10));
  ASSERT_EQ(door.WaitExit(10), 0);
  ::close(stalled);
  EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 0);
  EXPECT_FALSE(Exists(node.File(kSocket)));
}

TEST(Watch, AnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  Node node;
  ASSERT_EQ(::chmod(node.path().c_str(), 0755), 0);  // the other user may look in the folder
  HeadlessCall call(node);
  DoorProcess& door = call.door;
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  const std::string socket = node.File(kSocket);
  ASSERT_TRUE(WaitForFile(door, socket));
  WatcherOptions other;
  other.as_user = true;
  other.uid = kNobody;
  {
    // The other user's watcher expects a door of its own user and does not even connect.
    WatcherProcess watcher(node.path(), other);
    const int code = watcher.WaitExit(10);
    // A build tree in a folder closed to other users (a clone under /root) cannot be run.
    if (code == 127) GTEST_SKIP() << "the user nobody cannot run " << FIVEDRAW_BINARY;
    ASSERT_EQ(code, 1) << watcher.screen.Text();
    EXPECT_TRUE(Printed(watcher,
                        "Not watching FIVEDRAW.N1.SOCK: it belongs to user root (0), not to the "
                        "door's user nobody (65534), this watcher's own"))
        << watcher.screen.Text();
  }
  {
    // Named as the door's user, root: the socket's mode keeps the other user out.
    other.args = {"--door-user=root"};
    WatcherProcess watcher(node.path(), other);
    ASSERT_EQ(watcher.WaitExit(10), 1) << watcher.screen.Text();
    EXPECT_TRUE(watcher.screen.Contains("Cannot watch FIVEDRAW.N1.SOCK: Permission denied"))
        << watcher.screen.Text();
  }
  {
    // And should the mode be opened up, the door itself refuses, and logs it.
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
    WatcherProcess watcher(node.path(), other);
    ASSERT_EQ(watcher.WaitExit(10), 1) << watcher.screen.Text();
    EXPECT_TRUE(watcher.screen.Contains("the door refused this user")) << watcher.screen.Text();
    EXPECT_NE(node.Read("FIVEDRAW.ERR").find("Watcher refused: user 65534"), std::string::npos)
        << node.Read("FIVEDRAW.ERR");
  }
  door.Type("S");  // the call goes on untouched
  ASSERT_TRUE(door.WaitForCaller("Best Score This Year", 15)) << door.caller.Text();
}

// A listening socket at path made by the user nobody, as another user of a shared node folder
// could make one before the door starts; the test holds it and plays the impostor, a screen
// that asks for the sysop's password, to whoever connects.
class Impostor {
 public:
  explicit Impostor(const std::string& path) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
    made_ = testing_support::RunAsOtherUser([&] {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address = {};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      ::umask(0);  // anyone may connect
      if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
          ::listen(fd, 8) != 0)
        throw std::runtime_error("cannot listen");
      // The listening socket, still nobody's, handed to the test.
      char one = 1;
      iovec data{&one, 1};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
      msghdr message = {};
      message.msg_iov = &data;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      cmsghdr* header = CMSG_FIRSTHDR(&message);
      header->cmsg_level = SOL_SOCKET;
      header->cmsg_type = SCM_RIGHTS;
      header->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
      if (::sendmsg(pair[1], &message, 0) != 1) throw std::runtime_error("cannot hand over");
    });
    char one = 0;
    iovec data{&one, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message = {};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (made_ && ::recvmsg(pair[0], &message, MSG_DONTWAIT) == 1) {
      cmsghdr* header = CMSG_FIRSTHDR(&message);
      if (header != nullptr && header->cmsg_type == SCM_RIGHTS)
        std::memcpy(&listen_fd_, CMSG_DATA(header), sizeof listen_fd_);
    }
    ::close(pair[0]);
    ::close(pair[1]);
  }
  ~Impostor() {
    for (int fd : connections_) ::close(fd);
    if (listen_fd_ >= 0) ::close(listen_fd_);
  }
  bool Listening() const { return listen_fd_ >= 0; }

  // Takes the connections waiting, greets each with a call's summary and a password prompt,
  // and reads what they sent.
  void Serve() {
    for (pollfd p{listen_fd_, POLLIN, 0}; ::poll(&p, 1, 0) > 0;) {
      const int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) break;
      connections_.push_back(fd);
      const std::string prompt = "Enter the sysop password:";
      std::string screen = {1, 1, 1, 1, 1, static_cast<char>(prompt.size())};
      for (char c : prompt) screen += {c, 7};
      std::string summary = "1";
      for (const char* field : {"Jane Caller", "28", "61"}) summary += '\0' + std::string(field);
      const std::string greeting = Encode('C', summary) + Encode('S', screen);
      ::send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL);
    }
    for (int fd : connections_) {
      char bytes[256];
      ssize_t n = 0;
      while ((n = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT)) > 0)
        received += std::string(bytes, static_cast<std::size_t>(n));
    }
  }
  std::size_t Connections() const { return connections_.size(); }

  std::string received;  // every byte anyone sent the impostor

 private:
  static std::string Encode(char kind, const std::string& payload) {
    return std::string{kind, static_cast<char>(payload.size() & 0xFF),
                       static_cast<char>(payload.size() >> 8)} +
           payload;
  }

  bool made_ = false;
  int listen_fd_ = -1;
  std::vector<int> connections_;
};

TEST(Watch, AnImpostorsSocketKeepsTheCallUnwatchedButIsNeverAttachedTo) {
  if (::geteuid() != 0) GTEST_SKIP() << "a socket of another user needs root";
  Node node;
  ASSERT_EQ(::chmod(node.path().c_str(), 01777), 0);  // a board's shared folder
  const std::string socket = node.File(kSocket);
  Impostor impostor(socket);
  ASSERT_TRUE(impostor.Listening());
  HeadlessCall call(node);
  DoorProcess& door = call.door;
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  // The door names the socket's user.
  ASSERT_TRUE(door.WaitUntil([&] { return node.Exists("FIVEDRAW.ERR"); }, 10));
  EXPECT_NE(node.Read("FIVEDRAW.ERR")
                .find("Watch point FIVEDRAW.N1.SOCK not opened: user nobody (65534) is "
                      "listening on it"),
            std::string::npos)
      << node.Read("FIVEDRAW.ERR");
  impostor.Serve();  // the door's look at the socket
  const std::size_t seen_by_door = impostor.Connections();

  // Root's watcher expects the folder's owner, root: the socket file is another user's, and
  // once it is made root's, the process listening on it still is.
  const struct {
    bool chowned;
    const char* refusal;
  } kCases[] = {
      {false,
       "Not watching FIVEDRAW.N1.SOCK: it belongs to user nobody (65534), not to the door's "
       "user root (0), the node folder's owner"},
      {true, "Not watching FIVEDRAW.N1.SOCK: user nobody (65534) listens on it (process "},
  };
  for (const auto& c : kCases) {
    if (c.chowned) {
      ASSERT_EQ(::chown(socket.c_str(), 0, 0), 0);
    }
    WatcherProcess watcher(node.path());
    int code = -1;
    ASSERT_TRUE(watcher.WaitUntil(
        [&] {
          impostor.Serve();
          return (code = watcher.WaitExit(0)) >= 0;
        },
        10));
    EXPECT_EQ(code, 1) << watcher.screen.Text();
    EXPECT_TRUE(Printed(watcher, c.refusal)) << watcher.screen.Text();
    EXPECT_TRUE(watcher.screen.Contains("No call to watch in")) << watcher.screen.Text();
    EXPECT_FALSE(watcher.screen.Contains("password")) << watcher.screen.Text();
    impostor.Serve();
    EXPECT_EQ(impostor.received, "");  // not one byte, not one key
  }
  EXPECT_EQ(impostor.Connections(), seen_by_door + 1);  // only the listener's check connected

  // A sysop who names that user as the door's gets what they asked for.
  ASSERT_EQ(::chown(socket.c_str(), kNobody, kNobody), 0);
  WatcherOptions trusting;
  trusting.args = {"--door-user=65534"};
  WatcherProcess watcher(node.path(), trusting);
  ASSERT_TRUE(watcher.WaitUntil(
      [&] {
        impostor.Serve();
        return watcher.screen.Contains("Enter the sysop password:");
      },
      10))
      << watcher.screen.Text();
  impostor.Serve();
  EXPECT_EQ(impostor.received, std::string("A\0\0", 3));
  door.Type("S");  // the call itself goes on
  ASSERT_TRUE(door.WaitForCaller("Best Score This Year", 15)) << door.caller.Text();
}

// A board that runs its doors as another user than the folder's owner: root names it.
TEST(Watch, RootAttachesToTheDoorsUserItNames) {
  if (::geteuid() != 0) GTEST_SKIP() << "a door of another user needs root";
  Node node;
  ASSERT_EQ(::chmod(node.path().c_str(), 01777), 0);
  DoorOptions options = HeadlessCall::Options(node);
  options.uid = kNobody;
  DoorProcess door(node.path(), options);
  door.Start();
  if (!door.WaitForCaller("*****", 20)) GTEST_SKIP() << "the user nobody cannot run the door";
  ToMenu(door);
  ASSERT_TRUE(WaitForFile(door, node.File(kSocket)));
  {
    WatcherProcess watcher(node.path());
    ASSERT_EQ(watcher.WaitExit(10), 1) << watcher.screen.Text();
    EXPECT_TRUE(Printed(watcher,
                        "it belongs to user nobody (65534), not to the door's user root (0), "
                        "the node folder's owner"))
        << watcher.screen.Text();
  }
  WatcherOptions named;
  named.args = {"--door-user=nobody"};
  WatcherProcess watcher(node.path(), named);
  AttachedTo(watcher, Footer("1", kCaller, true));
  ExpectShowsCallersRows(door, watcher, "attaching to the named user's door");
  watcher.Type(kDetach);
  ASSERT_EQ(watcher.WaitExit(10), 0);
}

// A door that may not even reach the socket in its way (another user's, mode 0600) names
// that socket's user.
TEST(Watch, TheDoorNamesTheUserOfASocketItCannotReach) {
  if (::geteuid() != 0) GTEST_SKIP() << "a door of another user needs root";
  Node node;
  ASSERT_EQ(::chmod(node.path().c_str(), 01777), 0);
  const int root_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, node.File(kSocket).c_str(), sizeof address.sun_path - 1);
  const mode_t mask = ::umask(0177);
  ASSERT_EQ(::bind(root_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::umask(mask);
  ASSERT_EQ(::listen(root_socket, 4), 0);
  DoorOptions options = HeadlessCall::Options(node);
  options.uid = kNobody;
  DoorProcess door(node.path(), options);
  door.Start();
  if (!door.WaitForCaller("*****", 20)) GTEST_SKIP() << "the user nobody cannot run the door";
  ToMenu(door);
  ASSERT_TRUE(door.WaitUntil([&] { return node.Exists("FIVEDRAW.ERR"); }, 10));
  EXPECT_NE(node.Read("FIVEDRAW.ERR")
                .find("Watch point FIVEDRAW.N1.SOCK not opened: a socket of user root (0) is in "
                      "the way (Permission denied)"),
            std::string::npos)
      << node.Read("FIVEDRAW.ERR");
  ::close(root_socket);
}

// Sockets that never answer: the watcher asks them all at once, and prints their names as
// glyphs, never as the escape sequences they hold.
TEST(Watch, SilentSocketsAreAskedAtOnceAndTheirNamesNeverSteerTheTerminal) {
  Node node;
  const std::vector<std::string> names = {"FIVEDRAW.N1\x1b]0;OWNED\x07\x1b[31m.SOCK",
                                          "FIVEDRAW.N2.SOCK", "FIVEDRAW.N3.SOCK",
                                          "FIVEDRAW.N4.SOCK", "FIVEDRAW.N5.SOCK"};
  std::vector<int> silent;
  for (const std::string& name : names) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, node.File(name).c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << name;
    ASSERT_EQ(::listen(fd, 4), 0);
    silent.push_back(fd);
  }
  WatcherProcess watcher(node.path());
  // All five connections are open together: none is given up before the last is made.
  std::vector<int> accepted(names.size(), -1);
  bool together = false;
  ASSERT_TRUE(watcher.WaitUntil(
      [&] {
        for (std::size_t i = 0; i < names.size(); ++i)
          if (accepted[i] < 0) accepted[i] = ::accept(silent[i], nullptr, nullptr);
        for (int fd : accepted) {
          char byte;
          if (fd < 0) return false;
          if (::recv(fd, &byte, 1, MSG_DONTWAIT) == 0) return true;  // one already given up
        }
        together = true;
        return true;
      },
      10));
  EXPECT_TRUE(together);
  ASSERT_EQ(watcher.WaitExit(10), 1) << watcher.screen.Text();
  EXPECT_TRUE(
      watcher.screen.Contains("Cannot watch FIVEDRAW.N1\u2190]0;OWNED\u2022\u2190[31m.SOCK: "
                              "the door did not answer"))
      << watcher.screen.Text();
  EXPECT_TRUE(watcher.screen.Contains("Cannot watch FIVEDRAW.N5.SOCK: the door did not answer"));
  EXPECT_TRUE(watcher.screen.Contains("No call to watch in"));
  EXPECT_EQ(watcher.bytes.find('\x1b'), std::string::npos);
  EXPECT_EQ(watcher.bytes.find('\x07'), std::string::npos);
  for (int fd : accepted) ::close(fd);
  for (int fd : silent) ::close(fd);
}

TEST(Watch, AStaleSocketIsReplacedAndALiveOneIsLeftAlone) {
  Node node;
  const std::string socket = node.File(kSocket);
  LeaveStaleSocket(socket);
  {
    HeadlessCall call(node);
    call.door.Start();
    ToMenu(call.door);
    WatcherProcess watcher(node.path());
    AttachedTo(watcher, Footer("1", kCaller, true));
    watcher.Type(kDetach);
    ASSERT_EQ(watcher.WaitExit(10), 0);
  }  // the door is killed: its socket stays behind

  Node other;
  const std::string live_path = other.File(kSocket);
  int live = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, live_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(live, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(live, 4), 0);
  struct stat before = {};
  ASSERT_EQ(::lstat(live_path.c_str(), &before), 0);
  HeadlessCall call(other);
  call.door.Start();
  ToMenu(call.door);
  call.door.Type("Q");
  ASSERT_TRUE(call.door.WaitForCaller("Would you like to see the scores <y/N>?", 10));
  call.door.Type("N");
  ASSERT_EQ(call.door.WaitExit(10), 0);
  struct stat after = {};
  ASSERT_EQ(::lstat(live_path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_NE(other.Read("FIVEDRAW.ERR").find("another door is listening on it"), std::string::npos)
      << other.Read("FIVEDRAW.ERR");
  ::close(live);
}

TEST(Watch, TheWatcherListsTheCallsAndAttachesToTheOneChosen) {
  Node node;
  HeadlessCall first(node);
  first.door.Start();
  ToMenu(first.door);
  // A second call in the same folder, on node 2.
  std::filesystem::create_directory(node.File("node2"));
  std::string drop = node.Read("DOOR.SYS");
  std::size_t line4 = 0;
  for (int i = 0; i < 3; ++i) line4 = drop.find("\r\n", line4) + 2;
  drop.replace(line4, drop.find("\r\n", line4) - line4, "2");
  drop.replace(drop.find(kCaller), std::strlen(kCaller), "Other Caller");
  WriteFile(node.File("node2/DOOR.SYS"), drop);
  DoorOptions options;
  options.args = {node.File("node2/DOOR.SYS")};
  DoorProcess second(node.path(), options);
  second.Start();
  ASSERT_TRUE(second.WaitForCaller("*****", 20)) << second.caller.Text();
  ASSERT_TRUE(WaitForFile(second, node.File("FIVEDRAW.N2.SOCK")));

  WatcherProcess watcher(node.path());
  ASSERT_TRUE(watcher.WaitFor("Watch which node?")) << watcher.screen.Text();
  EXPECT_TRUE(watcher.screen.Contains("Jane Caller")) << watcher.screen.Text();
  EXPECT_TRUE(watcher.screen.Contains("Other Caller")) << watcher.screen.Text();
  EXPECT_TRUE(watcher.screen.Contains("29 min") || watcher.screen.Contains("28 min"))
      << watcher.screen.Text();
  watcher.Type("2\r");
  AttachedTo(watcher, Footer("2", "Other Caller", true));
  watcher.Type(kDetach);
  ASSERT_EQ(watcher.WaitExit(10), 0);
  EXPECT_TRUE(watcher.screen.Contains("Detached from node 2; the call goes on."));
}

}  // namespace
}  // namespace e2e
