#pragma once
// A door kit like TestDoor on a keyboard that also runs timed actions at set moments of the
// fake clock: keys pressed, bytes arriving from the caller or the carrier dropping while
// the door waits. The actions run when the door next looks at the keyboard.

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "doorkit/door_kit.h"
#include "host/clock.h"
#include "lines/loopback_line.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/port_bus.h"
#include "pc/random.h"
#include "pc/renderer.h"
#include "pc/text_screen.h"
#include "support/temp_dir.h"

namespace testing_support {

class TimedKeyboard : public pc::FakeKeyboard {
 public:
  explicit TimedKeyboard(host::Clock& clock) : clock_(clock) {}
  // Runs action once the clock has reached moment (seconds on the door's clock).
  void At(double moment, std::function<void()> action) {
    actions_.emplace(moment, std::move(action));
  }
  void Pump() override {
    while (!actions_.empty() && actions_.begin()->first <= clock_.Now()) {
      auto action = std::move(actions_.begin()->second);
      actions_.erase(actions_.begin());
      action();
      news_ = true;
    }
  }

 protected:
  // Each action is an event, as a real key, byte or hang-up is: a wait ends when the next
  // one is due, and at once after one has run (a real descriptor with news stays readable
  // until the door looks).
  double DeviceWakeWithin() const override {
    if (news_) {
      news_ = false;
      return 0;
    }
    if (actions_.empty()) return host::kForever;
    return std::max(0.0, actions_.begin()->first - clock_.Now());
  }

 private:
  mutable bool news_ = false;
  host::Clock& clock_;
  std::multimap<double, std::function<void()>> actions_;
};

struct TimedDoor {
  TimedDoor();
  TimedDoor(const TimedDoor&) = delete;
  TimedDoor& operator=(const TimedDoor&) = delete;

  // Keys typed seconds from now (each byte one key), or one (extended) key pressed.
  void TypeAt(double seconds, const std::string& keys);
  void PressAt(double seconds, const std::string& key);
  // Bytes from the caller seconds from now.
  void FeedAt(double seconds, const std::string& bytes);
  // Sessions as TestDoor::OpenRemote and TestDoor::OpenLocal leave them.
  void OpenRemote(bool ansi = true, double minutes = 30);
  void OpenLocal(double minutes = 999);
  // Row text of the local screen (1-based), trailing blanks removed.
  std::string ScreenRow(int row) const;

  TempDir dir;
  pc::TextScreen screen;
  pc::Renderer renderer;
  host::FakeClock clock;
  TimedKeyboard keyboard{clock};
  pc::Random random{20261222};
  pc::PortBus bus;
  lines::LoopbackLine* line;
  pc::Machine machine;
  doorkit::DoorKit kit;
};

}  // namespace testing_support
