#pragma once
// One set of platform parts, wired together: the screen, its renderer, the keyboard, the
// clock, the random generator and the port bus. main builds the real set; tests build one
// over fakes.

#include <cstdint>
#include <functional>
#include <vector>

#include "host/clock.h"
#include "pc/keyboard.h"
#include "pc/port_bus.h"
#include "pc/random.h"
#include "pc/renderer.h"
#include "pc/text_screen.h"
#include "pc/wait_source.h"

namespace pc {

struct Machine {
  TextScreen& screen;
  Renderer& renderer;
  Keyboard& keyboard;
  host::Clock& clock;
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
  // the next event. So does a wait that ran inside this one before it slept (a sender
  // waiting for its line while this wait's output went out: what it took in, the keys, the
  // watchers' news, is the program's to look at), and a line that has stopped listening on
  // its descriptor since the last wait returned (its end of input, a hang-up, a broken
  // pipe): a sleep without that descriptor would not see the hang-up. Wait sources are
  // serviced once, as the wait ends.
  void Idle(double seconds);
  // The same wait for a sender that waits for its line (the caller's XOFF, no room, no
  // CTS) and reads no key meanwhile: the keyboard's input is taken in and kept for later,
  // so neither a key nor a hot key's press waiting to be taken ends the wait.
  void IdleForLine(double seconds);

  // The waits' own bookkeeping (public only so that the parts above stay one aggregate):
  // the waits begun so far, and the lines that had a descriptor to wait on when the last
  // wait returned.
  struct WaitMarks {
    std::uint64_t begun = 0;
    unsigned listening = 0;
  } wait_marks{};

 private:
  void Wait(double seconds, bool keys_read);
};

}  // namespace pc
