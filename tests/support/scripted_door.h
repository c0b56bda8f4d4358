#pragma once
// A door kit over fake platform parts, like TestDoor, whose caller follows a script: each
// time the door waits for input while nothing the caller sent is still unread, the next
// key of the script goes out on the loopback line of COM1. Every time the door waits, the
// caller's screen (every byte sent, through an AnsiScreen) is compared with rows 1 to 23
// of the local screen; the local screen is kept as it stood when each key was sent.

#include <functional>
#include <string>
#include <vector>

#include "doorkit/door_kit.h"
#include "host/clock.h"
#include "lines/loopback_line.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/port_bus.h"
#include "pc/random.h"
#include "pc/renderer.h"
#include "pc/text_screen.h"
#include "support/ansi_screen.h"
#include "support/temp_dir.h"

namespace testing_support {

class ScriptedDoor;

// The renderer through which the script runs: the door calls it each time it waits.
class ScriptedCaller : public pc::Renderer {
 public:
  explicit ScriptedCaller(ScriptedDoor& door) : door_(door) {}
  void Present(const pc::TextScreen& screen) override;

 private:
  ScriptedDoor& door_;
};

class ScriptedDoor {
 public:
  ScriptedDoor();
  ScriptedDoor(const ScriptedDoor&) = delete;
  ScriptedDoor& operator=(const ScriptedDoor&) = delete;

  // A remote session on COM1 as TestDoor::OpenRemote leaves one.
  void OpenRemote(bool ansi = true, double minutes = 30);
  // The caller's money as the player file holds it (-1, and a failure, when it has none).
  int StoredMoney();

  // Queues keys: each byte is sent on its own, at a later wait.
  void Keys(const std::string& keys);
  // Queues bytes that arrive together, at one wait.
  void Chunk(const std::string& bytes);
  // Keys queued so far: the index the next queued key will have.
  std::size_t Queued() const { return script_.size(); }
  // Keys of the script sent so far.
  std::size_t Sent() const { return next_; }
  bool ScriptDone() const { return next_ == script_.size(); }

  // The local screen as it stood when key k of the script was sent.
  const pc::TextScreen& Before(std::size_t k) const { return before_.at(k); }
  // Row text of a screen (1-based), trailing blanks removed.
  static std::string Row(const pc::TextScreen& screen, int row);
  // Row text of the local screen now.
  std::string ScreenRow(int row) const { return Row(screen, row); }

  // Rows where the caller's screen and the local screen differed at a wait, one line each
  // ("key 3 row 5: local [...] caller [...]"); empty while the two agree.
  const std::vector<std::string>& Disagreements() const { return disagreements_; }

  // Run before key k is sent, with k.
  std::function<void(std::size_t)> on_key;

  TempDir dir;
  pc::TextScreen screen;
  ScriptedCaller caller{*this};
  pc::FakeKeyboard keyboard;
  host::FakeClock clock;
  pc::Random random{20261222};
  pc::PortBus bus;
  lines::LoopbackLine* line;
  pc::Machine machine;
  doorkit::DoorKit kit;
  AnsiScreen remote;

 private:
  friend class ScriptedCaller;
  void Waiting();

  std::vector<std::string> script_;
  std::size_t next_ = 0;
  std::vector<pc::TextScreen> before_;
  std::size_t fed_ = 0;  // bytes of the line's capture already given to the caller's screen
  std::vector<std::string> disagreements_;
};

// count cells of a screen row, from a column on, as CP437 bytes.
std::string Cells(const pc::TextScreen& screen, int row, int column, std::size_t count);
// True when rows 1 to 23 of two screens hold the same characters and colours.
bool SameRows(const pc::TextScreen& a, const pc::TextScreen& b);
// Every disagreement the scripted caller saw between the two screens, one a line.
std::string Agreement(const ScriptedDoor& door);

}  // namespace testing_support
