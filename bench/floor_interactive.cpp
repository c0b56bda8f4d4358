// The interactive floor of the call benchmark: a bare program that plays back a recorded
// call as the door would, if the door cost nothing: for each of the caller's keys it waits
// for input as the door does (poll for POLLIN) and takes the key in one read of standard
// input, then writes the door's next bytes to standard output in the door's own writes.
// (A read that blocks by itself on a socket that is also standard output is woken again
// each time the caller drains that output: one needless wake-up per key, which the door's
// poll for input does not have.) Usage: floor_interactive BYTES PLAN, where PLAN holds one step a
// line: "r" (block for a key) or "w N" (write the next N bytes in one write).

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::ifstream plan(argv[2]);
  std::size_t done = 0;
  std::string step;
  char key = 0;
  while (plan >> step) {
    if (step == "r") {
      pollfd input{0, POLLIN, 0};
      if (::poll(&input, 1, -1) < 0) return 1;
      // One key, one byte: keys typed together are taken one per step, as the plan has them.
      if (::read(0, &key, 1) <= 0) return 1;
      continue;
    }
    std::size_t size = 0;
    plan >> size;
    const std::size_t end = done + size;
    if (end > bytes.size()) return 1;
    while (done < end) {
      const ssize_t n = ::write(1, bytes.data() + done, end - done);
      if (n <= 0) return 1;
      done += static_cast<std::size_t>(n);
    }
  }
  return 0;
}
