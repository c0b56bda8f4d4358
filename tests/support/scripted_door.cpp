#include "support/scripted_door.h"

#include <memory>

namespace testing_support {

void ScriptedCaller::Present(const platform::TextScreen&) { door_.Waiting(); }

ScriptedDoor::ScriptedDoor()
    : line(static_cast<platform::LoopbackLine*>(
          bus.AttachLine(1, std::make_unique<platform::LoopbackLine>()))),
      machine{screen, caller, keyboard, clock, random, bus},
      kit(machine) {}

void ScriptedDoor::OpenRemote(bool ansi, double minutes) {
  auto& s = kit.session;
  s.ProgramName = "FIVEDRAW";
  s.ProgramTitle = "Quintadeal";
  s.VersionText = "Ver. 1.0f";
  s.LocalMode = 0;
  s.DropInfo(1, 2) = "Test Caller";
  s.DropInfo(1, 5) = "19200";
  s.DropInfo(1, 6) = "1";
  s.DropInfo(1, 10) = ansi ? "TRUE" : "FALSE";
  s.DropInfo(1, 11) = "100";
  s.DropInfo(0, 2) = "DOOR.SYS BBS";
  s.DropInfo(0, 3) = "TEST BBS";
  kit.com.ComOpen(1, 0, 8, 0, 19200, 3);
  kit.com.ComSetCarrierWatch(1);
  s.TimeLimitEnd = clock.Now() + minutes * 60 - 60;
}

void ScriptedDoor::Keys(const std::string& keys) {
  for (char c : keys) script_.emplace_back(1, c);
}

void ScriptedDoor::Chunk(const std::string& bytes) { script_.push_back(bytes); }

std::string ScriptedDoor::Row(const platform::TextScreen& screen, int row) {
  std::string text = screen.RowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void ScriptedDoor::Waiting() {
  const std::string& sent = line->Sent();
  if (fed_ < sent.size()) {
    remote.Feed(std::string_view(sent).substr(fed_));
    fed_ = sent.size();
  }
  for (int row = 1; row <= 23; ++row) {
    std::string local = screen.RowText(row);
    std::string theirs = remote.RowText(row);
    if (local == theirs) continue;
    std::string note = "key " + std::to_string(next_) + " row " + std::to_string(row) +
                       ": local [" + local + "] caller [" + theirs + "]";
    // One note per key and row is enough to find the fault.
    std::string where = "key " + std::to_string(next_) + " row " + std::to_string(row) + ":";
    bool noted = false;
    for (const std::string& old : disagreements_) noted = noted || old.rfind(where, 0) == 0;
    if (!noted && disagreements_.size() < 50) disagreements_.push_back(note);
  }
  if (next_ >= script_.size() || line->Pending() != 0 || kit.com.RxCount != 0) return;
  if (on_key) on_key(next_);
  before_.push_back(screen);
  line->Feed(script_[next_++]);
}

}  // namespace testing_support
