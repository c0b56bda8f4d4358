/* The interactive floor of the call benchmark: a bare program that plays back a recorded
   call as the door would, if the door cost nothing: for each of the caller's keys it waits
   for input as the door does (poll for POLLIN) and takes the key in one read of one byte,
   then writes the door's next bytes to standard output in the door's own writes. (A read
   that blocks by itself on a socket that is also standard output is woken again each time
   the caller drains that output: one needless wake-up per key, which the door's poll for
   input does not have.) Usage: floor_interactive BYTES PLAN, where PLAN holds one step a
   line: "r" (wait for a key and take it) or "w N" (write the next N bytes in one write).
   The plan is read whole before the first step, so the call itself does nothing but the
   polls, reads and writes. */

#include <poll.h>
#include <stdlib.h>

#include "floor_bytes.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  size_t size = 0, plan_size = 0;
  char* bytes = ReadBytes(argv[1], &size);
  char* plan = ReadBytes(argv[2], &plan_size);
  if (bytes == NULL || plan == NULL) return 1;
  size_t done = 0;
  const char* p = plan;
  const char* plan_end = plan + plan_size;
  while (p < plan_end) {
    if (*p == 'r') {
      struct pollfd input = {0, POLLIN, 0};
      if (poll(&input, 1, -1) < 0) return 1;
      /* One key, one byte: keys typed together are taken one per step, as the plan has them. */
      char key;
      if (read(0, &key, 1) <= 0) return 1;
      ++p;
    } else if (*p == 'w') {
      size_t n = 0;
      for (++p; p < plan_end && *p == ' '; ++p) {
      }
      for (; p < plan_end && *p >= '0' && *p <= '9'; ++p) n = n * 10 + (size_t)(*p - '0');
      if (done + n > size || !WriteRange(bytes, done, done + n)) return 1;
      done += n;
    } else {
      ++p;
    }
  }
  return 0;
}
