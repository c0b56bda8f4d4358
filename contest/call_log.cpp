#include "contest/call_log.h"

#include "doorkit/text.h"
#include "host/locked_append.h"

namespace contest {

namespace {

// How long a call waits at most for another node's append to finish.
constexpr double kLockSeconds = 1.0;

// A field without tabs or line ends, and without the other control bytes.
std::string Field(const std::string& text) { return doorkit::WithoutControlBytes(text); }

}  // namespace

std::string CallEndText(doorkit::CallEnd how, int error) {
  switch (how) {
    case doorkit::CallEnd::kQuit:
      return "quit";
    case doorkit::CallEnd::kRecall:
      return "recall";
    case doorkit::CallEnd::kHangUp:
      return "hang-up";
    case doorkit::CallEnd::kSysopHangUp:
      return "sysop hang-up";
    case doorkit::CallEnd::kTimeLimit:
      return "time limit";
    case doorkit::CallEnd::kIdleLimit:
      return "idle limit";
    case doorkit::CallEnd::kDiskFull:
      return "disk full";
    case doorkit::CallEnd::kError:
      return "error " + std::to_string(error);
  }
  return "quit";
}

CallLog::CallLog(doorkit::DoorServices kit, Players& players, const Settings& settings)
    : kit_(kit), players_(players), settings_(settings) {}

std::string CallLog::Now() const {
  std::string date = kit_.machine.clock.DateText();  // MM-DD-YYYY
  if (date.size() == 10)
    date = date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2);
  return date + " " + kit_.machine.clock.TimeText();
}

void CallLog::Begin() { came_in_ = Now(); }

std::string CallLog::Line(const std::string& came_in, const std::string& went_out) const {
  std::string start, end;
  if (players_.money_at_start >= 0) {
    start = std::to_string(players_.money_at_start);
    end = players_.saved ? std::to_string(players_.record.Money()) : start;
  }
  const doorkit::Session& session = kit_.session;
  return came_in + "\t" + went_out + "\t" + Field(session.NodeNumber()) + "\t" +
         Field(session.CallerName()) + "\t" + start + "\t" + end + "\t" +
         std::to_string(players_.hands_played) + "\t" +
         CallEndText(session.ended_by, session.end_error) + "\r\n";
}

void CallLog::Write() {
  const std::string& name = settings_.call_log;
  if (name.empty() || came_in_.empty()) return;
  try {
    host::AppendLocked(name, Line(came_in_, Now()), kLockSeconds);
  } catch (const host::DoorError& error) {
    players_.LogLine(name + " <=- The call log was not written (" + error.what() + ")");
  } catch (...) {
  }
}

}  // namespace contest
