#pragma once
// Input and watches: WaitKey and InputLine take keys from the caller and the local keyboard
// and, on every pass, watch the time limit, the three-minute idle limit and the carrier.
// Also the paged line output and the minutes counter of the status line.

#include <cstdint>
#include <functional>
#include <string>

#include "doorkit/leave.h"
#include "doorkit/output.h"
#include "doorkit/session.h"
#include "pc/machine.h"
#include "serial/com_driver.h"
#include "video/direct_video.h"

namespace doorkit {

class Input {
 public:
  Input(Session& session, Output& output, serial::ComDriver& com, pc::Machine& machine,
        video::DirectVideo& video, Leave& leave);

  // The game's exit sequence; it ends the program. Until one is set, the watches leave
  // through LeaveDoor.
  void SetExitGame(std::function<void()> exit_game) { exit_game_ = std::move(exit_game); }
  // Run on every pass of WaitKey and InputLine, before the keys are looked at.
  void SetPassHook(std::function<void()> hook) { pass_hook_ = std::move(hook); }

  // The next key, upper-cased as the caller's keys are (NUL + scan code for an extended
  // key), while the watches run.
  std::string WaitKey();
  // The next line after the prompt (in white, a blank after it), edited and echoed,
  // trimmed (one that reached the longest ends in CR); what follows a ";" is kept as
  // typed-ahead lines.
  std::string InputLine(std::string_view prompt = {});
  // A key that has come already (from the caller or the local keyboard), taken without
  // waiting and without the watches; empty when none has. For a routine that takes the
  // keys typed ahead before it answers the last one.
  std::string TakeWaitingKey();
  // What the last WaitKey or InputLine gave, inside a routine that waits for input too.
  const std::string& LastInput() const { return last_input_; }
  void PagedNewLine();
  void PagePause();
  void UpdateTimeLeft(double& end);
  void IdleWarning(double& deadline, bool& warned, double& warn_at);
  void CarrierLost();
  void ShowTimeWarning();
  void CheckTimeLimit();
  void CheckCarrier();
  // Run while the caller's XOFF holds the door's output: the time limit and an idle limit
  // that counts from the moment output was held keep running (the carrier the driver
  // watches itself). When one ends the call, the XOFF is no longer honoured and the exit
  // sequence runs; once the door is already leaving, the output is only let go. Returns
  // how long the held wait may sleep: until just past the next moment one can fire, 0
  // once the output is let go, kForever when it is not held.
  double WatchHeldOutput();
  // For the waits that read no line (timed pauses): a lost carrier or a hang-up signal ends
  // the call through the exit sequence, as at a prompt; so does a session found over
  // before. Does nothing once the way out has begun, so a pause inside the exit sequence is
  // not cut short.
  void CheckHangUp();
  [[noreturn]] void EndSession();
  // The sysop hangs up on the caller (Alt-H, Alt-L): DTR lowered and the line dropped as a
  // lost carrier drops it (nothing more reaches the caller), then the exit sequence saves
  // the call's money; the call ends as a sysop hang-up.
  [[noreturn]] void SysopHangUp();
  // For a wait that finds the session over: unless the way out has begun already,
  // it begins now. The carrier found lost where the exit could not run (the minutes' look
  // at it in a paged print) ends the call here, so no key left from before it is acted on.
  void EndOverSession();

  // How long output held by the caller's XOFF may stay held before the call ends.
  static constexpr double kHeldIdleMinutes = 3;

  std::string KeyText;
  std::string TypeAhead;
  int IdleMinutes = 3;  // without a key for this long the call ends
  double IdleDeadline = 0;
  double IdleWarnAt = 0;
  bool IdleWarned = false;

 private:
  // True for the LF or NUL that a telnet client sends after the CR of its Enter: the one
  // key right after a CR that is no key of its own, however long after it arrives.
  bool IsEnterTail(const std::string& key);
  // The line is gone: the port closed, nothing more sent to it, the session over, and the
  // local screen says so.
  void DropLine();
  // The idle limit of an input starts now: three minutes, the warning after two.
  void StartIdleClock();
  // The game's exit sequence (once), then LeaveDoor.
  [[noreturn]] void RunExitGame();
  // How long a pass that found nothing may sleep: until just past the next moment a watch
  // can fire (the idle warning and limit, the time limit) or the minutes shown change.
  // Keys, bytes, a hang-up and signals end the sleep earlier.
  double TimeToNextWatch();
  // The same, but no later than the moment a lone ESC from the caller becomes a key.
  double TimeToNextKey();

  Session& session_;
  Output& output_;
  serial::ComDriver& com_;
  pc::Machine& machine_;
  video::DirectVideo& video_;
  Leave& leave_;
  std::function<void()> exit_game_;
  std::function<void()> pass_hook_;
  bool exiting_ = false;
  // What the last wait gave: a wait that finds the session over (inside the way out) gives
  // it again.
  std::string last_input_;
  bool after_cr_ = false;        // the last key taken was CR
  std::uint64_t hold_seen_ = 0;  // the driver's hold the held deadline belongs to
  double held_deadline_ = 0;     // the idle limit of the output hold
};

}  // namespace doorkit
