#include "league/link_keys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace league {

namespace {

constexpr std::size_t kMostKeysFileBytes = 1 << 20;

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

const std::string* LinkKeys::Find(const FtnAddress& link) const {
  auto it = keys.find(link);
  return it == keys.end() ? nullptr : &it->second;
}

std::optional<LinkKeys> ReadLinkKeys(const std::string& path, std::string& why) {
  // Opened once and checked through its descriptor: what is checked is what is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    why = errno == ELOOP ? "is a symbolic link, not the keys file itself"
                         : std::string("cannot be opened: ") + std::strerror(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    why = "is not a regular file";
    return std::nullopt;
  }
  if ((info.st_mode & 077) != 0) {
    ::close(fd);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    why = std::string("may be read or changed by its group or others (mode ") + mode +
          "): the keys are secret; chmod 600 it, owned by the door's user";
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::string("cannot be read: ") + std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMostKeysFileBytes) {
      why = "is larger than 1 MB";
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);

  LinkKeys result;
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::size_t at = 0;
    while (at < line.size() && Blank(line[at])) ++at;
    std::size_t stop = line.size();
    while (stop > at && Blank(line[stop - 1])) --stop;
    if (at == stop) continue;
    line = line.substr(at, stop - at);
    std::size_t gap = 0;
    while (gap < line.size() && !Blank(line[gap])) ++gap;
    std::size_t key_at = gap;
    while (key_at < line.size() && Blank(line[key_at])) ++key_at;
    const std::optional<FtnAddress> address = ParseFtnAddress(line.substr(0, gap));
    const std::string key = line.substr(key_at);
    bool one_word = !key.empty();
    for (char c : key)
      if (Blank(c) || static_cast<unsigned char>(c) < 32 || c == 127) one_word = false;
    if (!address || !one_word) {
      why = "line " + std::to_string(number) + " is not <address> <key>";
      return std::nullopt;
    }
    if (!result.keys.emplace(*address, key).second) {
      why = "line " + std::to_string(number) + " names " + address->Text() + " a second time";
      return std::nullopt;
    }
  }
  return result;
}

}  // namespace league
