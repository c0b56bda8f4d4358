#include "league/outbound.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace league {

namespace {

// Starts the text of each flag made here and is how a leftover one is recognised later; the
// process number follows it.
constexpr const char* kOwner = "fivedraw ";

// A file that is missing or cannot be opened reads as empty, so a link without a flow file simply
// has nothing queued.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A busy flag this program left behind when it was killed: it names a process of ours
// that is gone.
bool StaleFlagOfOurs(const std::string& path) {
  const std::string text = ReadAll(path);
  if (text.rfind(kOwner, 0) != 0) return false;
  const long pid = std::strtol(text.c_str() + std::strlen(kOwner), nullptr, 10);
  // Signal 0 only asks whether the process exists. Any error but ESRCH, such as EPERM for another
  // user's process, means the flag stands.
  return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Takes the link's busy flag: made anew, never taken over from another holder.
bool TakeBusyFlag(const std::string& path, std::string& why, bool& busy) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    // O_EXCL makes the test and the creation one step, so two programs cannot both get the flag.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      const std::string owner = kOwner + std::to_string(::getpid()) + "\n";
      const bool written =
          ::write(fd, owner.data(), owner.size()) == static_cast<ssize_t>(owner.size());
      ::close(fd);
      // A flag cut short might lack its process number and could then never be recognised as
      // stale, so it is removed and reported as a failure.
      if (written) return true;
      ::unlink(path.c_str());
      why = "cannot write the busy flag " + path;
      return false;
    }
    if (errno != EEXIST) {
      why = "cannot make the busy flag " + path + ": " + std::strerror(errno);
      return false;
    }
    // A stale flag is removed once only. If the second attempt finds a flag again, another program
    // got there first and the link is busy.
    if (attempt == 0 && StaleFlagOfOurs(path)) {
      ::unlink(path.c_str());
      continue;
    }
    busy = true;
    return false;
  }
  busy = true;
  return false;
}

bool OurFlag(const std::string& path) { return ReadAll(path).rfind(kOwner, 0) == 0; }

// Writes bytes whole as path: a temporary file beside it, renamed over it.
bool WriteFlowFile(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".fivedraw";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written =
      ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// A flow file line's path: the line without a leading mark (^ # ~ - !).
std::string LinePath(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  // Takes off one mark at most: "^/spool/a.fdl" becomes "/spool/a.fdl".
  if (!line.empty() && std::strchr("^#~-!@", line[0]) != nullptr) line.erase(0, 1);
  return line;
}

}  // namespace

bool ClearStaleBusyFlag(const BsoLink& link) {
  return StaleFlagOfOurs(link.BusyFlag()) && ::unlink(link.BusyFlag().c_str()) == 0;
}

std::optional<long long> ForeignBusyFlagAge(const BsoLink& link) {
  struct stat info {};
  if (::lstat(link.BusyFlag().c_str(), &info) != 0 || OurFlag(link.BusyFlag())) return std::nullopt;
  return static_cast<long long>(::time(nullptr) - info.st_mtime);
}

std::vector<std::string> QueuedFiles(const BsoLink& link) {
  std::vector<std::string> files;
  std::istringstream in(ReadAll(link.FlowFile()));
  for (std::string line; std::getline(in, line);) {
    std::string path = LinePath(line);
    if (!path.empty()) files.push_back(path);
  }
  return files;
}

std::vector<QueueResult> QueueFilesForLinks(const std::vector<LinkFiles>& batches,
                                            std::vector<std::string>& whys) {
  std::vector<QueueResult> results(batches.size(), QueueResult::kQueued);
  whys.assign(batches.size(), std::string());
  std::vector<bool> held(batches.size(), false);
  // Every flag is taken before any is released: a flag made just after another was
  // removed costs some file systems a search for a fresh inode.
  for (std::size_t k = 0; k < batches.size(); ++k) {
    const BsoLink& link = batches[k].link;
    std::error_code error;
    std::filesystem::create_directories(link.folder, error);
    if (error) {
      whys[k] = "cannot make the outbound folder " + link.folder + ": " + error.message();
      results[k] = QueueResult::kFailed;
      continue;
    }
    bool busy = false;
    held[k] = TakeBusyFlag(link.BusyFlag(), whys[k], busy);
    if (!held[k]) results[k] = busy ? QueueResult::kBusy : QueueResult::kFailed;
  }
  for (std::size_t k = 0; k < batches.size(); ++k) {
    if (!held[k]) continue;
    const BsoLink& link = batches[k].link;
    const std::string flow = link.FlowFile();
    const std::set<std::string> gone(batches[k].superseded.begin(), batches[k].superseded.end());
    for (const std::string& file : gone) ::unlink(file.c_str());
    if (!gone.empty()) {
      // The flow file no longer names what was removed; its other lines stay as they were.
      std::istringstream in(ReadAll(flow));
      std::string kept;
      bool dropped = false;
      for (std::string line; std::getline(in, line);) {
        if (gone.count(LinePath(line)) != 0) {
          dropped = true;
          continue;
        }
        kept += line + "\n";
      }
      if (dropped && !WriteFlowFile(flow, kept)) {
        whys[k] = "cannot write the flow file " + flow + ": " + std::strerror(errno);
        results[k] = QueueResult::kFailed;
        continue;
      }
    }
    const std::vector<std::string> queued = QueuedFiles(link);
    const std::set<std::string> named(queued.begin(), queued.end());
    std::string lines;
    for (const std::string& file : batches[k].files)
      if (named.count(file) == 0) lines += "^" + file + "\n";
    if (lines.empty()) continue;
    const int fd = ::open(flow.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // A flow file that does not end its last line gets one first.
    const std::string before = ReadAll(flow);
    if (!before.empty() && before.back() != '\n') lines = "\n" + lines;
    if (fd < 0 || ::write(fd, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) {
      whys[k] = "cannot write the flow file " + flow + ": " + std::strerror(errno);
      results[k] = QueueResult::kFailed;
    }
    if (fd >= 0) ::close(fd);
  }
  for (std::size_t k = 0; k < batches.size(); ++k)
    if (held[k]) ::unlink(batches[k].link.BusyFlag().c_str());
  return results;
}

QueueResult QueueFiles(const BsoLink& link, const std::vector<std::string>& files,
                       std::string& why) {
  std::vector<std::string> whys;
  const QueueResult result = QueueFilesForLinks({{link, files, {}}}, whys)[0];
  why = whys[0];
  return result;
}

}  // namespace league
