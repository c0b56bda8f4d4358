#include "watch/users.h"

#include <pwd.h>

#include <charconv>
#include <optional>
#include <vector>

namespace watch {
namespace {

struct FoundUser {
  std::string name;
  uid_t uid = 0;
};

// One passwd entry, looked up by lookup: its name and uid; none when there is none.
template <typename Lookup>
std::optional<FoundUser> LookUp(Lookup lookup) {
  std::vector<char> buffer(16384);
  passwd entry = {};
  passwd* result = nullptr;
  if (lookup(&entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr)
    return std::nullopt;
  return FoundUser{entry.pw_name != nullptr ? entry.pw_name : "", entry.pw_uid};
}

}  // namespace

std::string UserText(uid_t uid) {
  const std::optional<FoundUser> found =
      LookUp([uid](passwd* entry, char* buffer, std::size_t size, passwd** result) {
        return ::getpwuid_r(uid, entry, buffer, size, result);
      });
  if (!found || found->name.empty()) return std::to_string(uid);
  return found->name + " (" + std::to_string(uid) + ")";
}

std::optional<uid_t> FindUser(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (const std::optional<FoundUser> found =
          LookUp([&name](passwd* entry, char* buffer, std::size_t size, passwd** result) {
            return ::getpwnam_r(name.c_str(), entry, buffer, size, result);
          }))
    return found->uid;
  unsigned long number = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  if (error != std::errc() || end != name.data() + name.size() ||
      number > static_cast<unsigned long>(static_cast<uid_t>(-1) - 1))
    return std::nullopt;
  return static_cast<uid_t>(number);
}

}  // namespace watch
