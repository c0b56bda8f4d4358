#pragma once
// Wakes a platform wait when a signal arrives: the handlers write a byte into a pipe whose
// read end every wait listens on, so a signal that comes just before the wait begins still
// ends it at once.

namespace host {

// Creates the pipe once (both ends non-blocking and closed on exec).
void OpenSignalWake();
// Called from a signal handler: makes the read end readable. Async-signal-safe.
void NotifySignalWake();
// The read end for a wait to listen on, or -1 before OpenSignalWake.
int SignalWakeFd();
// Empties the pipe after a wait when a signal wrote to it, so the next wait sleeps again.
void DrainSignalWake();

}  // namespace host
