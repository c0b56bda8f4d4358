#include "doorkit/door_kit.h"

namespace doorkit {

DoorKit::DoorKit(platform::Machine& m)
    : machine(m),
      com(m.bus),
      video(m.screen),
      output(session, com, m),
      leave(session, output, com, m),
      status(session, video, m),
      input(session, output, com, m, video, leave),
      startup(session, output, com, m, video, leave, status),
      hotkeys(session, output, input, com, m, leave) {
  output.SetSafePoint([this] { hotkeys.SafePoint(); });
  com.SetWaitHook([this] {
    machine.Idle(0.01);
    // A caller's XOFF never holds the node for good: the watches go on meanwhile.
    if (com.OutputHeld()) input.WatchHeldOutput();
  });
  machine.before_flush = [this] { output.FlushScreen(); };
}

void DoorKit::Start(const std::string& command_tail) {
  startup.Run(command_tail);
  hotkeys.Wire();
  if (started_) started_();
}

}  // namespace doorkit
