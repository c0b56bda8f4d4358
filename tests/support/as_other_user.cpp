/*
 * Runs a step without root rights, in a forked child if need be, and reduces its outcome to one
 * bool.
 */
#include "support/as_other_user.h"

#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

bool RunningAsRoot() { return ::geteuid() == 0; }

bool RunAsOtherUser(const std::function<void()>& step) {
  if (!RunningAsRoot()) {
    try {
      step();
      return true;
    } catch (...) {
      return false;
    }
  }
  pid_t child = ::fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    // The group goes first: after setuid has given up root, the process may no longer change it.
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    try {
      step();
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testing_support
