#pragma once
// What a door and its watchers say to each other over the watch socket. Every message is a
// kind byte, a two-byte payload length (low byte first) and the payload.
//
// Door to watcher: kCall once on connecting (the call's summary), then, after kAttach,
// kRole and kScreen messages, and kEnded when the call is over. Watcher to door: kAttach,
// then kKey for each key the sysop presses.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/text_screen.h"

namespace watch {

enum class Kind : char {
  kCall = 'C',    // the call's summary (CallSummary)
  kRole = 'R',    // "1": this watcher's keys are the local keyboard; "0": it looks on
  kScreen = 'S',  // cells that changed and the cursor (ScreenDifference) of the screen
                  // watched: rows 1 to 23 the caller's, 24 and 25 the local status rows
  kEnded = 'E',   // the call has ended
  kAttach = 'A',  // the watcher asks for the screen
  kKey = 'K',     // one key in PC form: a byte, or NUL and a scan code
};

inline constexpr std::size_t kMaxPayload = 0xFFFF;

struct Message {
  Kind kind = Kind::kCall;
  std::string payload;
};

// One message as bytes; the payload is at most kMaxPayload bytes.
std::string Encode(Kind kind, std::string_view payload = {});

enum class Take { kNone, kMessage, kBad };
// Takes the first whole message off the front of buffer. kNone when it holds only part of
// one; kBad when it begins with a kind that does not exist.
Take TakeMessage(std::string& buffer, Message& message);

// The call as the watcher lists it.
struct CallSummary {
  std::string node;
  std::string caller;
  long minutes_left = 0;
  long seconds_on = 0;
};
std::string EncodeSummary(const CallSummary& call);
// The summary a payload holds; none when it is not one.
std::optional<CallSummary> DecodeSummary(std::string_view payload);

// The cells of now that differ from before (every cell when before is null) and the
// cursor, as a kScreen payload.
std::string ScreenDifference(const pc::TextScreen& now, const pc::TextScreen* before);
// Applies a kScreen payload to screen. False, with screen partly changed, when the payload
// is malformed.
bool ApplyScreen(std::string_view payload, pc::TextScreen& screen);

// A key is one byte other than NUL, or NUL and a scan code.
bool IsKey(std::string_view key);

}  // namespace watch
