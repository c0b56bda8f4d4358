#pragma once
// What a drop-file reader takes from a board's drop file: the caller, the line and the
// minutes, typed; or why the file cannot start a call.

#include <string>

namespace doorkit {

// Which drop file the call came with (none yet, or a local call without one).
enum class DropKind {
  kNone,
  kLocal,
  kSpitfire,
  kCallInfo,
  kDoorSys,
  kDoor32Sys,
  kDorInfo,  // DORINFO1.DEF, or DORINFOn.DEF for node n
  kChain,    // CHAIN.TXT
};
// As the status line shows it: "", "DOS", "SPITFIRE", "WILDCAT", "DOOR.SYS BBS",
// "DOOR32.SYS BBS", "DORINFO BBS", "CHAIN.TXT BBS".
const char* DropKindLabel(DropKind kind);
// The kind a label names; kNone for any other text.
DropKind DropKindNamed(const std::string& label);
// The file name a kind is known by ("DOOR.SYS", "SFDOORS.DAT"); empty for kNone and kLocal.
const char* DropKindFileName(DropKind kind);
// The kinds a drop file may be, in the order its form is tried.
inline constexpr DropKind kDropKinds[] = {DropKind::kDoor32Sys, DropKind::kDoorSys,
                                          DropKind::kCallInfo,  DropKind::kSpitfire,
                                          DropKind::kDorInfo,   DropKind::kChain};

// Why a drop file cannot start a call.
struct DropRefusal {
  enum class Shown {
    kNone,      // no refusal
    kNotFound,  // "<path> <=- Not found (why)": the file holds too little for a call
    kUnusable,  // "<path> <=- why": a value the door cannot use
  };
  Shown shown = Shown::kNone;
  std::string why;
};

// One caller as a reader took them from the drop file.
struct DropCaller {
  DropKind kind = DropKind::kNone;
  std::string name;        // the real name as the file has it
  std::string alias;       // the handle; empty where the kind has none
  std::string line_rate;   // the connect speed as written; "0" makes the call local
  double locked_rate = 0;  // the port's locked (DTE) rate; the port opens at it above 2400
  int port = 0;            // the COM port the file names (0 for none)
  double minutes = 0;      // the minutes the board leaves the caller
  bool ansi = false;
  std::string security;
  std::string node;  // the node number; empty where the kind has none
  // DOOR32.SYS: the comm type (0 local, 1 serial, 2 telnet) and the descriptor's line.
  int comm_type = -1;
  std::string handle;
  DropRefusal refusal;
};

}  // namespace doorkit
