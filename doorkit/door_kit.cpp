#include "doorkit/door_kit.h"

#include "host/door_error.h"

namespace doorkit {

DoorKit::DoorKit(pc::Machine& m)
    : machine(m),
      com(m.bus),
      video(m.screen),
      output(session, com, m),
      leave(session, output, com, m),
      status(session, video, m),
      input(session, output, com, m, video, leave),
      startup(session, output, com, m, video, leave, status),
      hotkeys(session, output, input, com, m, leave, status),
      barred(session, output, input, leave, m) {
  output.SetHotKeyCheck([this] { hotkeys.CheckHotKeys(); });
  input.SetPassHook([this] {
    startup.Window().Check();
    status.RestoreIfDue();
  });
  // The driver waits for its line until something can end the wait: a byte or a hang-up
  // from the caller (the XON), room on the line, CTS, a signal, or, while the caller's XOFF
  // holds the output, the next of the watches that keep a held node from being held for
  // good.
  com.SetWaitHook([this] { machine.IdleForLine(input.WatchHeldOutput()); });
  // The call's record takes what is about to go out with it.
  machine.before_flush = [this] {
    output.FlushScreen();
    output.Record().Flush();
  };
  // A record that cannot be written is noted in the error log; the call goes on.
  output.Record().SetFailureLog([this](const std::string& line) {
    try {
      leave.LogError(session.ProgramName, line);
    } catch (const host::DoorError&) {
    }
  });
}

void DoorKit::Start(const std::string& command_tail) {
  startup.Run(command_tail);
  hotkeys.Wire();
  if (started_) started_();
  barred.TurnAwayIfBarred();
}

}  // namespace doorkit
