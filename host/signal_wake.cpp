#include "host/signal_wake.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace host {

namespace {

int g_wake_read = -1;
int g_wake_write = -1;
// Set after each byte written, so that a wait after which no signal came reads nothing.
volatile std::sig_atomic_t g_wake_pending = 0;

}  // namespace

void OpenSignalWake() {
  if (g_wake_read >= 0) return;
  int ends[2];
  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;  // waits then end on their timeout
  g_wake_read = ends[0];
  g_wake_write = ends[1];
}

void NotifySignalWake() {
  if (g_wake_write < 0) return;
  const int saved = errno;
  const char byte = 1;
  // A full pipe already wakes the wait: the byte may be dropped.
  [[maybe_unused]] ssize_t ignored = ::write(g_wake_write, &byte, 1);
  g_wake_pending = 1;
  errno = saved;
}

int SignalWakeFd() { return g_wake_read; }

void DrainSignalWake() {
  if (g_wake_read < 0 || g_wake_pending == 0) return;
  g_wake_pending = 0;
  char bytes[64];
  while (::read(g_wake_read, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace host
