#pragma once
// Users of this machine as the watch point and the watcher name them in their messages.

#include <sys/types.h>

#include <optional>
#include <string>

namespace watch {

// "name (uid)", or "uid" alone for a user without a name.
std::string UserText(uid_t uid);

// The user a sysop names: a login name or a number. None when there is no such user (a
// number is taken as it is).
std::optional<uid_t> FindUser(const std::string& name);

}  // namespace watch
