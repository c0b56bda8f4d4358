#pragma once
// Ports for programs a test must tell a port in advance (a mailer, a board's listener):
// runs side by side on one machine never meet on one.

namespace e2e {

// A TCP port of 127.0.0.1 that nothing is bound to now, and another on each call: one of
// the range FIVEDRAW_TEST_PORTS gives ("LOW-HIGH") when it is set, otherwise one the kernel
// picked for a socket bound to port 0. -1 when the range has none left (or is no range).
int TestPort();

}  // namespace e2e
