/*
 * Turns a uid into text for messages and a sysop's text into a uid, both by way of one lookup that
 * copies the name out of the passwd buffer before that buffer goes away.
 */
#include "watch/users.h"

#include <pwd.h>

#include <charconv>
#include <vector>

namespace watch {
namespace {

// One passwd entry, looked up by lookup: its name and uid; false when there is none.
template <typename Lookup>
bool LookUp(Lookup lookup, std::string& found_name, uid_t& found_uid) {
  std::vector<char> buffer(16384);
  passwd entry = {};
  passwd* result = nullptr;
  if (lookup(&entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr) return false;
  found_name = entry.pw_name != nullptr ? entry.pw_name : "";
  found_uid = entry.pw_uid;
  return true;
}

}  // namespace

std::string UserText(uid_t uid) {
  std::string name;
  uid_t same = uid;
  const bool named =
      LookUp([uid](passwd* entry, char* buffer, std::size_t size,
                   passwd** result) { return ::getpwuid_r(uid, entry, buffer, size, result); },
             name, same);
  // Without an entry the number alone is the text: uid 1000 gives "1000", or "bob (1000)" when its
  // name is bob.
  if (!named || name.empty()) return std::to_string(uid);
  return name + " (" + std::to_string(uid) + ")";
}

bool FindUser(const std::string& name, uid_t& uid) {
  if (name.empty()) return false;
  std::string found;
  if (LookUp(
          [&name](passwd* entry, char* buffer, std::size_t size, passwd** result) {
            return ::getpwnam_r(name.c_str(), entry, buffer, size, result);
          },
          found, uid))
    return true;
  // Reached only when no login has this name, so a login made of digits wins over the number.
  unsigned long number = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  // "12x" stops before its end and fails. The highest uid_t is refused because (uid_t)-1 means "no
  // user" to system calls.
  if (error != std::errc() || end != name.data() + name.size() ||
      number > static_cast<unsigned long>(static_cast<uid_t>(-1) - 1))
    return false;
  uid = static_cast<uid_t>(number);
  return true;
}

}  // namespace watch
