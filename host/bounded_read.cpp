#include "host/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/door_error.h"

namespace platform {

std::string ReadBoundedFile(const ResolvedPath& name, std::size_t max_bytes) {
  const std::string& path = name.path();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    throw ErrorFromErrno("open " + path);
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    throw DoorError(kPathFileAccess, 0, path + " is not a file");
  if (static_cast<std::size_t>(info.st_size) > max_bytes)
    throw DoorError(kPathFileAccess, 0,
                    path + " is larger than " + std::to_string(max_bytes) + " bytes");
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ErrorFromErrno("read " + path);
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // A file that grew while it was read is cut at the bound, never read on without end.
    if (bytes.size() > max_bytes)
      throw DoorError(kPathFileAccess, 0,
                      path + " is larger than " + std::to_string(max_bytes) + " bytes");
  }
  return bytes;
}

}  // namespace platform
