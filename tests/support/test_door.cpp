#include "support/test_door.h"

#include <memory>

namespace testing_support {

TestDoor::TestDoor()
    : line(static_cast<lines::LoopbackLine*>(
          bus.AttachLine(1, std::make_unique<lines::LoopbackLine>()))),
      machine{screen, renderer, keyboard, clock, random, bus},
      kit(machine) {
  // The caller is on the loopback line, never on the test program's standard error.
  kit.startup.SetSameAsStandardError([](int) { return false; });
}

void NameProgram(doorkit::Session& s) {
  s.ProgramName = "FIVEDRAW";
  s.ProgramTitle = "Quintadeal";
  s.VersionText = "Ver. 1.0f";
}

void OpenRemoteSession(doorkit::DoorKit& kit, bool ansi, double minutes) {
  auto& s = kit.session;
  NameProgram(s);
  s.LocalMode = false;
  s.caller.name = "Test Caller";
  s.caller.line_rate = "19200";
  s.caller.ansi = ansi;
  s.caller.security = "100";
  s.board.drop_kind = doorkit::DropKind::kDoorSys;
  s.board.name = "TEST BBS";
  kit.com.ComOpen(1, 0, 8, 0, 19200, 3);
  kit.com.ComSetCarrierWatch(1);
  s.TimeLimitEnd = kit.machine.clock.Now() + minutes * 60 - 60;
}

void OpenLocalSession(doorkit::DoorKit& kit, double minutes) {
  auto& s = kit.session;
  NameProgram(s);
  s.LocalMode = true;
  s.caller.name = "Local Sysop";
  s.caller.line_rate = "0";
  s.caller.ansi = true;
  s.caller.security = "N/A";
  s.board.drop_kind = doorkit::DropKind::kLocal;
  s.board.name = "DOS";
  kit.com.ComOpen(0, 0, 0, 0, 0, 0);
  s.TimeLimitEnd = kit.machine.clock.Now() + minutes * 60 - 60;
}

std::string TrimmedRow(const pc::TextScreen& screen, int row) {
  std::string text = screen.RowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // The search goes on one character after each hit, so overlapping hits count: "aa" stands twice
  // in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

void TestDoor::NameProgram() {
  testing_support::NameProgram(kit.session);
  contest::RegisterGame(kit.session, settings);
}

void TestDoor::OpenRemote(bool ansi, double minutes) {
  OpenRemoteSession(kit, ansi, minutes);
  // Drops what opening the session may have sent, so a test's first TakeSent starts with its own
  // output.
  line->TakeSent();
}

void TestDoor::OpenLocal(double minutes) { OpenLocalSession(kit, minutes); }

std::string TestDoor::ScreenRow(int row) const { return TrimmedRow(screen, row); }

}  // namespace testing_support
