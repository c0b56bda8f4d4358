#include "doorkit/session.h"

namespace doorkit {

std::string Session::NodeNumber() const {
  const bool numbered =
      board.drop_kind == DropKind::kDoorSys || board.drop_kind == DropKind::kDoor32Sys ||
      board.drop_kind == DropKind::kDorInfo || board.drop_kind == DropKind::kChain;
  return numbered ? caller.node : std::string();
}

void Session::NoteCallEnd(CallEnd how, int error) {
  const bool overrides =
      how == CallEnd::kError || (how == CallEnd::kDiskFull && ended_by != CallEnd::kError);
  if (ended_by != CallEnd::kQuit && !overrides) return;
  ended_by = how;
  end_error = error;
}

}  // namespace doorkit
