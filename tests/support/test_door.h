#pragma once
// A door kit over fake platform parts, in a temporary folder: the fake clock, a fake
// keyboard, the headless screen and a loopback line on COM1.

#include <string>

#include "contest/settings.h"
#include "doorkit/door_kit.h"
#include "host/clock.h"
#include "lines/loopback_line.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/port_bus.h"
#include "pc/random.h"
#include "pc/renderer.h"
#include "pc/text_screen.h"
#include "support/temp_dir.h"

namespace testing_support {

// The program's names, as the program start sets them.
void NameProgram(doorkit::Session& session);
// A remote session on COM1 without running the start-up: the port opened as the start-up
// opens it, the caller's name, ANSI or plain, the time limit minutes ahead.
void OpenRemoteSession(doorkit::DoorKit& kit, bool ansi, double minutes);
// A local session, as the start-up leaves one.
void OpenLocalSession(doorkit::DoorKit& kit, double minutes);
// Row text of a screen (1-based), trailing blanks removed.
std::string TrimmedRow(const pc::TextScreen& screen, int row);
// How many times part stands in text.
std::size_t Count(const std::string& text, const std::string& part);

struct TestDoor {
  TestDoor();

  // Names the door as the program start does, and registers the game's own files and
  // settings (read into settings).
  void NameProgram();
  // A remote session on COM1 without running the start-up: the port opened as the start-up
  // opens it, the caller's name, ANSI or plain, the time limit minutes ahead.
  void OpenRemote(bool ansi = true, double minutes = 30);
  // A local session, as the start-up leaves one.
  void OpenLocal(double minutes = 999);

  // Bytes sent to the caller since the last call.
  std::string TakeSent() { return line->TakeSent(); }
  // Row text of the local screen (1-based), trailing blanks removed.
  std::string ScreenRow(int row) const;

  TempDir dir;
  pc::TextScreen screen;
  pc::Renderer renderer;
  pc::FakeKeyboard keyboard;
  host::FakeClock clock;
  pc::Random random{20261222};
  pc::PortBus bus;
  lines::LoopbackLine* line;
  pc::Machine machine;
  doorkit::DoorKit kit;
  // The game's settings, for the tests of the kit's start-up and of the game's parts alone.
  contest::Settings settings;
};

}  // namespace testing_support
