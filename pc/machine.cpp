#include "pc/machine.h"

#include <algorithm>

#include "host/signal_wake.h"

namespace pc {

void Machine::Idle(double seconds) { Wait(seconds, true); }

void Machine::IdleForLine(double seconds) { Wait(seconds, false); }

void Machine::Wait(double seconds, bool keys_read) {
  const std::uint64_t begun = ++wait_marks.begun;
  const unsigned listened = wait_marks.listening;
  bus.Service();
  // Held-back output first, so that a renderer of the caller's screen (a watcher) paints
  // what is about to go out.
  if (before_flush) before_flush();
  renderer.Present(screen);
  bus.FlushLines();
  // Taken in, the keys wait in the keyboard's queue and its descriptor goes quiet.
  if (!keys_read) keyboard.Pump();
  // News the program has not looked at yet: input delivered, a wait run inside this one
  // (from the flush above), a line that no longer listens on its descriptor.
  const bool inner_wait = wait_marks.begun != begun;
  const bool line_went_quiet = (listened & ~bus.ListeningLines()) != 0;
  if (!bus.TakeDelivered() && !inner_wait && !line_went_quiet) {
    std::vector<int> fds = bus.WaitFds();
    if (int fd = keyboard.WaitFd(); fd >= 0) fds.push_back(fd);
    if (int fd = host::SignalWakeFd(); fd >= 0) fds.push_back(fd);
    double limit = std::min({seconds, bus.WakeWithin(),
                             keys_read ? keyboard.WakeWithin() : keyboard.InputWakeWithin()});
    for (const WaitSource* source : waits) {
      source->AddWaitFds(fds);
      limit = std::min(limit, source->WakeWithin());
    }
    clock.Sleep(limit, fds, bus.SendWaitFds());
    host::DrainSignalWake();
  }
  // A source's news since the last wait ended the sleep at once, so one service a wait,
  // after it, takes everything in.
  bus.Service();
  for (WaitSource* source : waits) source->Service();
  // Input delivered from here on came in after the program had the chance to look.
  bus.TakeDelivered();
  wait_marks.listening = bus.ListeningLines();
}

}  // namespace pc
