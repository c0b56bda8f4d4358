#pragma once
// The caller's charset: CP437 (the default), UTF8 or AUTO, from the CHARSET setting or the
// --charset option; AUTO is settled before the first screen by asking an ANSI caller's
// terminal, and the sysop's status line shows which way the caller went.

#include <string>

#include "doorkit/session.h"
#include "lines/charset_line.h"
#include "pc/machine.h"

namespace doorkit {

class CallerCharset {
 public:
  // How long the door waits for the terminal's answer.
  static constexpr double kProbeSeconds = 1.0;

  CallerCharset(Session& session, pc::Machine& machine) : session_(session), machine_(machine) {}

  // Settles an AUTO charset for the caller on COM port (open, carrier watched): an ANSI
  // caller's terminal is asked, anyone else is CP437. The answer is awaited for at most
  // kProbeSeconds and not at all once the carrier is gone (the next wait of the door then
  // ends the call). The session's charset is left CP437 or UTF-8.
  void Settle(int port);

  // The status line's word for the caller's charset, empty when none was set.
  static std::string Label(CharsetChoice charset);
  // The charset of the caller's line for a choice (CP437 when none was given).
  static lines::Charset LineCharset(CharsetChoice charset);

 private:
  Session& session_;
  pc::Machine& machine_;
};

}  // namespace doorkit
