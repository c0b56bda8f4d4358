// Callers and boards as they are today: telnet clients' Enter, a caller's XOFF, read-only
// drop files, hang-ups during the timed waits, refusals on standard error, misconfigured
// nodes, a node number after the drop file, and an xterm-style caller's screen.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "call_steps.h"
#include "door_process.h"
#include "node.h"

namespace e2e {
namespace {

constexpr const char* kCaller = "Jane Caller";
constexpr uid_t kOtherUser = 65534;  // the user nobody

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

std::string StandardError(const Node& node) { return node.Read("stderr.txt"); }

// True when the user nobody may run the build's binary (not
// so for a build tree in a folder closed to other users, such as a clone under /root).
bool OtherUserCanRun() {
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(2);
    ::_exit(::access(FIVEDRAW_BINARY, X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// How a caller's client sends keys and Enter.
struct Client {
  const char* name;
  std::string enter;
  bool line_mode;  // the whole line, Enter included, leaves in one piece
};

class EnterTest : public testing::TestWithParam<Client> {
 protected:
  // A key at a one-key prompt: a line-mode client sends it as a line of its own.
  void Key(DoorProcess& door, const std::string& key) {
    if (GetParam().line_mode)
      door.Send(key + GetParam().enter, 5);
    else
      door.Type(key);
  }
  void Line(DoorProcess& door, const std::string& text) {
    if (GetParam().line_mode) {
      door.Send(text + GetParam().enter, 5);
    } else {
      door.Type(text);
      door.Send(GetParam().enter, 5);  // a telnet client sends its Enter in one piece
    }
    door.Pump(0.1);
  }
};

// Each client reads the instructions to their end and plays a hand.
TEST_P(EnterTest, ReadsTheInstructionsAndPlaysAHand) {
  Node node;
  DoorProcess door(node.path(), DoorSysCall(node, kCaller));
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));

  Key(door, "I");
  ASSERT_TRUE(door.WaitForCaller("to continue", 15)) << door.caller.Text();
  const std::string banner = "Watch for future Kestrelwood Releases";
  for (int pages = 0; pages < 10 && door.caller_bytes.find(banner) == std::string::npos; ++pages) {
    std::size_t prompts = Count(door.caller_bytes, "to continue");
    Line(door, "");
    door.WaitUntil(
        [&] {
          return Count(door.caller_bytes, "to continue") > prompts ||
                 door.caller_bytes.find(banner) != std::string::npos;
        },
        15);
  }
  ASSERT_NE(door.caller_bytes.find(banner), std::string::npos) << door.caller.Text();
  ASSERT_TRUE(door.WaitForCaller("Choice -=>", 15)) << door.caller.Text();

  Key(door, "B");
  // The odds panel waits for any key: a line-mode client's Enter is that key.
  ASSERT_TRUE(door.WaitForCallerBytes("Press Any Key", 15)) << door.caller.Text();
  if (!GetParam().line_mode) Key(door, "x");
  ASSERT_TRUE(door.WaitForCaller("Insert your bet", 15)) << door.caller.Text();
  Line(door, "10");
  ASSERT_TRUE(door.WaitForCaller("HOLD", 15)) << door.caller.Text();
  door.Type("S");  // stay: paid, and the next bet is asked for
  ASSERT_TRUE(door.WaitForCaller("QUIT", 15)) << door.caller.Text();
  door.Pump(0.3);
  long long money = MoneyLeftShown(door.caller);
  ASSERT_GE(money, 90) << door.caller.Text();
  Line(door, "Q");
  ASSERT_TRUE(door.WaitForCaller("Would you like to see the scores <y/N>?", 15))
      << door.caller.Text();
  Key(door, "N");
  ASSERT_EQ(door.WaitExit(10), 0);
  EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), money);
  // The Enter's second byte never reached a line as a character.
  EXPECT_EQ(door.caller_bytes.find("10\r\x1b"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Clients, EnterTest,
                         testing::Values(Client{"CrLf", "\r\n", false},
                                         Client{"CrNul", std::string("\r\0", 2), false},
                                         Client{"LineMode", "\r\n", true}),
                         [](const testing::TestParamInfo<Client>& info) {
                           return std::string(info.param.name);
                         });

TEST(CallerXoff, HeldForeverEndsAtTheIdleLimitWithTheMoneySaved) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs faketime, which the sanitizer runtime bypasses";
#endif
  Node node;
  DoorOptions options = DoorSysCall(node, kCaller);
  options.faketime = "+0 x40";  // three minutes in under five seconds
  DoorProcess door(node.path(), options);
  door.Start();
  HoldOutputForGoodAtTheBetPrompt(door);
  EXPECT_NE(door.caller_bytes.find("You have not input anything in 3 minutes!!"),
            std::string::npos);
  EXPECT_NE(door.caller_bytes.find("Please wait for the BBS to reload . . ."), std::string::npos);
  EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 100);  // the stake, saved
}

TEST(CallerXoff, XoffThenMoreThanTheRingThenXonGoesOn) {
  Node node;
  DoorProcess door(node.path(), DoorSysCall(node, kCaller));
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  std::string burst = "\x13" + std::string(4096, 'x') + "\x11";
  ASSERT_EQ(door.Send(burst, 10), burst.size());
  door.PumpUntilQuiet(1.0, 30);
  ASSERT_TRUE(door.Running());
  QuitFromMenu(door);
  EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 0);
}

TEST(BoardFiles, ReadOnlyDropFileAndConfigurationPlayACall) {
  Node node;
  DoorOptions options = DoorSysCall(node, kCaller);
  // The board writes its drop files under its own user; the door runs as another one that
  // may read them (and write its own files in the node folder).
  for (const char* name : {"DOOR.SYS", "FIVEDRAW.CFG"}) ::chmod(node.File(name).c_str(), 0444);
  if (::geteuid() == 0) {
    if (!OtherUserCanRun()) GTEST_SKIP() << "the user nobody cannot run " << FIVEDRAW_BINARY;
    options.uid = kOtherUser;
    ASSERT_EQ(::chown(node.path().c_str(), kOtherUser, kOtherUser), 0);
  }
  DoorProcess door(node.path(), options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  QuitFromMenu(door);
  EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 0);
  EXPECT_FALSE(node.Exists("FIVEDRAW.ERR")) << node.Read("FIVEDRAW.ERR");
}

TEST(TimedWaits, HangingUpDuringTheTitleEndsTheDoorWithinASecond) {
  Node node;
  DoorProcess door(node.path(), DoorSysCall(node, kCaller));
  door.Start();
  ASSERT_TRUE(door.WaitForCaller("*****", 20));  // the banner's five-second wait
  door.HangUp();
  ASSERT_EQ(door.WaitExit(1.0), 0);
  EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 0);
  EXPECT_NE(node.Read("FIVEDRAW.ERR").find("Dropped Carrier"), std::string::npos);
}

struct RefusalCase {
  const char* name;
  const char* shown;
};

class RefusalTest : public testing::TestWithParam<RefusalCase> {
 protected:
  // The command line that names the case's refused drop file, written into node.
  static std::vector<std::string> RefusedArgs(const Node& node) {
    const std::string name = GetParam().name;
    if (name == "UnknownKind") {
      // A name of no kind's is read by its form: these lines have none.
      WriteFile(node.File("NODE1.TXT"), "Jane Caller\r\n45\r\n");
      return {"NODE1.TXT"};
    }
    if (name == "PortSeven") return {node.DoorSys(kCaller, 45, true, 7)};
    return {node.File("DOOR.SYS")};  // Missing: a DOOR.SYS that is not there
  }
};

// Each refusal reaches the sysop on standard error once, as the plain line the log holds.
TEST_P(RefusalTest, ShowsOnStandardError) {
  Node node;
  DoorOptions options;
  options.args = RefusedArgs(node);
  DoorProcess door(node.path(), options);
  door.Start();
  ASSERT_EQ(door.WaitExit(10), 0);
  EXPECT_TRUE(door.caller_bytes.empty());
  std::string log = node.Read("FIVEDRAW.ERR");
  ASSERT_NE(log.find(GetParam().shown), std::string::npos) << log;
  std::string line = log.substr(0, log.find("\r\n"));
  std::string err = StandardError(node);
  EXPECT_EQ(Count(err, line + "\n"), 1u) << err;
  EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
}

// A door with a local screen shows the refusal there, at row 13, until the sysop's key.
TEST_P(RefusalTest, ShowsOnTheLocalScreenAtRow13) {
  Node node;
  DoorOptions options;
  options.sysop_terminal = true;
  options.args = RefusedArgs(node);
  DoorProcess door(node.path(), options);
  door.Start();
  ASSERT_TRUE(door.WaitUntil(
      [&] { return door.local.Row(13).find(GetParam().shown) != std::string::npos; }, 10))
      << door.local.Text();
  EXPECT_TRUE(door.Running());
  door.SysopType("x");
  EXPECT_EQ(door.WaitExit(3), 0);
  EXPECT_TRUE(door.caller_bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalTest,
    testing::Values(RefusalCase{"Missing", " <=- Not found on "},
                    RefusalCase{"UnknownKind",
                                "NODE1.TXT <=- Proper Door File Not Found (read as "},
                    RefusalCase{"PortSeven", "COM port 7 is not 1 to 4"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(Misconfigured, AWrongFolderAndAShortConfigurationAreNamed) {
  for (bool short_config : {false, true}) {
    SCOPED_TRACE(short_config);
    Node node;
    std::string folder = std::filesystem::canonical(node.path()).string();
    if (short_config)
      WriteFile(node.File("FIVEDRAW.CFG"), "BBSNAME=Kestrel Point\r\nDOORTIME=30\r\n");
    else
      std::filesystem::remove(node.File("FIVEDRAW.CFG"));
    DoorProcess door(node.path(), DoorSysCall(node, kCaller));
    door.Start();
    ASSERT_EQ(door.WaitExit(10), 0);
    std::string said = short_config ? "FIVEDRAW.CFG in " + folder + " has fewer than three settings"
                                    : "FIVEDRAW.CFG not found in " + folder;
    std::string err = StandardError(node);
    EXPECT_EQ(Count(err, said), 1u) << err;
    if (short_config) {
      EXPECT_NE(node.Read("FIVEDRAW.ERR").find(said), std::string::npos);
    } else {
      // The wrong folder keeps nothing of the door's: no configuration, no log.
      EXPECT_FALSE(node.Exists("FIVEDRAW.ERR"));
      EXPECT_FALSE(node.Exists("FIVEDRAW.CFG"));
    }
    EXPECT_EQ(err.find("No terminal"), std::string::npos) << err;
    EXPECT_TRUE(door.caller_bytes.empty());
  }
}

// A board's call with a short configuration asks the name at the local screen; the caller
// who hangs up meanwhile ends the door at once, not at the idle limit.
TEST(Misconfigured, TheCallersHangUpEndsTheLocalNameQuestion) {
  Node node;
  WriteFile(node.File("FIVEDRAW.CFG"), "BBSNAME=Kestrel Point\r\nDOORTIME=30\r\n");
  DoorOptions options = DoorSysCall(node, kCaller);
  options.sysop_terminal = true;
  DoorProcess door(node.path(), options);
  door.Start();
  ASSERT_TRUE(door.WaitForLocal("Enter your name -=> ?", 10)) << door.local.Text();
  door.Pump(0.3);
  ASSERT_TRUE(door.Running());
  door.HangUp();
  EXPECT_EQ(door.WaitExit(5), 0) << door.local.Text();
  EXPECT_FALSE(node.Exists("FIVEDRAW.PLY") && !node.Read("FIVEDRAW.PLY").empty());
}

// Boards pass a node number after the drop file; DOOR.SYS line 1 may be in lower case.
TEST(BoardCommandLine, ANodeNumberAfterTheDropFileAndComInLowerCasePlay) {
  for (bool lower_case : {false, true}) {
    SCOPED_TRACE(lower_case);
    Node node;
    std::string path = node.DoorSys(kCaller, 45, true);
    DoorOptions options;
    options.args = {"DOOR.SYS", "1"};
    if (lower_case) {
      std::string text = node.Read("DOOR.SYS");
      WriteFile(path, "com1:" + text.substr(text.find("\r\n")));
      options.args = {path};
    }
    DoorProcess door(node.path(), options);
    ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
    QuitFromMenu(door);
    EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 0);
    EXPECT_FALSE(node.Exists("DOOR.SYS 1"));
    EXPECT_FALSE(node.Exists("FIVEDRAW.ERR")) << node.Read("FIVEDRAW.ERR");
  }
}

// An xterm-style terminal does not home the cursor on ESC [2J: the screens after a clear
// still start at the top and agree with the sysop's.
TEST(XtermCaller, ScreensAfterAClearStartAtHome) {
  Node node;
  DoorOptions options = DoorSysCall(node, kCaller);
  options.sysop_terminal = true;
  DoorProcess door(node.path(), options);
  door.caller.SetClearHomes(false);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  for (const char* key : {"S", "I"}) {
    SCOPED_TRACE(key);
    door.Type(key);
    ASSERT_TRUE(door.WaitForCaller(*key == 'S' ? "Best Score This Year" : "to continue", 15))
        << door.caller.Text();
    door.Pump(0.3);
    for (int row = 1; row <= 23; ++row)
      EXPECT_EQ(door.caller.Row(row), door.local.Row(row)) << "row " << row;
    door.Type(*key == 'S' ? "\r" : "E\r");
    ASSERT_TRUE(door.WaitForCaller("Choice -=>", 15)) << door.caller.Text();
  }
  QuitFromMenu(door);
}

}  // namespace
}  // namespace e2e
