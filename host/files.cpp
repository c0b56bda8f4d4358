#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/door_error.h"

namespace host {

namespace {

// The typed name with backslashes turned into slashes.
std::string Slashed(const std::string& typed) {
  std::string path = typed;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals name without regard to case, or name itself. The
// exact name is tried first, unless the caller already knows that it does not exist.
std::string MatchInFolder(const std::string& dir, const std::string& name, bool exact_missing) {
  std::string exact = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
  if (!exact_missing && Exists(exact)) return name;
  DIR* folder = ::opendir(dir.empty() ? "." : dir.c_str());
  if (folder == nullptr) return name;
  std::string found = name;
  while (dirent* entry = ::readdir(folder)) {
    if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(folder);
  return found;
}

// The error for an open that failed: a missing folder on the way is "path not found",
// a missing file in an existing folder "file not found".
DoorError OpenError(const std::string& step, const std::string& path) {
  int err = errno;
  std::size_t slash = path.rfind('/');
  if (err == ENOENT && slash != std::string::npos && slash > 0 && !Exists(path.substr(0, slash))) {
    return DoorError(kPathNotFound, step, path, step + " " + path + ": path not found");
  }
  errno = err;
  return FileErrorFromErrno(step, path);
}

}  // namespace

std::string ResolvePath(const std::string& typed) {
  const std::string path = Slashed(typed);
  // The common case costs one look: the path exists just as it was typed.
  if (!path.empty() && Exists(path)) return path;
  std::string result;
  // Whether result is still spelled as typed: a component that then completes the typed
  // path is known to be missing under its own spelling, since that look just failed.
  bool as_typed = true;
  std::size_t pos = 0;
  if (!path.empty() && path[0] == '/') {
    result = "/";
    pos = 1;
  }
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    std::string part =
        path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    if (!part.empty()) {
      const bool whole = as_typed && slash == std::string::npos;
      std::string name = (part == "." || part == "..") ? part : MatchInFolder(result, part, whole);
      as_typed = as_typed && name == part;
      if (result.empty() || result == "/")
        result += name;
      else
        result += "/" + name;
    }
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return result.empty() ? path : result;
}

std::vector<std::string> CaseTwins(const std::string& typed) {
  const std::string used = ResolvePath(typed);
  if (!Exists(used)) return {};
  const std::size_t slash = used.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : used.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? used : used.substr(slash + 1);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return {};
  std::vector<std::string> twins{used};
  while (dirent* entry = ::readdir(dir))
    if (::strcasecmp(entry->d_name, name.c_str()) == 0 && name != entry->d_name)
      twins.push_back(folder + entry->d_name);
  ::closedir(dir);
  if (twins.size() < 2) twins.clear();
  return twins;
}

bool FileExists(const ResolvedPath& name) { return Exists(name.path()); }

std::uint64_t FileLength(const ResolvedPath& name) {
  struct stat st {};
  if (::stat(name.path().c_str(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

void TouchFile(const ResolvedPath& name) {
  const std::string& path = name.path();
  // Only a missing file is created: an existing one the door may read but not write (a
  // board's own drop file, a sysop's read-only configuration) is left for the reader.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return;
    throw OpenError("creating", path);
  }
  ::close(fd);
}

namespace {

// The refusal of a file that is not a regular one, or is longer than a read takes.
DoorError Refused(const std::string& path, const std::string& note) {
  return DoorError(kPathFileAccess, "reading", path, "reading " + path + ": " + note)
      .WithNote(note);
}

// The whole contents of the file at path, opened once; a missing file is an empty text
// when missing_is_empty, otherwise an error. Never blocks in the open, takes a regular
// file only, and refuses one longer than most_bytes before reading it.
std::string ReadBytes(const std::string& path, bool missing_is_empty, std::size_t room_after,
                      std::uint64_t most_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT && missing_is_empty) return {};
    throw OpenError("reading", path);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    DoorError error = FileErrorFromErrno("reading", path);
    ::close(fd);
    throw error;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Refused(path, NotAFileKind(st.st_mode) + ", not a file");
  }
  const auto length = static_cast<std::uint64_t>(st.st_size);
  auto too_long = [&](std::uint64_t bytes) {
    ::close(fd);
    return Refused(path, std::to_string(bytes) + " bytes, more than the " +
                             std::to_string(most_bytes) + " it may hold");
  };
  if (length > most_bytes) throw too_long(length);
  // Read straight into a text of the file's length: one copy of the file in memory, with
  // room for room_after more bytes, so that appending them moves nothing.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(length) + room_after);
  bytes.resize(static_cast<std::size_t>(length));
  std::size_t done = 0;
  char more[4096];  // past the length found: a file that grew
  for (;;) {
    const bool into_text = done < bytes.size();
    ssize_t n = into_text ? ::read(fd, bytes.data() + done, bytes.size() - done)
                          : ::read(fd, more, sizeof more);
    if (n < 0) {
      if (errno == EINTR) continue;
      DoorError error = FileErrorFromErrno("reading", path);
      ::close(fd);
      throw error;
    }
    if (n == 0) break;
    if (!into_text) {
      if (done + static_cast<std::uint64_t>(n) > most_bytes) throw too_long(done + n);
      bytes.resize(done);
      bytes.append(more, static_cast<std::size_t>(n));
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

}  // namespace

std::string NotAFileKind(unsigned mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a folder";
  return "a special file";
}

std::string ReadWholeFile(const ResolvedPath& name, std::size_t room_after,
                          std::uint64_t most_bytes) {
  return ReadBytes(name.path(), true, room_after, most_bytes);
}

std::vector<std::string> ReadTextLines(const ResolvedPath& name, std::uint64_t most_bytes) {
  const std::string bytes = ReadBytes(name.path(), false, 0, most_bytes);
  std::vector<std::string> lines;
  std::string line;
  bool pending = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == 26) break;
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      pending = false;
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      continue;
    }
    line.push_back(c);
    pending = true;
  }
  if (pending) lines.push_back(line);
  return lines;
}

void AppendToFile(const ResolvedPath& name, const std::string& bytes) {
  const std::string& path = name.path();
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw OpenError("writing", path);
  if (FullDiskSimulated() && !bytes.empty()) {
    ::close(fd);
    errno = ENOSPC;
    throw FileErrorFromErrno("writing", path);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      DoorError error = FileErrorFromErrno("writing", path);
      ::close(fd);
      throw error;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) throw FileErrorFromErrno("writing", path);
}

}  // namespace host
