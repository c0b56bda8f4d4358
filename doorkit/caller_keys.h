#pragma once
// The caller's keys: the bytes the serial driver received, read as keys by the one parser
// of key sequences. A cursor or function key's sequence is one key that no prompt has a
// use for, so it gives no key at all, however its bytes arrive; a lone ESC is a key once
// the rest of a sequence has not followed within the escape wait.

#include <deque>
#include <string>
#include <vector>

#include "doorkit/call_record.h"
#include "host/clock.h"
#include "pc/key_sequence.h"
#include "serial/com_driver.h"

namespace doorkit {

class CallerKeys {
 public:
  // keys_off: while true (the sysop's Alt-K), the caller's bytes are read and dropped.
  // Every byte taken from the driver is also handed to the call's record.
  CallerKeys(serial::ComDriver& com, host::Clock& clock, const bool& keys_off, CallRecord& record)
      : com_(com), clock_(clock), keys_off_(keys_off), record_(record) {}

  // The caller's next key, one byte, or an empty text when none is complete. Takes the
  // bytes waiting in the driver until a key is complete; a sequence's bytes are taken and
  // give nothing. While the keys are off, every byte waiting is taken and gives nothing.
  std::string Next();
  // True when Next has something to take: a byte waits in the driver, a key is complete, or
  // a held ESC has waited long enough.
  bool Ready();
  // Seconds until a held ESC stands alone as a key, kForever when none is held: how long a
  // wait for keys may sleep at most.
  double WakeWithin();
  // Drops the keys typed so far (the driver's ComFlush, and the keys complete here); a
  // sequence still within its wait is kept, so that its tail never counts as letters.
  void Flush();

 private:
  serial::ComDriver& com_;
  host::Clock& clock_;
  const bool& keys_off_;
  CallRecord& record_;
  pc::KeySequenceParser parser_{pc::KeySequenceParser::kLineEscapeWait};
  std::vector<pc::SequenceKey> parsed_;
  std::deque<char> keys_;
};

}  // namespace doorkit
