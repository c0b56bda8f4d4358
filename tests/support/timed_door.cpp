#include "support/timed_door.h"

#include <memory>

#include "support/test_door.h"

namespace testing_support {

TimedDoor::TimedDoor()
    : line(static_cast<lines::LoopbackLine*>(
          bus.AttachLine(1, std::make_unique<lines::LoopbackLine>()))),
      machine{screen, renderer, keyboard, clock, random, bus},
      kit(machine) {
  kit.session.ProgramName = "FIVEDRAW";
  kit.session.ProgramTitle = "Quintadeal";
  kit.session.VersionText = "Ver. 1.0f";
}

void TimedDoor::TypeAt(double seconds, const std::string& keys) {
  // The delay counts from this call: 5 at clock 100 means 105. keys is captured by value because
  // the action runs after the caller's string may be gone.
  keyboard.At(clock.Now() + seconds, [this, keys] { keyboard.Type(keys); });
}

void TimedDoor::PressAt(double seconds, const std::string& key) {
  keyboard.At(clock.Now() + seconds, [this, key] { keyboard.Press(key); });
}

void TimedDoor::FeedAt(double seconds, const std::string& bytes) {
  // Actions set for the same moment run in the order they were queued.
  keyboard.At(clock.Now() + seconds, [this, bytes] { line->Feed(bytes); });
}

void TimedDoor::OpenRemote(bool ansi, double minutes) {
  OpenRemoteSession(kit, ansi, minutes);
  line->TakeSent();
}

void TimedDoor::OpenLocal(double minutes) { OpenLocalSession(kit, minutes); }

std::string TimedDoor::ScreenRow(int row) const { return TrimmedRow(screen, row); }

}  // namespace testing_support
