#include "support/scripted_door.h"

#include <gtest/gtest.h>

#include <memory>

#include "contest/player.h"
#include "support/test_door.h"

namespace testing_support {

void ScriptedCaller::Present(const pc::TextScreen&) { door_.Waiting(); }

ScriptedDoor::ScriptedDoor()
    : line(static_cast<lines::LoopbackLine*>(
          bus.AttachLine(1, std::make_unique<lines::LoopbackLine>()))),
      machine{screen, caller, keyboard, clock, random, bus},
      kit(machine) {}

void ScriptedDoor::OpenRemote(bool ansi, double minutes) { OpenRemoteSession(kit, ansi, minutes); }

int ScriptedDoor::StoredMoney() {
  contest::Players reader(kit);
  for (const contest::PlayerRecord& record : reader.ReadAll())
    if (record.Name() == "Test Caller") return record.Money();
  ADD_FAILURE() << "no record for the caller";
  return -1;
}

void ScriptedDoor::Keys(const std::string& keys) {
  for (char c : keys) script_.emplace_back(1, c);
}

void ScriptedDoor::Chunk(const std::string& bytes) { script_.push_back(bytes); }

std::string ScriptedDoor::Row(const pc::TextScreen& screen, int row) {
  return TrimmedRow(screen, row);
}

void ScriptedDoor::Waiting() {
  const std::string& sent = line->Sent();
  // fed_ is an offset into the whole capture, so the capture must only grow while the script runs.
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
  // An entry waits until both the line and the kit's receive buffer are empty, so the door has
  // taken in the one before.
  if (next_ >= script_.size() || line->Pending() != 0 || kit.com.RxCount != 0) return;
  // on_key runs before the copy, so a change it makes to the local screen shows in Before(k).
  if (on_key) on_key(next_);
  before_.push_back(screen);
  line->Feed(script_[next_++]);
}

std::string Cells(const pc::TextScreen& screen, int row, int column, std::size_t count) {
  return screen.RowText(row).substr(column - 1, count);
}

bool SameRows(const pc::TextScreen& a, const pc::TextScreen& b) {
  for (int row = 1; row <= 23; ++row)
    for (int column = 1; column <= 80; ++column)
      if (!(a.At(row, column) == b.At(row, column))) return false;
  return true;
}

// Gives an empty string when the screens agreed at each wait.
std::string Agreement(const ScriptedDoor& door) {
  std::string all;
  for (const std::string& line : door.Disagreements()) all += line + "\n";
  return all;
}

}  // namespace testing_support
