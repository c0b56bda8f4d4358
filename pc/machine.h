#pragma once
// One set of platform parts, wired together: the screen, its renderer, the keyboard, the
// clock, the random generator and the port bus. main builds the real set; tests build one
// over fakes.

#include <functional>
#include <vector>

#include "host/clock.h"
#include "pc/keyboard.h"
#include "pc/port_bus.h"
#include "pc/random.h"
#include "pc/renderer.h"
#include "pc/text_screen.h"
#include "pc/wait_source.h"

namespace platform {

struct Machine {
  TextScreen& screen;
  Renderer& renderer;
  Keyboard& keyboard;
  Clock& clock;
  Random& random;
  PortBus& bus;
  // Run by every wait before buffered output is handed to the OS: a sender that holds
  // output back until then (the compact screen mode) sends it here.
  std::function<void()> before_flush{};
  // More to listen to while waiting (the watch point); serviced as every wait ends.
  std::vector<WaitSource*> waits{};

  // A platform wait: paints the local screen, hands buffered output to the OS, delivers
  // pending interrupts and then sleeps until something may have changed: a line or the
  // keyboard has input or news, a line can take more of the output it holds, a signal
  // arrived, a wait source has news, or seconds (which may be kForever) have passed. Input
  // delivered since the last wait returned, or a hot key press not yet taken, ends the wait
  // at once: a byte that came in after the program last looked is never left waiting for
  // the next event. Wait sources are serviced once, as the wait ends.
  void Idle(double seconds);
  // The same wait for a sender that waits for its line (the caller's XOFF, no room, no
  // CTS) and reads no key meanwhile: the keyboard's input is taken in and kept for later,
  // so neither a key nor a hot key's press waiting to be taken ends the wait.
  void IdleForLine(double seconds);

 private:
  void Wait(double seconds, bool keys_read);
};

}  // namespace platform
