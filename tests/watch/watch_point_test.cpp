#include "watch/watch_point.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "support/temp_dir.h"

namespace watch {
namespace {

// A relative name, so connect, lstat and access all look in the working directory. Its 16
// characters and the closing NUL fit in sun_path, which the strcpy in Client relies on.
constexpr const char* kName = "FIVEDRAW.N3.SOCK";

// A watcher's end of the socket, driven by the test.
class Client {
 public:
  Client() {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, kName);
    // Connecting succeeds once the listening socket has queued the connection, so a client can be
    // made, and can even send, before the point has accepted it in Service.
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { ::close(fd_); }
  bool connected() const { return connected_; }
  void Send(const std::string& bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  // The messages that have arrived; false once the door has closed the connection.
  bool Receive(std::vector<Message>& messages) {
    char bytes[65536];
    bool open = true;
    while (open) {
      pollfd p{fd_, POLLIN, 0};
      // A timeout of 0 means that Receive never blocks: with nothing to read the connection counts
      // as open and the loop ends.
      if (::poll(&p, 1, 0) <= 0) break;
      ssize_t n = ::recv(fd_, bytes, sizeof bytes, 0);
      if (n > 0)
        buffer_.append(bytes, static_cast<std::size_t>(n));
      else
        open = false;
    }
    // Messages are taken even after the connection has closed, so the last ones come out together
    // with the false result. An incomplete message stays in buffer_ for the next call.
    Message message;
    while (TakeMessage(buffer_, message) == Take::kMessage) messages.push_back(message);
    return open;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

struct Fixture {
  Fixture() {
    point.SetLog([this](const std::string& line) { log.push_back(line); });
    point.SetSummary([] { return CallSummary{"3", "Jane Caller", 28, 61}; });
  }
  testing_support::TempDir dir;
  pc::Renderer console_renderer;
  pc::FakeKeyboard console_keyboard;
  std::vector<std::string> log;
  pc::TextScreen screen;
  WatchPoint point{console_renderer, console_keyboard};  // closed before the screen goes
};

TEST(WatchPoint, TheFirstWatcherTypesALaterOneOnlyLooksOn) {
  Fixture f;
  ASSERT_TRUE(f.point.Listen(kName));
  struct stat made = {};
  ASSERT_EQ(::lstat(kName, &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0600u);
  pc::Keyboard& keyboard = f.point.keyboard();
  keyboard.Trap(pc::kKeyF7, true);

  Client typist, looker;
  ASSERT_TRUE(typist.connected() && looker.connected());
  typist.Send(Encode(Kind::kAttach));
  f.point.Service();
  looker.Send(Encode(Kind::kAttach));
  f.point.Service();
  looker.Send(Encode(Kind::kKey, "L"));
  typist.Send(Encode(Kind::kKey, "x") + Encode(Kind::kKey, pc::kKeyF7));
  f.point.Service();
  f.console_keyboard.Type("c");
  EXPECT_EQ(keyboard.ReadKey(), "c");
  EXPECT_EQ(keyboard.ReadKey(), "x");
  EXPECT_EQ(keyboard.ReadKey(), "");  // F7 is held for the hot key, "L" never arrives
  EXPECT_TRUE(keyboard.TakeKey(pc::kKeyF7));

  f.screen.Write("hello");
  f.point.renderer().Present(f.screen);
  std::vector<Message> to_typist, to_looker;
  ASSERT_TRUE(typist.Receive(to_typist));
  ASSERT_TRUE(looker.Receive(to_looker));
  ASSERT_EQ(to_typist.size(), 3u);  // summary, role, screen
  const std::optional<CallSummary> call = DecodeSummary(to_typist[0].payload);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->caller, "Jane Caller");
  EXPECT_EQ(to_typist[1].payload, "1");
  ASSERT_EQ(to_looker.size(), 3u);
  EXPECT_EQ(to_looker[1].payload, "0");
  pc::TextScreen shown;
  ASSERT_TRUE(ApplyScreen(to_looker[2].payload, shown));
  EXPECT_EQ(shown.RowText(1), f.screen.RowText(1));
}

// Once the door has sent the caller anything, a watcher sees rows 1 to 23 as the caller's
// terminal shows them, whatever the local screen has there, and the local status rows.
TEST(WatchPoint, AWatcherSeesTheCallersRowsOverTheLocalStatusRows) {
  Fixture f;
  ASSERT_TRUE(f.point.Listen(kName));
  Client client;
  client.Send(Encode(Kind::kAttach));
  f.point.Service();
  f.screen.Write("local text\r\n");
  f.screen.PutCell(25, 1, pc::Cell{'S', 0x1F});
  f.point.CallerSent("\x1b[2J\x1b[H\n\rcaller text");  // the line end before the text
  f.point.renderer().Present(f.screen);
  std::vector<Message> messages;
  ASSERT_TRUE(client.Receive(messages));
  ASSERT_EQ(messages.back().kind, Kind::kScreen);
  pc::TextScreen shown;
  ASSERT_TRUE(ApplyScreen(messages.back().payload, shown));
  EXPECT_EQ(shown.RowText(1), std::string(80, ' '));
  EXPECT_EQ(shown.RowText(2).substr(0, 12), "caller text ");
  EXPECT_EQ(shown.At(25, 1), (pc::Cell{'S', 0x1F}));
  EXPECT_EQ(shown.CursorRow(), 2);
  EXPECT_EQ(shown.CursorColumn(), 12);
}

TEST(WatchPoint, AWatcherThatStopsReadingIsDroppedAndNeverHoldsTheDoor) {
  Fixture f;
  ASSERT_TRUE(f.point.Listen(kName));
  Client stalled;
  stalled.Send(Encode(Kind::kAttach));
  f.point.Service();
  ASSERT_EQ(f.point.Connections(), 1u);
  // Every frame changes every cell; the watcher reads none of them.
  int frames = 0;
  for (; frames < 5000 && f.point.Connections() > 0; ++frames) {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        f.screen.PutCell(r, c, pc::Cell{static_cast<std::uint8_t>('A' + frames % 26), 7});
    f.point.renderer().Present(f.screen);
  }
  EXPECT_EQ(f.point.Connections(), 0u) << frames << " frames";
  ASSERT_FALSE(f.log.empty());
  EXPECT_EQ(f.log.back(), "Watcher disconnected: it stopped taking the screen");
  Client next;  // the door still takes watchers
  f.point.Service();
  EXPECT_EQ(f.point.Connections(), 1u);
}

TEST(WatchPoint, NonsenseFromAWatcherDropsIt) {
  Fixture f;
  ASSERT_TRUE(f.point.Listen(kName));
  // In turn: an unknown kind, a key of three bytes, a kind that the door sends, an attach with a
  // payload, and a key announcing 0xFFFF = 65535 bytes. The last must be dropped on its length, as
  // only 2000 of those bytes ever come.
  for (const std::string& nonsense :
       {std::string("Zzz"), Encode(Kind::kKey, "abc"), Encode(Kind::kScreen, "xyz"),
        Encode(Kind::kAttach, "x"), std::string("K\xff\xff") + std::string(2000, 'k')}) {
    Client client;
    // Accepts the client first, so that the count of 0 below means it was dropped and not that it
    // was never taken in.
    f.point.Service();
    ASSERT_EQ(f.point.Connections(), 1u);
    client.Send(nonsense);
    f.point.Service();
    EXPECT_EQ(f.point.Connections(), 0u) << nonsense.substr(0, 8);
  }
}

TEST(WatchPoint, ClosingTellsTheWatchersAndRemovesOnlyItsOwnSocket) {
  Fixture f;
  ASSERT_TRUE(f.point.Listen(kName));
  Client client;
  client.Send(Encode(Kind::kAttach));
  f.point.Service();
  f.point.renderer().Present(f.screen);
  f.screen.Write("bye");  // the last change reaches the watcher with the end
  f.point.Close();
  std::vector<Message> messages;
  EXPECT_FALSE(client.Receive(messages));  // closed after the end
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages.back().kind, Kind::kEnded);
  EXPECT_EQ(messages[messages.size() - 2].kind, Kind::kScreen);
  EXPECT_NE(::access(kName, F_OK), 0);

  // A file in the way is never taken for a socket, and stays.
  f.dir.Write(kName, "not a socket");
  WatchPoint other(f.console_renderer, f.console_keyboard);
  // The fixture's log is set on its own point only, so this one needs a callback to the same list.
  other.SetLog([&](const std::string& line) { f.log.push_back(line); });
  EXPECT_FALSE(other.Listen(kName));
  EXPECT_EQ(f.dir.Read(kName), "not a socket");
  EXPECT_EQ(f.log.back(),
            "Watch point FIVEDRAW.N3.SOCK not opened: a file of that name is in the way");
}

}  // namespace
}  // namespace watch
