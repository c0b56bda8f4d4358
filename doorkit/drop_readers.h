#pragma once
// The readers of the drop-file kinds: each turns a drop file's lines (lines[0] is line 1,
// each trimmed) into one DropCaller. They read; the start-up decides what the call does.

#include <string>
#include <vector>

#include "doorkit/drop_caller.h"

namespace doorkit {

// The most lines a drop file may have; a longer one is error 9.
inline constexpr std::size_t kMostDropLines = 60;

// SFDOORS.DAT (and SFMAIN.DAT, SFFILE.DAT, SFMES.DAT): name on 2, speed 5, port 6,
// minutes 7, ANSI ("TRUE") 10, security 11, locked rate 20.
DropCaller ReadSfDoors(const std::vector<std::string>& lines);
// CALLINFO.BBS, Wildcat's: name 1, speed code 2, security 4, minutes 5, "CO" on 6 for
// colour, LOCAL or REMOTE on 28, the port's name on 29, the locked rate on 31.
DropCaller ReadCallInfo(const std::vector<std::string>& lines);
// DOOR.SYS: port 1 ("COM1:"), speed 2, node 4, locked rate 5, name 10, security 15,
// minutes 19, "GR" on 20 for ANSI, alias 36.
DropCaller ReadDoorSys(const std::vector<std::string>& lines);
// DOOR32.SYS: comm type 1, descriptor 2, rate 3, real name 6, handle 7, security 8,
// minutes 9, emulation 10, node 11. A comm type 0 call is local unless stdio (--stdio)
// puts the caller on standard input and output.
DropCaller ReadDoor32Sys(const std::vector<std::string>& lines, bool stdio);

// DORINFO1.DEF (DORINFOn.DEF for node n): the COM port on 4 (COM0 local), the speed line
// on 5 ("38400 BAUD,N,8,1", "0 BAUD" local), the caller's first and last name on 7 and 8,
// graphics on 10 (0 plain, 1 ANSI, 2 ANSI with colour), security 11, minutes 12.
DropCaller ReadDorInfo(const std::vector<std::string>& lines, const std::string& node);
// CHAIN.TXT: alias 2, real name 3, security 11, ANSI 14 (1), remote 15 (1, 0 local),
// seconds left 16, speed 20 (0 or KB local), COM port 21, the port's speed 31, node 32.
DropCaller ReadChainTxt(const std::vector<std::string>& lines);

// The n of a DORINFOn.DEF the upper-cased path names anywhere in it; empty when it names
// none.
std::string DorInfoNode(const std::string& path);

// The number a line holds when it is nothing but decimal digits, below INT_MAX; else -1.
int WholeNumber(const std::string& text);

}  // namespace doorkit
