/*
 * Runs one platform wait: service, paint, flush, sleep, then service again for what arrived
 * meanwhile.
 */
#include "platform/machine.h"

#include <algorithm>

#include "platform/signal_wake.h"

namespace platform {

void Machine::Idle(double seconds) {
  bus.Service();
  for (WaitSource* source : waits) source->Service();
  renderer.Present(screen);
  if (before_flush) before_flush();
  bus.FlushLines();
  // True skips the sleep, so the caller regains control without waiting.
  if (!bus.TakeDelivered()) {
    std::vector<int> fds = bus.WaitFds();
    if (int fd = keyboard.WaitFd(); fd >= 0) fds.push_back(fd);
    if (int fd = SignalWakeFd(); fd >= 0) fds.push_back(fd);
    // The nearest deadline wins: seconds 5 with a source at 0.1 passes 0.1 to Sleep.
    double limit = std::min({seconds, bus.WakeWithin(), keyboard.WakeWithin()});
    for (const WaitSource* source : waits) {
      source->AddWaitFds(fds);
      limit = std::min(limit, source->WakeWithin());
    }
    clock.Sleep(limit, fds);
    DrainSignalWake();
  }
  bus.Service();
  for (WaitSource* source : waits) source->Service();
}

}  // namespace platform
