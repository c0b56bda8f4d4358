#pragma once
// Runs a step as another user, as a second node of a board may run: as root the step runs in
// a child process under the user nobody; otherwise in this process as the user we are.

#include <functional>

namespace testing_support {

// True when the step finished without throwing.
bool RunAsOtherUser(const std::function<void()>& step);
// True when the tests run as root (and can therefore set up files of another user).
bool RunningAsRoot();

}  // namespace testing_support
