// Whole-file replacement: by rename where the folder may be written, by a rewrite in place
// where only the file may (journalled, or plain for files other programs read), by plain
// writing for devices, FIFOs and sockets; and the readers that see an interrupted
// journalled rewrite as the old or the new bytes.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>

#include "host/door_error.h"
#include "host/files.h"
#include "host/os_random.h"

namespace host {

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
// While the player file is rewritten in place it ends with a trailer of kTrailerSize bytes,
// less than a player record, so that every reader of records takes it for a partial record:
//   magic "FIVEDRAWJ" (9) | step (1) | old length (8) | new length (8) | sum of the old
//   bytes (8) | sum of the new bytes (8) | sum of the 42 bytes before it (8),
// numbers little-endian. The new bytes stand whole (the journal) at the larger of the two
// lengths, the trailer right after them; a file that grows holds the new bytes' own tail
// between the old length and the journal, so no reader ever meets a run of NULs. The step
// is 'W' while the journal is written (the old bytes stand untouched at the start) and 'C'
// once it is whole and is being copied over the start.
// A trailer is taken for a journal only when everything in it matches the file as it is
// now: its own sum, the file's length (the journal's place plus the new length plus the
// trailer) and, at step 'W', the sum of the old bytes at the start (the new bytes are meant
// when their sum matches too, otherwise the old ones); at step 'C' the sum of the new bytes
// and the bytes between the old length and the journal. Any other file, trailer or not, is
// read as it stands and never shortened: another program may have saved it since.
// A trailer of the earlier form (magic "FIVEDRAWIP", then old length, journal offset, new
// length, sum of the new bytes, its own sum) is taken only when its new bytes are whole.

constexpr char kMagic[9] = {'F', 'I', 'V', 'E', 'D', 'R', 'A', 'W', 'J'};
constexpr char kEarlierMagic[10] = {'F', 'I', 'V', 'E', 'D', 'R', 'A', 'W', 'I', 'P'};
constexpr char kWriting = 'W', kCopying = 'C';
constexpr std::size_t kTrailerSize = 50;

struct Trailer {
  bool earlier = false;  // the earlier form: no old sum, no step
  char step = kWriting;
  std::uint64_t old_length = 0;
  std::uint64_t new_length = 0;
  std::uint64_t journal_at = 0;
  std::uint64_t old_sum = 0;
  std::uint64_t new_sum = 0;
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
  out.push_back(t.step);
  PutNumber(out, t.old_length);
  PutNumber(out, t.new_length);
  PutNumber(out, t.old_sum);
  PutNumber(out, t.new_sum);
  PutNumber(out, Sum(out.data(), out.size()));
  return out;
}

// The trailer that the last kTrailerSize bytes of a file of file_length bytes form, when
// its own sum and the file's length agree with it; what it says of the bytes is not
// checked here.
std::optional<Trailer> ParseTrailer(const char* p, std::uint64_t file_length) {
  if (GetNumber(p + 42) != Sum(p, 42)) return std::nullopt;
  Trailer t;
  if (std::memcmp(p, kMagic, sizeof kMagic) == 0 && (p[9] == kWriting || p[9] == kCopying)) {
    t.step = p[9];
    t.old_length = GetNumber(p + 10);
    t.new_length = GetNumber(p + 18);
    t.old_sum = GetNumber(p + 26);
    t.new_sum = GetNumber(p + 34);
    t.journal_at = std::max(t.old_length, t.new_length);
  } else if (std::memcmp(p, kEarlierMagic, sizeof kEarlierMagic) == 0) {
    t.earlier = true;
    t.old_length = GetNumber(p + 10);
    t.journal_at = GetNumber(p + 18);
    t.new_length = GetNumber(p + 26);
    t.new_sum = GetNumber(p + 34);
    if (t.journal_at < t.old_length || t.journal_at < t.new_length) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (t.journal_at > file_length || file_length - t.journal_at < kTrailerSize ||
      file_length - t.journal_at - kTrailerSize != t.new_length)
    return std::nullopt;
  return t;
}

// What an interrupted rewrite meant the file to hold.
enum class Meant { kOld, kNew };

struct Journal {
  Trailer trailer;
  Meant meant;
};

// The journal that the whole bytes of a file end with, when everything in its trailer
// matches them; none when the file is to be read as it stands.
std::optional<Journal> FindJournal(const std::string& bytes) {
  if (bytes.size() < kTrailerSize) return std::nullopt;
  std::optional<Trailer> t = ParseTrailer(bytes.data() + bytes.size() - kTrailerSize, bytes.size());
  if (!t) return std::nullopt;
  const bool new_whole = Sum(bytes.data() + t->journal_at, t->new_length) == t->new_sum;
  if (t->earlier) {
    if (!new_whole) return std::nullopt;
    return Journal{*t, Meant::kNew};
  }
  if (t->step == kWriting) {
    if (Sum(bytes.data(), t->old_length) != t->old_sum) return std::nullopt;
    return Journal{*t, new_whole ? Meant::kNew : Meant::kOld};
  }
  // Copying: the new bytes are whole, and so is the tail they put before the journal.
  if (!new_whole) return std::nullopt;
  if (t->new_length > t->old_length &&
      bytes.compare(t->old_length, t->new_length - t->old_length, bytes,
                    t->journal_at + t->old_length, t->new_length - t->old_length) != 0)
    return std::nullopt;
  return Journal{*t, Meant::kNew};
}

// The bytes a journal means, out of the file's bytes.
std::string MeantBytes(const std::string& bytes, const Journal& journal) {
  const Trailer& t = journal.trailer;
  return journal.meant == Meant::kNew ? bytes.substr(t.journal_at, t.new_length)
                                      : bytes.substr(0, t.old_length);
}

DoorError Failed(const std::string& what, const std::string& path) {
  return FileErrorFromErrno(what, path);
}

// The whole contents of the open file.
std::string ReadOpenFile(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw Failed("examine", path);
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  if (!ReadAllAt(fd, bytes.data(), bytes.size(), 0)) throw Failed("read", path);
  return bytes;
}

// Finishes or undoes the interrupted rewrite that journal describes in the open file, so
// that it holds the meant bytes alone; returns them. Every step may be interrupted again
// and taken up by the next call.
std::string SettleJournal(int fd, const std::string& path, const std::string& bytes,
                          const Journal& journal) {
  std::string meant = MeantBytes(bytes, journal);
  Trailer t = journal.trailer;
  if (journal.meant == Meant::kNew) {
    if (!t.earlier && t.step != kCopying) {
      // From here on the start is no longer the old bytes: the trailer says so first.
      t.step = kCopying;
      const std::string trailer = TrailerBytes(t);
      if (!WriteAll(fd, trailer.data(), trailer.size(),
                    static_cast<off_t>(t.journal_at + t.new_length)) ||
          ::fdatasync(fd) != 0)
        throw Failed("write", path);
    }
    if (!WriteAll(fd, meant.data(), meant.size(), 0) || ::fdatasync(fd) != 0)
      throw Failed("write", path);
  }
  if (::ftruncate(fd, static_cast<off_t>(meant.size())) != 0 || ::fsync(fd) != 0)
    throw Failed("shorten", path);
  return meant;
}

// Turns the bytes of a file into what its interrupted rewrite meant, if it was one.
void Resolve(std::string& bytes, bool* interrupted) {
  std::optional<Journal> journal = FindJournal(bytes);
  if (!journal) return;
  if (interrupted != nullptr) *interrupted = true;
  bytes = MeantBytes(bytes, *journal);
}

// The journalled rewrite in place: the trailer, then the new bytes after the old ones, then
// over the start, then the file shortened to them.
void RewriteInPlace(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw Failed("open", path);
  auto fail = [&](const std::string& what) {
    DoorError error = Failed(what, path);
    ::close(fd);
    return error;
  };
  std::string old;
  try {
    old = ReadOpenFile(fd, path);
    if (std::optional<Journal> journal = FindJournal(old))
      old = SettleJournal(fd, path, old, *journal);
  } catch (const DoorError&) {
    ::close(fd);
    throw;
  }
  Trailer t;
  t.old_length = old.size();
  t.new_length = bytes.size();
  t.journal_at = std::max(t.old_length, t.new_length);
  t.old_sum = Sum(old.data(), old.size());
  t.new_sum = Sum(bytes.data(), bytes.size());
  const off_t trailer_at = static_cast<off_t>(t.journal_at + t.new_length);
  // The trailer goes first: from then on a reader knows the bytes after the old ones.
  std::string trailer = TrailerBytes(t);
  const std::size_t grown = t.new_length > t.old_length ? t.new_length - t.old_length : 0;
  const bool journalled =
      WriteAll(fd, trailer.data(), trailer.size(), trailer_at) && ::fdatasync(fd) == 0 &&
      (grown == 0 ||
       WriteAll(fd, bytes.data() + t.old_length, grown, static_cast<off_t>(t.old_length))) &&
      WriteAll(fd, bytes.data(), bytes.size(), static_cast<off_t>(t.journal_at)) &&
      ::fdatasync(fd) == 0;
  if (!journalled) {
    DoorError error = Failed("write", path);
    // A full disk: the file goes back to its old bytes alone.
    if (::ftruncate(fd, static_cast<off_t>(t.old_length)) == 0) ::fsync(fd);
    ::close(fd);
    throw error;
  }
  t.step = kCopying;
  trailer = TrailerBytes(t);
  if (!WriteAll(fd, trailer.data(), trailer.size(), trailer_at) || ::fdatasync(fd) != 0)
    throw fail("write");
  if (!WriteAll(fd, bytes.data(), bytes.size() - grown, 0) || ::fdatasync(fd) != 0)
    throw fail("write");
  if (::ftruncate(fd, static_cast<off_t>(t.new_length)) != 0 || ::fsync(fd) != 0)
    throw fail("shorten");
  if (::close(fd) != 0) throw Failed("close", path);
}

// The rewrite in place without a journal, for files that other programs read: the new
// bytes over the old ones, then the length cut. A file that grows gets its new tail first,
// so that a full disk leaves the old bytes alone and a kill at any moment leaves at worst
// the start of one text before the rest of the other, never a byte of neither. On disk
// before it returns only when durability says so.
void OverwriteInPlace(const std::string& path, const std::string& bytes, Durability durability) {
  const bool flush = durability == Durability::kOnDisk;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw Failed("open", path);
  auto fail = [&](const std::string& what) {
    DoorError error = Failed(what, path);
    ::close(fd);
    return error;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw fail("examine");
  const auto old_length = static_cast<std::size_t>(st.st_size);
  if (bytes.size() > old_length &&
      !WriteAll(fd, bytes.data() + old_length, bytes.size() - old_length,
                static_cast<off_t>(old_length))) {
    DoorError error = Failed("write", path);
    if (::ftruncate(fd, static_cast<off_t>(old_length)) == 0) ::fsync(fd);
    ::close(fd);
    throw error;
  }
  if (!WriteAll(fd, bytes.data(), std::min(bytes.size(), old_length), 0) ||
      (flush && ::fdatasync(fd) != 0))
    throw fail("write");
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || (flush && ::fsync(fd) != 0))
    throw fail("shorten");
  if (::close(fd) != 0) throw Failed("close", path);
}

// ---- devices -------------------------------------------------------------------------

// How long a socket may take to connect, and then to take a bulletin.
constexpr std::chrono::milliseconds kSocketBound{1000};
// How often a socket whose queue of connections is full is asked again meanwhile.
constexpr int kConnectRetryMs = 20;

// Waits until fd may be written or the deadline passes; false when it passed.
bool WaitWritable(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return true;  // the write that follows says what is wrong
  }
}

// Connects the non-blocking socket fd to address within the deadline: 0, or the errno
// of the failure (ETIMEDOUT when the listener's queue stayed full).
int ConnectBounded(int fd, const sockaddr_un& address,
                   std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EINPROGRESS) {
      if (!WaitWritable(fd, deadline)) return ETIMEDOUT;
      int result = 0;
      socklen_t size = sizeof result;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size) != 0) return errno;
      return result;
    }
    if (err != EAGAIN) return err;
    // The listener's queue is full: asked again until the deadline.
    if (std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectRetryMs) >= deadline)
      return ETIMEDOUT;
    ::poll(nullptr, 0, kConnectRetryMs);
  }
}

// Sends all bytes on the connected non-blocking socket fd within the deadline (a datagram
// socket in one piece); false with errno set.
bool SendBounded(int fd, bool stream, const std::string& bytes,
                 std::chrono::steady_clock::time_point deadline) {
  std::size_t done = 0;
  while (done < bytes.size() || (!stream && done == 0)) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
      if (!stream) return true;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!WaitWritable(fd, deadline)) {
      errno = ETIMEDOUT;
      return false;
    }
  }
  return true;
}

// A Unix socket gets the bytes over one connection (a stream socket) or as one datagram,
// never waiting long: a socket that neither connects nor takes them within kSocketBound
// is an error; one that refuses the connection has no reader.
ReplaceWay WriteToSocket(const std::string& path, const std::string& bytes) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    throw Failed("open", path);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
    int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw Failed("open", path);
    auto deadline = std::chrono::steady_clock::now() + kSocketBound;
    if (const int err = ConnectBounded(fd, address, deadline); err != 0) {
      ::close(fd);
      if (err == EPROTOTYPE) continue;
      if (err == ECONNREFUSED) return ReplaceWay::kNoReader;
      if (err == ETIMEDOUT)
        throw DoorError(kDeviceUnavailable, 0,
                        "connect " + path + ": no connection within a second (its queue is full)");
      errno = err;
      throw Failed("connect", path);
    }
    deadline = std::chrono::steady_clock::now() + kSocketBound;
    if (!SendBounded(fd, type == SOCK_STREAM, bytes, deadline)) {
      const int err = errno;
      ::close(fd);
      if (err == ETIMEDOUT)
        throw DoorError(kDeviceUnavailable, 0,
                        "write " + path + ": the bulletin was not taken within a second");
      errno = err;
      throw Failed("write", path);
    }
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

ReplaceWay ReplaceFile(const ResolvedPath& file, const std::string& bytes, InPlace in_place,
                       Durability durability) {
  const bool flush = durability == Durability::kOnDisk;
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
      throw DoorError(kPathFileAccess, "replace", path, "replace " + path + ": not a regular file");
  }

  std::size_t slash = path.rfind('/');
  std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  RemoveLeftovers(folder, name);
  std::string temp =
      path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(OsRandomBits() & 0xFFFFFF);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    if (exists && (err == EACCES || err == EPERM || err == EROFS) &&
        ::access(path.c_str(), W_OK) == 0) {
      if (in_place == InPlace::kJournalled) {
        RewriteInPlace(path, bytes);
      } else {
        OverwriteInPlace(path, bytes, durability);
      }
      return ReplaceWay::kInPlace;
    }
    std::size_t temp_slash = temp.rfind('/');
    struct stat folder_stat {};
    if (err == ENOENT && temp_slash != std::string::npos && temp_slash > 0 &&
        ::stat(folder.c_str(), &folder_stat) != 0)
      throw DoorError(kPathNotFound, "create", temp, "create " + temp + ": path not found");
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
  if (flush && ::fsync(fd) != 0) throw fail("flush");
  if (::rename(temp.c_str(), path.c_str()) != 0) throw fail("rename");
  if (::close(fd) != 0) throw Failed("close", path);
  if (!flush) return ReplaceWay::kRenamed;
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return ReplaceWay::kRenamed;
}

std::string ReadReplacedFile(const ResolvedPath& name, bool* interrupted, std::size_t room_after,
                             std::uint64_t most_bytes) {
  if (interrupted != nullptr) *interrupted = false;
  std::string bytes = ReadWholeFile(name, room_after, most_bytes);
  Resolve(bytes, interrupted);
  return bytes;
}

std::string ReadReplacedStart(const ResolvedPath& name, std::size_t count) {
  const std::string& path = name.path();
  // Never blocks in the open (a FIFO without a writer): whatever is no regular file is
  // refused by the whole read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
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

}  // namespace host
