#include "doorkit/call_record.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "doorkit/asciicast.h"
#include "host/cp437.h"
#include "host/files.h"

namespace doorkit {

namespace {

constexpr std::size_t kMostNameCharacters = 32;
// Events are handed to the file at every wait, and sooner once this much is waiting.
constexpr std::size_t kMostPending = 64 * 1024;

bool AsciiAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool Digits(std::string_view text, std::size_t count) {
  if (text.size() < count) return false;
  for (std::size_t i = 0; i < count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// What a key the caller typed shows as: ASCII (control keys too) as it is, the code page's
// upper half as its character.
std::string TypedAsUtf8(std::uint8_t byte) {
  return byte < 0x80 ? std::string(1, static_cast<char>(byte)) : host::Cp437ToUtf8(byte);
}

// The text a record's event holds for one byte: its UTF-8 as the inside of a JSON string,
// at most six bytes (an escape \u00XX, or three bytes of UTF-8).
struct ByteText {
  std::array<char, 6> bytes{};
  std::uint8_t size = 0;
};
using ByteTexts = std::array<ByteText, 256>;

ByteTexts EscapedTexts(std::string (*utf8)(std::uint8_t)) {
  ByteTexts texts;
  for (int byte = 0; byte < 256; ++byte) {
    const std::string quoted = JsonString(utf8(static_cast<std::uint8_t>(byte)));
    ByteText& text = texts[byte];
    text.size = static_cast<std::uint8_t>(quoted.size() - 2);
    quoted.copy(text.bytes.data(), text.size, 1);
  }
  return texts;
}

std::string SentByteAsUtf8(std::uint8_t byte) {
  return SentAsUtf8(std::string_view(reinterpret_cast<const char*>(&byte), 1));
}

const ByteTexts& SentTexts() {
  static const ByteTexts texts = EscapedTexts(SentByteAsUtf8);
  return texts;
}

const ByteTexts& TypedTexts() {
  static const ByteTexts texts = EscapedTexts(TypedAsUtf8);
  return texts;
}

// Appends the record's text of CP437 bytes, each byte's text of the table.
void AppendEscaped(std::string& out, std::string_view cp437, const ByteTexts& texts) {
  const std::size_t start = out.size();
  out.resize(start + cp437.size() * sizeof(ByteText::bytes));
  char* at = out.data() + start;
  for (char c : cp437) {
    const ByteText& text = texts[static_cast<std::uint8_t>(c)];
    std::memcpy(at, text.bytes.data(), text.bytes.size());
    at += text.size;
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
}

}  // namespace

std::string SafeCallerName(std::string_view cp437_name) {
  std::string safe;
  for (char c : cp437_name) {
    if (safe.size() >= kMostNameCharacters) break;
    if (AsciiAlnum(c))
      safe += c;
    else if (!safe.empty() && safe.back() != '_')
      safe += '_';
  }
  while (!safe.empty() && safe.back() == '_') safe.pop_back();
  return safe.empty() ? "caller" : safe;
}

std::string CallRecordName(std::time_t start, std::string_view node, std::string_view caller) {
  std::tm local{};
  ::localtime_r(&start, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string digits;
  for (char c : node)
    if (c >= '0' && c <= '9' && digits.size() < 9) digits += c;
  if (digits.empty()) digits = "0";
  return std::string(stamp) + "-node" + digits + "-" + SafeCallerName(caller) + ".cast";
}

bool IsCallRecordName(std::string_view name) {
  // YYYYMMDD-HHMMSS-node
  if (!Digits(name, 8) || name.size() < 21 || name[8] != '-' || !Digits(name.substr(9), 6) ||
      name.substr(15, 5) != "-node")
    return false;
  std::string_view rest = name.substr(20);
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0 || digits == rest.size() || rest[digits] != '-') return false;
  rest = rest.substr(digits + 1);
  constexpr std::string_view kExtension = ".cast";
  if (rest.size() <= kExtension.size() ||
      rest.substr(rest.size() - kExtension.size()) != kExtension)
    return false;
  rest.remove_suffix(kExtension.size());
  for (char c : rest)
    if (!AsciiAlnum(c) && c != '_') return false;
  return true;
}

std::string SentAsUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    if ((byte >= 32 && byte < 127) || host::Cp437IsControl(byte))
      out += c;
    else
      out += host::Cp437ToUtf8(byte);
  }
  return out;
}

CallRecord::~CallRecord() {
  if (fd_ >= 0) ::close(fd_);
}

void CallRecord::Start(const CallRecordSettings& settings, std::string_view program,
                       std::string_view caller, std::string_view node, std::string_view board) {
  settings_ = settings;
  if (settings.folder.empty() || fd_ >= 0) return;
  // A write past the file size limit (ulimit -f) fails with EFBIG instead of ending the
  // door: the record is then dropped, and the call goes on.
  ::signal(SIGXFSZ, SIG_IGN);
  keys_ = settings.keys;
  const std::time_t now = std::time(nullptr);
  start_ = clock_.Now();
  std::string folder = host::ResolvePath(settings.folder);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  path_ = folder + CallRecordName(now, node, caller);
  // A new file only: the record never lands on a file that is there, nor through a link.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
  if (fd_ < 0) {
    Fail(std::strerror(errno));
    return;
  }
  ::fchmod(fd_, 0640);  // whatever the umask
  std::string title = host::Cp437TextToUtf8(program);
  title += ": ";
  title += host::Cp437TextToUtf8(caller);
  title += " on node ";
  title += node.empty() ? "0" : std::string(node);
  title += " of ";
  title += host::Cp437TextToUtf8(board);
  pending_ = AsciicastHeader(kRecordWidth, kRecordHeight, now, title);
  Flush();
}

std::string_view CallRecord::Stamp() {
  if (stamp_.empty()) stamp_ = AsciicastTime(clock_.Now() - start_);
  return stamp_;
}

void CallRecord::AddTyped() {
  std::string escaped;
  AppendEscaped(escaped, typed_, TypedTexts());
  AppendAsciicastEvent(pending_, Stamp(), 'i', escaped);
  typed_.clear();
}

void CallRecord::AddSent(std::string_view cp437) {
  if (!typed_.empty()) AddTyped();
  if (cp437.empty()) return;
  escaped_.clear();
  AppendEscaped(escaped_, cp437, SentTexts());
  AppendAsciicastEvent(pending_, Stamp(), 'o', escaped_);
  if (pending_.size() >= kMostPending) Flush();
}

void CallRecord::Flush() {
  if (fd_ < 0) return;
  if (!typed_.empty()) AddTyped();
  stamp_.clear();  // the next pass reads the clock again
  std::size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(n < 0 ? std::strerror(errno) : "nothing written");
      return;
    }
    done += static_cast<std::size_t>(n);
  }
  pending_.clear();
}

void CallRecord::Close() {
  if (closed_) return;
  closed_ = true;
  Flush();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (settings_.folder.empty() || settings_.days <= 0) return;
  std::string failed;
  RemoveOldCallRecords(host::ResolvePath(settings_.folder), settings_.days, std::time(nullptr),
                       &failed);
  if (!failed.empty() && log_) log_("CALLREC <=- Old call records not removed: " + failed);
}

void CallRecord::Fail(const std::string& why) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pending_.clear();
  typed_.clear();
  if (log_)
    log_(path_ + " <=- The call record was not written (" + why + "); the call goes on without it");
}

int RemoveOldCallRecords(const std::string& folder, int days, std::time_t now,
                         std::string* failed) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return 0;
  const int dir_fd = ::dirfd(dir);
  const std::time_t oldest = now - static_cast<std::time_t>(days) * 86400;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!IsCallRecordName(name)) continue;
    struct stat st {};
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_mtime >= oldest)
      continue;
    if (::unlinkat(dir_fd, entry->d_name, 0) == 0) {
      ++removed;
    } else if (failed != nullptr) {
      if (!failed->empty()) *failed += ", ";
      *failed += std::string(name) + " (" + std::strerror(errno) + ")";
    }
  }
  ::closedir(dir);
  return removed;
}

}  // namespace doorkit
