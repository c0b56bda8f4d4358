// Preloaded into a door the call benchmarks run: counts the process's readings of the clock
// (clock_gettime, gettimeofday, time) and its flushes of files to disk (fsync, fdatasync),
// records the size of every write to one descriptor, and at exit writes all to a file. The
// environment names the file (CALL_TRACE_FILE) and the descriptor (CALL_TRACE_FD). Nothing else of
// the program changes.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

unsigned long g_readings = 0;
unsigned long g_syncs = 0;
constexpr int kAnyTerminal = -3;
int g_traced_fd = -2;
std::vector<long>* g_writes = nullptr;

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

int TracedFd() {
  if (g_traced_fd == -2) {
    const char* fd = std::getenv("CALL_TRACE_FD");
    g_traced_fd = fd == nullptr ? -1 : std::string(fd) == "tty" ? kAnyTerminal : std::atoi(fd);
  }
  return g_traced_fd;
}

struct Report {
  ~Report() {
    const char* path = std::getenv("CALL_TRACE_FILE");
    if (path == nullptr) return;
    std::string text = "clock_readings " + std::to_string(g_readings) + "\nsyncs " +
                       std::to_string(g_syncs) + "\nwrites";
    if (g_writes != nullptr)
      for (long n : *g_writes) text += " " + std::to_string(n);
    text += "\n";
    using WriteFn = ssize_t (*)(int, const void*, size_t);
    static auto real_write = Next<WriteFn>("write");
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    ssize_t ignored = real_write(fd, text.data(), text.size());
    (void)ignored;
    ::close(fd);
  }
} g_report;

}  // namespace

extern "C" {

int clock_gettime(clockid_t clock, struct timespec* ts) {
  using Fn = int (*)(clockid_t, struct timespec*);
  static auto real = Next<Fn>("clock_gettime");
  ++g_readings;
  return real(clock, ts);
}

int gettimeofday(struct timeval* tv, void* tz) {
  using Fn = int (*)(struct timeval*, void*);
  static auto real = Next<Fn>("gettimeofday");
  ++g_readings;
  return real(tv, tz);
}

time_t time(time_t* t) {
  using Fn = time_t (*)(time_t*);
  static auto real = Next<Fn>("time");
  ++g_readings;
  return real(t);
}

int fsync(int fd) {
  using Fn = int (*)(int);
  static auto real = Next<Fn>("fsync");
  ++g_syncs;
  return real(fd);
}

int fdatasync(int fd) {
  using Fn = int (*)(int);
  static auto real = Next<Fn>("fdatasync");
  ++g_syncs;
  return real(fd);
}

ssize_t write(int fd, const void* data, size_t size) {
  using Fn = ssize_t (*)(int, const void*, size_t);
  static auto real = Next<Fn>("write");
  const ssize_t n = real(fd, data, size);
  const int traced = TracedFd();
  if (n > 0 && (fd == traced || (traced == kAnyTerminal && ::isatty(fd) == 1))) {
    if (g_writes == nullptr) g_writes = new std::vector<long>;
    g_writes->push_back(static_cast<long>(n));
  }
  return n;
}
}
