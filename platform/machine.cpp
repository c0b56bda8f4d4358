#include "platform/machine.h"

#include <algorithm>

#include "platform/signal_wake.h"

namespace platform {

void Machine::Idle(double seconds) {
  bus.Service();
  renderer.Present(screen);
  bus.FlushLines();
  if (!bus.TakeDelivered()) {
    std::vector<int> fds = bus.WaitFds();
    if (int fd = keyboard.WaitFd(); fd >= 0) fds.push_back(fd);
    if (int fd = SignalWakeFd(); fd >= 0) fds.push_back(fd);
    double limit = std::min({seconds, bus.WakeWithin(), keyboard.WakeWithin()});
    for (const WaitSource* source : wait_sources) {
      source->AddWaitFds(fds);
      limit = std::min(limit, source->WakeWithin());
    }
    clock.Sleep(limit, fds);
    DrainSignalWake();
  }
  bus.Service();
}

void Machine::AddWaitSource(const WaitSource& source) {
  if (std::find(wait_sources.begin(), wait_sources.end(), &source) == wait_sources.end())
    wait_sources.push_back(&source);
}

void Machine::RemoveWaitSource(const WaitSource& source) { std::erase(wait_sources, &source); }

}  // namespace platform
