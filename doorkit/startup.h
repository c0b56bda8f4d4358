#pragma once
// The door start-up: the command line, FIVEDRAW.CFG, the BBS's drop file (DOOR.SYS,
// CALLINFO.BBS or SFDOORS.DAT) or a name asked at the console, the COM port, the time limit
// and the status line.

#include <string>

#include "doorkit/input.h"
#include "doorkit/leave.h"
#include "doorkit/output.h"
#include "doorkit/session.h"
#include "doorkit/status_line.h"
#include "platform/machine.h"
#include "serial/com_driver.h"
#include "video/direct_video.h"

namespace doorkit {

class StartUp {
 public:
  StartUp(Session& session, Output& output, serial::ComDriver& com, platform::Machine& machine,
          video::DirectVideo& video, Leave& leave, StatusLine& status);

  // The whole start-up for a command-line tail.
  void Run(const std::string& command_tail);
  void ReadConfig(DropTable& table);
  void OpenSession(int& flag);
  void ReportMissingFile(DropTable& table);
  void ReadDropFile(DropTable& table);
  void ParseDoorSys(DropTable& table);
  void ParseCallInfo(DropTable& table);
  void ProperName(std::string& text);
  void SetTimeLimit(DropTable& table);
  void TouchFile(const std::string& name);

  // Whether a local name can be asked at this console (a terminal to type at).
  void SetConsoleAvailable(bool available) { console_available_ = available; }

 private:
  Session& session_;
  Output& output_;
  serial::ComDriver& com_;
  platform::Machine& machine_;
  video::DirectVideo& video_;
  Leave& leave_;
  StatusLine& status_;
  bool console_available_ = true;
};

}  // namespace doorkit
