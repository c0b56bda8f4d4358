#include "console/console.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace console {
namespace {

enum class Stdio { kTerminal, kElsewhere };

// What OpenSysopTerminal answers in a child whose controlling terminal is a fresh pty and
// whose standard input and output are that terminal or /dev/null: 1 for a descriptor, 0 for
// none, another value when the child could not be set up.
int SysopTerminalInChild(Stdio stdio, bool stdio_is_caller) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(10);
    int io = stdio == Stdio::kTerminal ? slave : open("/dev/null", O_RDWR);
    if (io < 0 || dup2(io, 0) < 0 || dup2(io, 1) < 0) _exit(11);
    int fd = OpenSysopTerminal(stdio_is_caller);
    _exit(fd >= 0 ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  close(slave);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

TEST(SysopTerminal, UsedOnlyWhenItIsNotTheCallersLine) {
  EXPECT_EQ(SysopTerminalInChild(Stdio::kTerminal, true), 0);   // the caller sits there
  EXPECT_EQ(SysopTerminalInChild(Stdio::kTerminal, false), 1);  // local use at the terminal
  EXPECT_EQ(SysopTerminalInChild(Stdio::kElsewhere, true), 1);  // the caller is elsewhere
}

TEST(SysopTerminal, NoControllingTerminalMeansHeadless) {
  pid_t child = fork();
  if (child == 0) {
    if (setsid() < 0) _exit(10);
    _exit(OpenSysopTerminal(false) >= 0 ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// In a child whose controlling terminal is a fresh pty: the terminal is claimed once at a
// time, through /dev/tty as well as by its own name; a claim reads without waiting; a
// claim given up can be taken again. The child's exit code is the first step that failed.
TEST(SysopTerminal, OneClaimAtATimeAndItsReadsNeverWait) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  pid_t child = fork();
  if (child == 0) {
    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(10);
    int tty = OpenSysopTerminal(false);
    if (tty < 0) _exit(11);
    int first = ClaimTerminal(tty);
    if (first < 0) _exit(1);
    if (ClaimTerminal(tty) >= 0 || ClaimTerminal(slave) >= 0) _exit(2);
    char byte = 0;
    if (read(first, &byte, 1) != -1 || errno != EAGAIN) _exit(3);
    close(first);
    int again = ClaimTerminal(tty);
    if (again < 0) _exit(4);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  close(slave);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace console
