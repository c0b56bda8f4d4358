#include "doorkit/barred_callers.h"

#include <algorithm>

#include "doorkit/text.h"
#include "host/door_error.h"
#include "host/exclusive_lock.h"
#include "host/files.h"

namespace doorkit {

namespace {

// The file's lines, without their line ends.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string bytes;
  for (const std::string& name : names) bytes += name + "\r\n";
  return bytes;
}

}  // namespace

std::string BarFileName(const std::string& program_name) { return program_name + ".BAR"; }

std::string BarredName(const std::string& name) { return ProperName(WithoutControlBytes(name)); }

std::vector<std::string> ReadBarredNames(const std::string& file) {
  std::vector<std::string> names;
  for (const std::string& line : Lines(host::ReadWholeFile(file, 0, kMaxBarFile)))
    if (std::string name = BarredName(line); !name.empty()) names.push_back(std::move(name));
  return names;
}

bool IsBarred(const std::string& file, const std::string& caller_name) {
  const std::string name = BarredName(caller_name);
  if (name.empty()) return false;
  const std::vector<std::string> names = ReadBarredNames(file);
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool BarCaller(const std::string& file, const std::string& name) {
  const std::string barred = BarredName(name);
  if (barred.empty()) throw host::DoorError(host::kPathFileAccess, 0, "no name to bar");
  const host::ExclusiveLock lock(file + ".LCK", kBarLockSeconds);
  const host::ResolvedPath path(file);
  // The lines stay as the sysop wrote them; only the new name is added.
  std::vector<std::string> lines = Lines(host::ReadWholeFile(path, 0, kMaxBarFile));
  for (const std::string& line : lines)
    if (BarredName(line) == barred) return false;
  lines.push_back(barred);
  const std::string bytes = Joined(lines);
  if (bytes.size() > kMaxBarFile)
    throw host::DoorError(host::kPathFileAccess, 0, path.path() + " is full");
  host::ReplaceFile(path, bytes);
  return true;
}

bool UnbarCaller(const std::string& file, const std::string& name) {
  const std::string barred = BarredName(name);
  const host::ExclusiveLock lock(file + ".LCK", kBarLockSeconds);
  const host::ResolvedPath path(file);
  std::vector<std::string> lines = Lines(host::ReadWholeFile(path, 0, kMaxBarFile));
  const auto kept = std::remove_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return !barred.empty() && BarredName(line) == barred;
  });
  if (kept == lines.end()) return false;
  lines.erase(kept, lines.end());
  host::ReplaceFile(path, Joined(lines));
  return true;
}

}  // namespace doorkit
