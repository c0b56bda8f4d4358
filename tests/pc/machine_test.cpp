// The platform wait: it sleeps until something happens, never in slices, and nothing that
// happened just before it is left waiting for the next event.

#include "pc/machine.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include "host/signal_wake.h"
#include "lines/loopback_line.h"
#include "lines/stdio_line.h"

namespace pc {
namespace {

// COM1 with its receive interrupt armed and a handler that takes each byte, as the serial
// driver's is.
void ArmReceive(PortBus& bus, std::string& received) {
  bus.SetVector(PortBus::kComIrq[0] + 8, [&bus, &received] {
    bus.Out(0x20, 0x20);
    received.push_back(static_cast<char>(bus.In(0x3F8)));
  });
  bus.Out(0x3FC, 0x0B);
  bus.Out(0x3F9, 0x01);
  bus.Out(0x21, bus.PicMask() & ~(1 << PortBus::kComIrq[0]));
}

// The fake clock, running a step of the test while the program sleeps.
class EventfulClock : public host::FakeClock {
 public:
  void Sleep(double seconds, std::span<const int> fds, std::span<const int> send_fds) override {
    host::FakeClock::Sleep(seconds, fds, send_fds);
    if (during_sleep) std::exchange(during_sleep, nullptr)();
  }
  std::function<void()> during_sleep;
};

struct FakeMachine {
  FakeMachine()
      : line(static_cast<lines::LoopbackLine*>(
            bus.AttachLine(1, std::make_unique<lines::LoopbackLine>()))) {
    ArmReceive(bus, received);
  }
  TextScreen screen;
  Renderer renderer;
  FakeKeyboard keyboard;
  EventfulClock clock;
  Random random{1};
  PortBus bus;
  lines::LoopbackLine* line;
  std::string received;
  Machine machine{screen, renderer, keyboard, clock, random, bus};
};

// A watch socket or the like, with a descriptor of its own and a deadline.
class PipeSource : public WaitSource {
 public:
  PipeSource() {
    if (::pipe(ends_) != 0) ends_[0] = ends_[1] = -1;
  }
  ~PipeSource() override {
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  void AddWaitFds(std::vector<int>& fds) const override { fds.push_back(ends_[0]); }
  void Service() override {}
  double WakeWithin() const override { return within; }
  void Poke() { [[maybe_unused]] ssize_t n = ::write(ends_[1], "x", 1); }

  double within = host::kForever;

 private:
  int ends_[2];
};

TEST(MachineIdle, SleepsTheWholeTimeWhenNothingHappens) {
  FakeMachine m;
  m.machine.Idle(90);
  EXPECT_DOUBLE_EQ(m.clock.Now(), 36090);
  EXPECT_EQ(m.clock.Sleeps(), 1);
  // A wait source's deadline cuts the sleep short; a removed one no longer does.
  PipeSource source;
  source.within = 5;
  m.machine.waits.push_back(&source);
  m.machine.Idle(90);
  EXPECT_DOUBLE_EQ(m.clock.Now(), 36095);
  m.machine.waits.clear();
  m.machine.Idle(90);
  EXPECT_DOUBLE_EQ(m.clock.Now(), 36185);
}

TEST(MachineIdle, InputDeliveredSinceTheLastLookEndsTheWaitAtOnce) {
  FakeMachine m;
  m.machine.Idle(1);
  const double before = m.clock.Now();
  // A byte taken in by a port access after the program last looked at its ring.
  m.line->Feed("k");
  m.bus.In(0x3FD);
  EXPECT_EQ(m.received, "k");
  m.machine.Idle(60);
  EXPECT_DOUBLE_EQ(m.clock.Now(), before);
  // Bytes on the line that no port access took in yet end it too, as a readable socket does.
  m.line->Feed("j");
  m.machine.Idle(60);
  EXPECT_DOUBLE_EQ(m.clock.Now(), before);
  EXPECT_EQ(m.received, "kj");
  // A hot key pressed but not yet taken.
  m.machine.Idle(1);
  m.keyboard.Trap(kKeyF7, true);
  m.keyboard.Press(kKeyF7);
  EXPECT_EQ(m.keyboard.ReadKey(), "");  // held for the hot keys
  const double held = m.clock.Now();
  m.machine.Idle(60);
  EXPECT_DOUBLE_EQ(m.clock.Now(), held);
  EXPECT_TRUE(m.keyboard.TakeKey(kKeyF7));
  m.machine.Idle(60);
  EXPECT_DOUBLE_EQ(m.clock.Now(), held + 60);
}

// A byte that arrives during a sleep is taken in as the wait ends and is the program's to
// look at then: it does not also cut the next wait short.
TEST(MachineIdle, AByteTakenInAsAWaitEndsDoesNotEndTheNextWait) {
  FakeMachine m;
  m.clock.during_sleep = [&] { m.line->Feed("k"); };
  m.machine.Idle(30);
  EXPECT_EQ(m.received, "k");
  const double looked = m.clock.Now();
  m.machine.Idle(60);
  EXPECT_DOUBLE_EQ(m.clock.Now(), looked + 60);
  EXPECT_EQ(m.clock.Sleeps(), 2);
}

// A sender waiting for its line reads no key: a hot key's press waiting to be taken does
// not end its wait, and keys typed meanwhile are kept for later.
TEST(MachineIdle, AWaitForTheLineIsNotEndedByKeys) {
  FakeMachine m;
  m.keyboard.Trap(kKeyF7, true);
  m.keyboard.Press(kKeyF7);
  EXPECT_EQ(m.keyboard.ReadKey(), "");  // held for the hot keys
  m.keyboard.Type("k");
  const double before = m.clock.Now();
  m.machine.IdleForLine(60);
  EXPECT_DOUBLE_EQ(m.clock.Now(), before + 60);
  EXPECT_EQ(m.keyboard.ReadKey(), "k");
  EXPECT_TRUE(m.keyboard.TakeKey(kKeyF7));
}

// A line with a descriptor to wait on, which the test can take away as a hang-up does.
class ListeningLine : public lines::LoopbackLine {
 public:
  int WaitFd() const override { return fd; }
  int fd = 0;
};

// What happens while a wait sends its output (the compact mode paints there) is news the
// program has not seen: a wait for the line inside it (the caller holds the output), or the
// line's end of input read meanwhile. The wait then returns without sleeping, once.
TEST(MachineIdle, NewsFromTheWaitsOwnFlushEndsItAtOnce) {
  struct Case {
    const char* name;
    std::function<void(Machine&, ListeningLine&)> in_flush;
    double slept;  // by the wait, in all
  };
  const Case cases[] = {
      {"a wait inside", [](Machine& m, ListeningLine&) { m.IdleForLine(5); }, 5},
      {"the line stops listening", [](Machine&, ListeningLine& line) { line.fd = -1; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    Renderer renderer;
    FakeKeyboard keyboard;
    host::FakeClock clock;
    Random random{1};
    PortBus bus;
    auto* line = static_cast<ListeningLine*>(bus.AttachLine(1, std::make_unique<ListeningLine>()));
    Machine machine{screen, renderer, keyboard, clock, random, bus};
    machine.Idle(1);  // the program has looked: the line listens
    bool once = true;
    machine.before_flush = [&] {
      if (std::exchange(once, false)) c.in_flush(machine, *line);
    };
    const double before = clock.Now();
    machine.Idle(60);
    EXPECT_DOUBLE_EQ(clock.Now(), before + c.slept);
    // Once looked at, it is old news: the next wait sleeps its whole time.
    machine.Idle(60);
    EXPECT_DOUBLE_EQ(clock.Now(), before + c.slept + 60);
  }
}

// A STDIO line holding output that the peer does not take: a wait ends when the peer reads,
// or at the line's stall limit when it never does.
TEST(MachineIdle, OutputTheOsCannotTakeEndsARealWaitWhenThereIsRoom) {
  for (bool peer_reads : {true, false}) {
    SCOPED_TRACE(peer_reads ? "peer reads" : "peer stalls");
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    {
      TextScreen screen;
      Renderer renderer;
      NoKeyboard keyboard;
      host::RealClock clock;
      Random random{1};
      PortBus bus;
      auto* line = static_cast<lines::StdioLine*>(
          bus.AttachLine(1, std::make_unique<lines::StdioLine>(fds[0], fds[0])));
      line->SetStallLimit(peer_reads ? 60 : 0.2);
      Machine machine{screen, renderer, keyboard, clock, random, bus};
      for (int i = 0; i < 4 * 1024 * 1024 && line->Buffered() < lines::StdioLine::kOutputBuffer;
           ++i)
        line->Send('x');
      // Full: one check that finds no room starts the line's stall clock.
      ASSERT_FALSE(line->ReadyToSend());
      std::thread later([&] {
        if (!peer_reads) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        char chunk[65536];
        while (::recv(fds[1], chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
        }
      });
      const auto start = std::chrono::steady_clock::now();
      machine.IdleForLine(30);
      const double waited =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      later.join();
      EXPECT_LT(waited, 15);
      if (!peer_reads) {
        machine.Idle(0);  // the look after the stall limit
        EXPECT_FALSE(line->Carrier());
      }
    }
    ::close(fds[0]);
    ::close(fds[1]);
  }
}

// Real waits on a STDIO line over a socketpair, on the real clock, each for half a minute:
// every event ends the wait long before that.
TEST(MachineIdle, AKeyAHangUpASignalOrAWaitSourceEndsARealWait) {
  struct Case {
    const char* name;
    std::function<void(int caller, PipeSource& source)> event;  // run 50 ms into the wait
    bool before;                                                // run just before the wait instead
  };
  const Case cases[] = {
      {"key", [](int caller, PipeSource&) { [[maybe_unused]] auto n = ::write(caller, "k", 1); },
       false},
      {"hang-up", [](int caller, PipeSource&) { ::shutdown(caller, SHUT_RDWR); }, false},
      {"signal", [](int, PipeSource&) { ::kill(::getpid(), SIGHUP); }, false},
      // A signal that comes just before the wait begins is not lost.
      {"signal just before", [](int, PipeSource&) { ::raise(SIGHUP); }, true},
      {"wait source", [](int, PipeSource& source) { source.Poke(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    lines::ResetHangupForTests();
    lines::InstallHangupSignals();
    {
      TextScreen screen;
      Renderer renderer;
      NoKeyboard keyboard;
      host::RealClock clock;
      Random random{1};
      PortBus bus;
      bus.AttachLine(1, std::make_unique<lines::StdioLine>(fds[0], fds[0]));
      std::string received;
      ArmReceive(bus, received);
      Machine machine{screen, renderer, keyboard, clock, random, bus};
      PipeSource source;
      machine.waits.push_back(&source);
      machine.Idle(0.001);  // the line's first look at the OS

      if (c.before) c.event(fds[1], source);
      std::thread later([&] {
        if (c.before) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        c.event(fds[1], source);
      });
      const auto start = std::chrono::steady_clock::now();
      machine.Idle(30);
      const double waited =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      later.join();
      EXPECT_LT(waited, 15);
    }
    lines::ResetHangupForTests();
    host::DrainSignalWake();
    ::signal(SIGHUP, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGQUIT, SIG_DFL);
    ::close(fds[0]);
    ::close(fds[1]);
  }
}

}  // namespace
}  // namespace pc
