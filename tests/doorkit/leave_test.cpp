// The way out and the error trap: the closing lines, the port given back on every path,
// the error log's lines and the limit of nine device-error retries in a run.

#include "doorkit/leave.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/door_error.h"
#include "host/files.h"
#include "support/test_door.h"

namespace {

using host::DoorError;
using host::ProgramExit;
using testing_support::TestDoor;

const std::string kEsc = "\x1b[";
std::string Sgr(const std::string& attr) { return kEsc + attr + "m"; }

// A door whose release hook is counted and whose error trap is on.
struct LeaveFixture : ::testing::Test {
  LeaveFixture() {
    kit.leave.SetReleaseHook([this] { ++releases; });
    kit.leave.SetTrap(true);
  }

  // Runs f, which must end the program with exit code 0.
  template <typename F>
  void ExpectExit(F f) {
    try {
      f();
      ADD_FAILURE() << "the program did not end";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.code(), 0);
    }
  }

  // Every local row, trailing blanks removed, one after the other.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int r = 1; r <= 25; ++r) rows.push_back(door.ScreenRow(r));
    return rows;
  }
  bool Shows(const std::string& text) const {
    for (const std::string& row : Rows())
      if (row.find(text) != std::string::npos) return true;
    return false;
  }

  TestDoor door;
  doorkit::DoorKit& kit = door.kit;
  int releases = 0;
};

TEST_F(LeaveFixture, LeaveDoorSendsTheClosingLinesAndGivesThePortBack) {
  door.OpenRemote(true);
  door.screen.SetWindow(1, 23);
  door.screen.ShowCursor(false);
  kit.session.MessageText = "left over";
  ExpectExit([&] { kit.leave.LeaveDoor(kit.session.ProgramTitle); });

  const std::string white_line = "\n\r" + Sgr("1;37;40");
  EXPECT_EQ(door.TakeSent(), white_line + Sgr("1;36;40") + "Closing the " + Sgr("1;32;40") +
                                 "Quintadeal" + Sgr("1;36;40") + " door . . ." + white_line +
                                 Sgr("1;35;40") + "Returning to " + Sgr("1;31;40") + "TEST BBS." +
                                 white_line + Sgr("1;32;40") +
                                 "Please wait for the BBS to reload . . ." + white_line + kEsc +
                                 "5;l" + kEsc + "?25h" + Sgr("1;37;40"));
  EXPECT_FALSE(kit.com.IsOpen());
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(kit.session.MessageText, "");
  EXPECT_EQ(door.screen.WindowBottom(), 25);
  EXPECT_TRUE(door.screen.CursorVisible());
  EXPECT_EQ(door.screen.Attribute(), pc::MakeAttribute(7, 0));
}

TEST_F(LeaveFixture, LocalSessionSendsNothingAndNamesDos) {
  door.OpenLocal();
  ExpectExit([&] { kit.leave.LeaveDoor(kit.session.ProgramTitle); });
  EXPECT_EQ(door.TakeSent(), "");
  EXPECT_TRUE(Shows("Closing the Quintadeal door . . ."));
  EXPECT_TRUE(Shows("Returning to DOS."));
  EXPECT_TRUE(Shows("Please wait for the BBS to reload . . ."));
  EXPECT_EQ(releases, 1);
}

TEST_F(LeaveFixture, EndProgramPrintsItsTextAndHoldsHotKeys) {
  door.OpenRemote(false);
  int hot_key_checks = 0;
  kit.output.SetHotKeyCheck([&] { ++hot_key_checks; });
  ExpectExit([&] { kit.leave.EndProgram("bye"); });
  // Plain mode: the prefix goes (the cursor shown again), no colour.
  EXPECT_EQ(door.TakeSent(), kEsc + "5;l" + kEsc + "?25hbye");
  EXPECT_EQ(hot_key_checks, 0);
  EXPECT_TRUE(Shows("bye"));
}

TEST_F(LeaveFixture, ErrorLogLineFormat) {
  door.OpenLocal();
  ExpectExit([&] { kit.leave.Trapped([] { throw DoorError(75, 120, "path access"); }); });
  EXPECT_EQ(door.dir.Read("FIVEDRAW.ERR"),
            "Quintadeal ERROR 75 (path/file access error) at line 120 on 12-22-2026 at "
            "10:00:00\r\n");

  kit.session.MessageText = "Test Caller Dropped Carrier on 12-22-2026 at 10:00:00";
  kit.leave.LogError(kit.session.ProgramName);
  EXPECT_EQ(kit.session.MessageText, "Test Caller Dropped Carrier on 12-22-2026 at 10:00:00");
  EXPECT_EQ(door.dir.Read("FIVEDRAW.ERR"),
            "Quintadeal ERROR 75 (path/file access error) at line 120 on 12-22-2026 at "
            "10:00:00\r\n"
            "Test Caller Dropped Carrier on 12-22-2026 at 10:00:00\r\n");
}

// A failing file step names what it was doing and the file as it was spelled, on the local
// screen, in the log and on standard error: no line number stands in for them.
TEST(LeaveTest, AFailingFileStepIsLoggedWithItsMeaningStepAndPath) {
  struct Case {
    const char* name;  // below the test folder
    const char* logged;
  } cases[] = {
      {"Missing/Node9/DOOR.SYS", " ERROR 76 (path not found) reading "},
      {"gone.sys", " ERROR 53 (file not found) reading "},
  };
  for (const Case& c : cases) {
    TestDoor door;
    door.kit.leave.SetTrap(true);
    door.OpenLocal();
    const std::string path = door.dir.path() + "/" + c.name;
    testing::internal::CaptureStderr();
    try {
      door.kit.leave.Trapped([&] { host::ReadTextLines(path); });
      ADD_FAILURE() << "the program did not end";
    } catch (const ProgramExit&) {
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = door.kit.session.ProgramTitle + c.logged + path;
    EXPECT_EQ(door.dir.Read("FIVEDRAW.ERR").rfind(line + " on 12-22-2026 at 10:00:00\r\n", 0), 0u)
        << door.dir.Read("FIVEDRAW.ERR");
    EXPECT_NE(err.find(line), std::string::npos) << err;
    std::string shown;
    for (int r = 1; r <= 25; ++r) shown += door.ScreenRow(r);
    EXPECT_NE(shown.find(std::string("Error ") + (c.logged + 6) + path), std::string::npos)
        << shown;
  }
}

TEST_F(LeaveFixture, OtherErrorsAreLoggedAtOnceWithoutARetry) {
  door.OpenRemote(true);
  int calls = 0;
  ExpectExit([&] {
    kit.leave.Trapped([&] {
      if (++calls == 1) throw DoorError(53, 0, "file not found");
    });
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(kit.leave.DeviceErrorCount, 0);
  EXPECT_FALSE(Shows("Device Error Correction Attempt #"));
  EXPECT_TRUE(Shows("Error  53 (file not found)"));
  EXPECT_EQ(door.dir.Read("FIVEDRAW.ERR"),
            "Quintadeal ERROR 53 (file not found) on 12-22-2026 at 10:00:00\r\n");
  // The trap's messages and the closing lines stay local; the port is still given back.
  EXPECT_EQ(door.TakeSent(), "");
  EXPECT_FALSE(kit.com.IsOpen());
  EXPECT_FALSE(kit.leave.TrapOn());
  EXPECT_EQ(releases, 1);
}

TEST_F(LeaveFixture, NineDeviceErrorsInARunAreRetriedTheTenthEndsTheSession) {
  door.OpenRemote(true);
  kit.session.MessageText = "work in hand";
  std::string seen;
  for (int i = 1; i <= 9; ++i) {
    int calls = 0;
    kit.leave.Trapped([&] {
      if (++calls == 1) throw DoorError(i % 2 ? 57 : 69, 7, "device");
      seen = kit.session.MessageText;
    });
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(kit.session.LocalMode);
    EXPECT_EQ(seen, "work in hand");  // the step is carried out again as it was
    door.clock.Advance(3600);         // long apart: the count is for the whole run
  }
  EXPECT_EQ(kit.leave.DeviceErrorCount, 9);
  EXPECT_TRUE(Shows("Device Error Correction Attempt # 9"));
  EXPECT_FALSE(door.dir.Exists("FIVEDRAW.ERR"));
  EXPECT_TRUE(kit.com.IsOpen());
  EXPECT_EQ(door.TakeSent(), "");

  int calls = 0;
  ExpectExit([&] {
    kit.leave.Trapped([&] {
      ++calls;
      throw DoorError(57, 7, "device");
    });
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(kit.leave.DeviceErrorCount, 10);
  EXPECT_TRUE(Shows("Device Error Correction Attempt # 10"));
  EXPECT_TRUE(Shows("I/O Error In Comm Port"));
  EXPECT_EQ(door.dir.Read("FIVEDRAW.ERR"),
            "Quintadeal ERROR 57 (device I/O error) at line 7 on 12-22-2026 at 19:00:00\r\n");
  EXPECT_FALSE(kit.com.IsOpen());
  EXPECT_TRUE(kit.session.LocalMode);
}

TEST_F(LeaveFixture, HotKeysWaitWhileTheTrapReports) {
  door.OpenRemote(true);
  int hot_key_checks = 0;
  kit.output.SetHotKeyCheck([&] { ++hot_key_checks; });
  int calls = 0;
  kit.leave.Trapped([&] {
    if (++calls == 1) throw DoorError(69, 0, "overflow");
    EXPECT_FALSE(kit.leave.Handling());
    kit.output.PrintWhite("x");
  });
  EXPECT_EQ(hot_key_checks, 1);  // the retried step's print, not the trap's two lines
}

TEST_F(LeaveFixture, EndProgramClosesTheRemotePortAfterTheTrapRaisedLocalMode) {
  door.OpenRemote(true);
  ExpectExit([&] { kit.leave.Fatal(DoorError(5, 40, "illegal function call")); });
  EXPECT_TRUE(kit.session.LocalMode);
  EXPECT_FALSE(kit.com.IsOpen());
  EXPECT_EQ(door.dir.Read("FIVEDRAW.ERR"),
            "Quintadeal ERROR 5 at line 40 on 12-22-2026 at 10:00:00\r\n");
}

TEST_F(LeaveFixture, EndProgramDoesNotCloseThePortAgainAfterACarrierLoss) {
  door.OpenRemote(true);
  door.line->SetCarrier(false);
  kit.com.ComClose();  // as the carrier watch does
  kit.session.LocalMode = true;
  // Whatever owns the vector afterwards must keep it.
  int marker = 0;
  kit.machine.bus.SetVector(12, [&] { ++marker; });
  ExpectExit([&] { kit.leave.LeaveDoor(kit.session.ProgramTitle); });
  ASSERT_TRUE(kit.machine.bus.GetVector(12));
  kit.machine.bus.GetVector(12)();
  EXPECT_EQ(marker, 1);
  EXPECT_EQ(releases, 1);
}

TEST_F(LeaveFixture, AnErrorWithTheTrapOffEndsAtOnceWithThePortReleased) {
  door.OpenRemote(true);
  kit.leave.SetTrap(false);
  int calls = 0;
  ExpectExit([&] {
    kit.leave.Trapped([&] {
      ++calls;
      throw DoorError(57, 3, "device");
    });
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(kit.leave.DeviceErrorCount, 0);
  EXPECT_FALSE(kit.com.IsOpen());
  EXPECT_EQ(releases, 1);
  EXPECT_FALSE(door.dir.Exists("FIVEDRAW.ERR"));
  EXPECT_EQ(door.TakeSent(), "");
}

TEST_F(LeaveFixture, ALogThatCannotBeWrittenEndsTheProgramFromInsideTheTrap) {
  door.OpenRemote(true);
  std::filesystem::create_directory(door.dir.path() + "/FIVEDRAW.ERR");  // a folder, not a file
  ExpectExit([&] { kit.leave.Trapped([] { throw DoorError(61, 0, "disk full"); }); });
  EXPECT_FALSE(kit.com.IsOpen());
  EXPECT_EQ(releases, 1);
  EXPECT_TRUE(kit.leave.Handling());

  // Outside the trap the same failure is an error for the trap like any other.
  TestDoor other;
  other.OpenLocal();
  std::filesystem::create_directory(other.dir.path() + "/FIVEDRAW.ERR");
  other.kit.session.MessageText = "a line";
  EXPECT_THROW(other.kit.leave.LogError("FIVEDRAW"), DoorError);
}

}  // namespace
