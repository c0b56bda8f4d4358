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
      how == CallEnd::kError || (how == CallEnd::kDiskFull && EndedBy != CallEnd::kError);
  if (EndedBy != CallEnd::kQuit && !overrides) return;
  EndedBy = how;
  EndError = error;
}

}  // namespace doorkit
