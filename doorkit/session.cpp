#include "doorkit/session.h"

#include "doorkit/text.h"

namespace doorkit {

std::string& DropTable::operator()(int column, int row) {
  if (column < 0 || column > 1 || row < 0 || row >= kRows)
    throw platform::DoorError(platform::kSubscriptOutOfRange, 0, "drop table cell out of range");
  return cells_[column][row];
}

const std::string& DropTable::operator()(int column, int row) const {
  return const_cast<DropTable&>(*this)(column, row);
}

std::string Session::NodeNumber() const {
  const bool numbered =
      board.drop_kind == DropKind::kDoorSys || board.drop_kind == DropKind::kDoor32Sys;
  return numbered ? caller.node : std::string();
}

DropKind DropKindNamed(const std::string& label) {
  for (DropKind kind : {DropKind::kLocal, DropKind::kSpitfire, DropKind::kCallInfo,
                        DropKind::kDoorSys, DropKind::kDoor32Sys})
    if (label == DropKindLabel(kind)) return kind;
  return DropKind::kNone;
}

const char* DropKindLabel(DropKind kind) {
  switch (kind) {
    case DropKind::kNone:
      return "";
    case DropKind::kLocal:
      return "DOS";
    case DropKind::kSpitfire:
      return "SPITFIRE";
    case DropKind::kCallInfo:
      return "WILDCAT";
    case DropKind::kDoorSys:
      return "DOOR.SYS BBS";
    case DropKind::kDoor32Sys:
      return "DOOR32.SYS BBS";
  }
  return "";
}

void Session::NoteCallEnd(CallEnd how, int error) {
  const bool overrides =
      how == CallEnd::kError || (how == CallEnd::kDiskFull && ended_by != CallEnd::kError);
  if (ended_by != CallEnd::kQuit && !overrides) return;
  ended_by = how;
  end_error = error;
}

}  // namespace doorkit
