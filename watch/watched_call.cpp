#include "watch/watched_call.h"

#include <cmath>

#include "host/door_error.h"
#include "host/files.h"

namespace watch {
namespace {

void LogLine(doorkit::DoorKit& kit, const std::string& line) {
  try {
    host::AppendToFile(kit.session.ProgramName + ".ERR", line + " on " +
                                                             kit.machine.clock.DateText() + " at " +
                                                             kit.machine.clock.TimeText() + "\r\n");
  } catch (const host::DoorError&) {
  }
}

}  // namespace

std::string NodeNumber(const doorkit::Session& session) { return session.NodeNumber(); }

void OpenWatchPoint(doorkit::DoorKit& kit, WatchPoint& point) {
  if (kit.session.LocalMode) {
    point.Close();  // never watched: the caller's screen need not be followed
    return;
  }
  const std::string node = WatchNode(NodeNumber(kit.session));
  const double started = kit.machine.clock.Now();
  point.SetLog([&kit](const std::string& line) { LogLine(kit, line); });
  point.SetSummary([&kit, node, started] {
    const double now = kit.machine.clock.Now();
    CallSummary call;
    call.node = node;
    call.caller = kit.session.CallerName();
    call.minutes_left = static_cast<long>(std::floor((kit.session.TimeLimitEnd - now) / 60));
    call.seconds_on = static_cast<long>(now - started);
    return call;
  });
  if (!point.Listen(WatchPointName(kit.session.ProgramName, node))) point.Close();
}

}  // namespace watch
