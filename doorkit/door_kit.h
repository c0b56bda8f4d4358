#pragma once
// One door kit, wired together over one set of platform parts: the session table, the
// serial driver, direct video, output, leaving and the error trap, the status line, input,
// the start-up and the hot keys.

#include <functional>
#include <string>

#include "doorkit/barred_call.h"
#include "doorkit/hotkeys.h"
#include "doorkit/input.h"
#include "doorkit/leave.h"
#include "doorkit/output.h"
#include "doorkit/session.h"
#include "doorkit/startup.h"
#include "doorkit/status_line.h"
#include "pc/machine.h"
#include "serial/com_driver.h"
#include "video/direct_video.h"

namespace doorkit {

struct DoorKit {
  explicit DoorKit(pc::Machine& machine);

  // The door start-up for a command-line tail, then the hot-key wiring; a caller the sysop
  // locked out is turned away there.
  void Start(const std::string& command_tail);
  // Run at the end of Start, once the call is open and the hot keys are wired.
  void SetStartedHook(std::function<void()> hook) { started_ = std::move(hook); }

  pc::Machine& machine;
  Session session;
  serial::ComDriver com;
  video::DirectVideo video;
  Output output;
  Leave leave;
  StatusLine status;
  Input input;
  StartUp startup;
  HotKeys hotkeys;
  BarredCall barred;

 private:
  std::function<void()> started_;
};

}  // namespace doorkit
