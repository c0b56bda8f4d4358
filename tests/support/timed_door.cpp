#include "support/timed_door.h"

#include <memory>

namespace testing_support {

TimedDoor::TimedDoor()
    : line(static_cast<platform::LoopbackLine*>(
          bus.AttachLine(1, std::make_unique<platform::LoopbackLine>()))),
      machine{screen, renderer, keyboard, clock, random, bus},
      kit(machine) {
  kit.session.ProgramName = "FIVEDRAW";
  kit.session.ProgramTitle = "Quintadeal";
  kit.session.VersionText = "Ver. 1.0f";
}

void TimedDoor::TypeAt(double seconds, const std::string& keys) {
  keyboard.At(clock.Now() + seconds, [this, keys] { keyboard.Type(keys); });
}

void TimedDoor::PressAt(double seconds, const std::string& key) {
  keyboard.At(clock.Now() + seconds, [this, key] { keyboard.Press(key); });
}

void TimedDoor::FeedAt(double seconds, const std::string& bytes) {
  keyboard.At(clock.Now() + seconds, [this, bytes] { line->Feed(bytes); });
}

void TimedDoor::OpenRemote(bool ansi, double minutes) {
  auto& s = kit.session;
  s.LocalMode = 0;
  s.DropInfo(1, 2) = "Test Caller";
  s.DropInfo(1, 5) = "19200";
  s.DropInfo(1, 6) = "1";
  s.DropInfo(1, 10) = ansi ? "TRUE" : "FALSE";
  s.DropInfo(1, 11) = "100";
  s.DropInfo(0, 2) = "DOOR.SYS BBS";
  s.DropInfo(0, 3) = "TEST BBS";
  kit.com.ComOpen(1, 0, 8, 0, 19200, 3);
  kit.com.ComSetCarrierWatch(1);
  s.TimeLimitEnd = clock.Now() + minutes * 60 - 60;
  line->TakeSent();
}

void TimedDoor::OpenLocal(double minutes) {
  auto& s = kit.session;
  s.LocalMode = 1;
  s.DropInfo(1, 2) = "Local Sysop";
  s.DropInfo(1, 5) = "0";
  s.DropInfo(1, 10) = "TRUE";
  s.DropInfo(1, 11) = "N/A";
  s.DropInfo(0, 2) = "DOS";
  s.DropInfo(0, 3) = "DOS";
  kit.com.ComOpen(0, 0, 0, 0, 0, 0);
  s.TimeLimitEnd = clock.Now() + minutes * 60 - 60;
}

std::string TimedDoor::ScreenRow(int row) const {
  std::string text = screen.RowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace testing_support
