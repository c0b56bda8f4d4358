#include "platform/machine.h"

namespace platform {

void Machine::Idle(double seconds) {
  bus.Service();
  for (WaitSource* source : waits) source->Service();
  renderer.Present(screen);
  bus.FlushLines();
  std::vector<int> fds = bus.WaitFds();
  if (int fd = keyboard.WaitFd(); fd >= 0) fds.push_back(fd);
  for (const WaitSource* source : waits) source->AddWaitFds(fds);
  clock.Sleep(seconds, fds);
  bus.Service();
  for (WaitSource* source : waits) source->Service();
}

}  // namespace platform
