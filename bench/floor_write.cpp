// The floor of the call benchmark: a bare program that writes a recorded call's bytes to its
// standard output in the given pieces. Usage: floor_write FILE END...; each END is the
// offset where a piece ends.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string bytes;
  int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  std::size_t done = 0;
  for (int i = 2; i < argc; ++i) {
    std::size_t end = std::strtoul(argv[i], nullptr, 10);
    while (done < end && end <= bytes.size()) {
      ssize_t n = ::write(1, bytes.data() + done, end - done);
      if (n <= 0) return 1;
      done += static_cast<std::size_t>(n);
    }
  }
  return 0;
}
