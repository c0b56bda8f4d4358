// Whole-file replacement: by rename where the folder may be written, by a journalled
// rewrite in place where only the file may, by plain writing for devices, FIFOs and
// sockets; and the readers that see an interrupted rewrite as the old or the new bytes.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>

#include "platform/door_error.h"
#include "platform/files.h"

namespace platform {

namespace {

// ---- writing -------------------------------------------------------------------------

bool full_disk_simulated = false;

// Writes all bytes to fd (at offset when it is not negative); false with errno set.
bool WriteAll(int fd, const char* data, std::size_t size, off_t offset = -1) {
  if (full_disk_simulated && size > 0) {
    errno = ENOSPC;
    return false;
  }
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = offset < 0
                    ? ::write(fd, data + done, size - done)
                    : ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAllAt(int fd, char* data, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// ---- the in-place journal ------------------------------------------------------------
// While a file is rewritten in place it ends with a trailer of kTrailerSize bytes, less
// than a player record, so that every reader of records takes it for a partial record:
//   magic (10) | old length (8) | journal offset (8) | new length (8) | sum of the new
//   bytes (8) | sum of the 42 bytes before it (8), numbers little-endian.
// The new bytes stand whole at the journal offset, which lies past both the old and the
// new length, so neither the old bytes nor their copy at the start ever overlap them.

constexpr char kMagic[10] = {'F', 'I', 'V', 'E', 'D', 'R', 'A', 'W', 'I', 'P'};
constexpr std::size_t kTrailerSize = 50;

struct Trailer {
  std::uint64_t old_length = 0;
  std::uint64_t journal_at = 0;
  std::uint64_t new_length = 0;
  std::uint64_t sum = 0;
};

// FNV-1a over 64-bit words (the tail byte by byte).
std::uint64_t Sum(const char* data, std::size_t size) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    h = (h ^ word) * 0x100000001b3ULL;
  }
  for (; i < size; ++i) h = (h ^ static_cast<unsigned char>(data[i])) * 0x100000001b3ULL;
  return h;
}

void PutNumber(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t GetNumber(const char* p) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(p[i]);
  return value;
}

std::string TrailerBytes(const Trailer& t) {
  std::string out(kMagic, sizeof kMagic);
  PutNumber(out, t.old_length);
  PutNumber(out, t.journal_at);
  PutNumber(out, t.new_length);
  PutNumber(out, t.sum);
  PutNumber(out, Sum(out.data(), out.size()));
  return out;
}

// The trailer that the last kTrailerSize bytes of a file of file_length bytes form, if any.
std::optional<Trailer> ParseTrailer(const char* p, std::uint64_t file_length) {
  if (std::memcmp(p, kMagic, sizeof kMagic) != 0) return std::nullopt;
  if (GetNumber(p + 42) != Sum(p, 42)) return std::nullopt;
  Trailer t{GetNumber(p + 10), GetNumber(p + 18), GetNumber(p + 26), GetNumber(p + 34)};
  if (t.journal_at < t.old_length || t.journal_at < t.new_length || t.journal_at > file_length ||
      file_length - t.journal_at != t.new_length + kTrailerSize)
    return std::nullopt;
  return t;
}

// Turns the bytes of a file into what its interrupted rewrite meant, if it was one.
void Resolve(std::string& bytes, bool* interrupted) {
  for (;;) {
    if (bytes.size() < kTrailerSize) return;
    std::optional<Trailer> t =
        ParseTrailer(bytes.data() + bytes.size() - kTrailerSize, bytes.size());
    if (!t) return;
    if (interrupted != nullptr) *interrupted = true;
    if (Sum(bytes.data() + t->journal_at, t->new_length) == t->sum) {
      bytes.erase(0, t->journal_at);  // the new bytes, whole
      bytes.resize(t->new_length);
    } else {
      bytes.resize(t->old_length);  // the new bytes never got whole: the start is untouched
    }
  }
}

DoorError Failed(const std::string& what, const std::string& path) {
  return ErrorFromErrno(what + " " + path);
}

// Finishes or undoes an interrupted rewrite of the open file, so that it holds its old or
// its new bytes alone. Every step may be interrupted again and taken up by the next call.
void RepairInPlace(int fd, const std::string& path) {
  for (;;) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw Failed("examine", path);
    const auto length = static_cast<std::uint64_t>(st.st_size);
    if (length < kTrailerSize) return;
    char tail[kTrailerSize];
    if (!ReadAllAt(fd, tail, kTrailerSize, static_cast<off_t>(length - kTrailerSize)))
      throw Failed("read", path);
    std::optional<Trailer> t = ParseTrailer(tail, length);
    if (!t) return;
    std::string fresh(t->new_length, '\0');
    const bool whole =
        ReadAllAt(fd, fresh.data(), fresh.size(), static_cast<off_t>(t->journal_at)) &&
        Sum(fresh.data(), fresh.size()) == t->sum;
    if (whole) {
      if (!WriteAll(fd, fresh.data(), fresh.size(), 0) || ::fdatasync(fd) != 0)
        throw Failed("write", path);
    }
    if (::ftruncate(fd, static_cast<off_t>(whole ? t->new_length : t->old_length)) != 0 ||
        ::fsync(fd) != 0)
      throw Failed("shorten", path);
  }
}

// The rewrite in place: the new bytes after the old with the trailer, then over the
// start, then the file shortened to them.
void RewriteInPlace(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw Failed("open", path);
  auto fail = [&](const std::string& what) {
    DoorError error = Failed(what, path);
    ::close(fd);
    return error;
  };
  try {
    RepairInPlace(fd, path);
  } catch (const DoorError&) {
    ::close(fd);
    throw;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw fail("examine");
  Trailer t;
  t.old_length = static_cast<std::uint64_t>(st.st_size);
  t.new_length = bytes.size();
  t.journal_at = std::max(t.old_length, t.new_length);
  t.sum = Sum(bytes.data(), bytes.size());
  const std::string trailer = TrailerBytes(t);
  // The trailer goes first: from then on a reader knows the bytes after the old ones.
  const bool journalled =
      WriteAll(fd, trailer.data(), trailer.size(),
               static_cast<off_t>(t.journal_at + t.new_length)) &&
      ::fdatasync(fd) == 0 &&
      WriteAll(fd, bytes.data(), bytes.size(), static_cast<off_t>(t.journal_at)) &&
      ::fdatasync(fd) == 0;
  if (!journalled) {
    DoorError error = Failed("write", path);
    // A full disk: the file goes back to its old bytes alone.
    if (::ftruncate(fd, static_cast<off_t>(t.old_length)) == 0) ::fsync(fd);
    ::close(fd);
    throw error;
  }
  if (!WriteAll(fd, bytes.data(), bytes.size(), 0) || ::fdatasync(fd) != 0) throw fail("write");
  if (::ftruncate(fd, static_cast<off_t>(t.new_length)) != 0 || ::fsync(fd) != 0)
    throw fail("shorten");
  if (::close(fd) != 0) throw Failed("close", path);
}

// ---- devices -------------------------------------------------------------------------

ReplaceWay WriteToSocket(const std::string& path, const std::string& bytes) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    throw Failed("open", path);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
    int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) throw Failed("open", path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      const int err = errno;
      ::close(fd);
      if (err == EPROTOTYPE) continue;
      if (err == ECONNREFUSED) return ReplaceWay::kNoReader;
      errno = err;
      throw Failed("open", path);
    }
    const bool written = type == SOCK_STREAM
                             ? WriteAll(fd, bytes.data(), bytes.size())
                             : ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                                   static_cast<ssize_t>(bytes.size());
    if (!written)
      throw [&] {
        DoorError error = Failed("write", path);
        ::close(fd);
        return error;
      }();
    ::close(fd);
    return ReplaceWay::kDevice;
  }
  errno = EPROTOTYPE;
  throw Failed("open", path);
}

// A character device or FIFO is opened for writing as it is; a FIFO nobody reads is left.
ReplaceWay WriteToDevice(const std::string& path, const struct stat& st, const std::string& bytes) {
  if (S_ISSOCK(st.st_mode)) return WriteToSocket(path, bytes);
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENXIO && S_ISFIFO(st.st_mode)) return ReplaceWay::kNoReader;
    throw Failed("open", path);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (!WriteAll(fd, bytes.data(), bytes.size())) {
    DoorError error = Failed("write", path);
    ::close(fd);
    throw error;
  }
  ::close(fd);
  return ReplaceWay::kDevice;
}

// ---- leftovers -----------------------------------------------------------------------

// The process id in a temporary name made for name ("<name>.tmp<pid>-<digits>"), or 0.
pid_t LeftoverOwner(const char* entry, const std::string& name) {
  const std::string prefix = name + ".tmp";
  if (std::strncmp(entry, prefix.c_str(), prefix.size()) != 0) return 0;
  const char* p = entry + prefix.size();
  long long pid = 0;
  const char* digits = p;
  while (*p >= '0' && *p <= '9' && pid < INT_MAX) pid = pid * 10 + (*p++ - '0');
  if (p == digits || *p != '-' || pid <= 0 || pid >= INT_MAX) return 0;
  ++p;
  if (*p == '\0') return 0;
  while (*p >= '0' && *p <= '9') ++p;
  return *p == '\0' ? static_cast<pid_t>(pid) : 0;
}

// Removes the temporary files that replacements of name left when their process died: a
// temporary whose process no longer exists and whose lock nobody holds. A live node's
// temporary keeps both, so it stays.
void RemoveLeftovers(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dir_fd = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    const pid_t owner = LeftoverOwner(entry->d_name, name);
    if (owner == 0 || owner == ::getpid()) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(dir_fd, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace

void SimulateFullDisk(bool full) { full_disk_simulated = full; }
bool FullDiskSimulated() { return full_disk_simulated; }

ReplaceWay ReplaceFile(const ResolvedPath& file, const std::string& bytes) {
  std::string path = file.path();
  struct stat old {};
  bool exists = ::lstat(path.c_str(), &old) == 0;
  if (exists && S_ISLNK(old.st_mode)) {
    // A link stays a link: the file it names is the one replaced.
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) != nullptr) path = real;
    exists = ::stat(path.c_str(), &old) == 0;
  }
  if (exists) {
    if (S_ISDIR(old.st_mode)) {
      errno = EISDIR;
      throw Failed("replace", path);
    }
    if (S_ISCHR(old.st_mode) || S_ISFIFO(old.st_mode) || S_ISSOCK(old.st_mode))
      return WriteToDevice(path, old, bytes);
    if (!S_ISREG(old.st_mode))
      throw DoorError(kPathFileAccess, 0, "replace " + path + ": not a regular file");
  }

  std::size_t slash = path.rfind('/');
  std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  RemoveLeftovers(folder, name);
  std::string temp = path + ".tmp" + std::to_string(::getpid()) + "-" +
                     std::to_string(std::random_device{}() & 0xFFFFFF);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    if (exists && (err == EACCES || err == EPERM || err == EROFS) &&
        ::access(path.c_str(), W_OK) == 0) {
      RewriteInPlace(path, bytes);
      return ReplaceWay::kInPlace;
    }
    std::size_t temp_slash = temp.rfind('/');
    struct stat folder_stat {};
    if (err == ENOENT && temp_slash != std::string::npos && temp_slash > 0 &&
        ::stat(folder.c_str(), &folder_stat) != 0)
      throw DoorError(kPathNotFound, 0, "create " + temp + ": path not found");
    errno = err;
    throw Failed("create", temp);
  }
  // Held until the rename: a temporary whose lock is free belongs to no live replacement.
  ::flock(fd, LOCK_EX | LOCK_NB);
  auto fail = [&](const std::string& what) {
    DoorError error = Failed(what, temp);
    ::unlink(temp.c_str());
    ::close(fd);
    return error;
  };
  // The new file keeps the old one's permissions.
  if (exists && ::fchmod(fd, old.st_mode & 07777) != 0) throw fail("set the mode of");
  if (!WriteAll(fd, bytes.data(), bytes.size())) throw fail("write");
  if (::fsync(fd) != 0) throw fail("flush");
  if (::rename(temp.c_str(), path.c_str()) != 0) throw fail("rename");
  if (::close(fd) != 0) throw Failed("close", path);
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return ReplaceWay::kRenamed;
}

std::string ReadReplacedFile(const ResolvedPath& name, bool* interrupted, std::size_t room_after) {
  if (interrupted != nullptr) *interrupted = false;
  std::string bytes = ReadWholeFile(name, room_after);
  Resolve(bytes, interrupted);
  return bytes;
}

std::string ReadReplacedStart(const ResolvedPath& name, std::size_t count) {
  const std::string& path = name.path();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    throw Failed("open", path);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadReplacedFile(name).substr(0, count);
  }
  const auto length = static_cast<std::uint64_t>(st.st_size);
  char tail[kTrailerSize];
  const bool journal =
      length >= kTrailerSize &&
      ReadAllAt(fd, tail, kTrailerSize, static_cast<off_t>(length - kTrailerSize)) &&
      ParseTrailer(tail, length).has_value();
  std::string bytes;
  if (!journal) {
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(count, length)));
    if (!ReadAllAt(fd, bytes.data(), bytes.size(), 0)) {
      DoorError error = Failed("read", path);
      ::close(fd);
      throw error;
    }
  }
  ::close(fd);
  if (journal) {
    bytes = ReadReplacedFile(name);
    bytes.resize(std::min(bytes.size(), count));
  }
  return bytes;
}

FilePlace PlaceOf(const ResolvedPath& name) {
  const std::string& path = name.path();
  FilePlace place;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    place.exists = true;
    place.device = S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
    place.dev = st.st_dev;
    place.ino = st.st_ino;
    return place;
  }
  // Not there yet: the one that is made first is the one the other name finds.
  const std::size_t slash = path.rfind('/');
  place.folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  place.name = slash == std::string::npos ? path : path.substr(slash + 1);
  return place;
}

bool SamePlace(const FilePlace& a, const FilePlace& b) {
  if (a.exists != b.exists) return false;
  if (a.exists) return a.dev == b.dev && a.ino == b.ino;
  if (::strcasecmp(a.name.c_str(), b.name.c_str()) != 0) return false;
  struct stat sa {
  }, sb{};
  if (::stat(a.folder.c_str(), &sa) != 0 || ::stat(b.folder.c_str(), &sb) != 0)
    return a.folder == b.folder;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsDeviceFile(const ResolvedPath& name) { return PlaceOf(name).device; }

bool SameFile(const ResolvedPath& a, const ResolvedPath& b) {
  return SamePlace(PlaceOf(a), PlaceOf(b));
}

}  // namespace platform
