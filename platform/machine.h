#pragma once
// One set of platform parts, wired together: the screen, its renderer, the keyboard, the
// clock, the random generator and the port bus. main builds the real set; tests build one
// over fakes.

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/port_bus.h"
#include "platform/random.h"
#include "platform/renderer.h"
#include "platform/text_screen.h"
#include "platform/wait_source.h"

namespace platform {

struct Machine {
  TextScreen& screen;
  Renderer& renderer;
  Keyboard& keyboard;
  Clock& clock;
  Random& random;
  PortBus& bus;
  // More to listen to while waiting (the watch point); serviced around every wait.
  std::vector<WaitSource*> waits{};

  // A platform wait: paints the local screen, hands buffered output to the OS, delivers
  // pending interrupts and sleeps until input may be waiting or seconds have passed.
  void Idle(double seconds);
};

}  // namespace platform
