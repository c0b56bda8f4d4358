#include "doorkit/drop_caller.h"

namespace doorkit {

DropKind DropKindNamed(const std::string& label) {
  if (label == DropKindLabel(DropKind::kLocal)) return DropKind::kLocal;
  for (DropKind kind : kDropKinds)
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
    case DropKind::kDorInfo:
      return "DORINFO BBS";
    case DropKind::kChain:
      return "CHAIN.TXT BBS";
  }
  return "";
}

const char* DropKindFileName(DropKind kind) {
  switch (kind) {
    case DropKind::kNone:
    case DropKind::kLocal:
      return "";
    case DropKind::kSpitfire:
      return "SFDOORS.DAT";
    case DropKind::kCallInfo:
      return "CALLINFO.BBS";
    case DropKind::kDoorSys:
      return "DOOR.SYS";
    case DropKind::kDoor32Sys:
      return "DOOR32.SYS";
    case DropKind::kDorInfo:
      return "DORINFO1.DEF";
    case DropKind::kChain:
      return "CHAIN.TXT";
  }
  return "";
}

}  // namespace doorkit
