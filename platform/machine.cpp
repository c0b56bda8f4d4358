#include "platform/machine.h"

namespace platform {

void Machine::Idle(double seconds) {
  bus.Service();
  renderer.Present(screen);
  if (before_flush) before_flush();
  bus.FlushLines();
  std::vector<int> fds = bus.WaitFds();
  if (int fd = keyboard.WaitFd(); fd >= 0) fds.push_back(fd);
  clock.Sleep(seconds, fds);
  bus.Service();
}

}  // namespace platform
