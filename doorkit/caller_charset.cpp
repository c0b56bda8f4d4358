#include "doorkit/caller_charset.h"

#include "lines/charset_line.h"

namespace doorkit {

void CallerCharset::Settle(int port) {
  if (session_.settings.charset != CharsetChoice::kAuto) return;
  session_.settings.charset = CharsetChoice::kCp437;
  auto* line = dynamic_cast<lines::CharsetLine*>(machine_.bus.LineOf(port));
  if (line == nullptr || !session_.AnsiCaller()) return;

  line->StartProbe();
  const double deadline = machine_.clock.Now() + kProbeSeconds;
  for (;;) {
    // A report already read in is taken before the door goes to sleep for the rest.
    machine_.bus.Service();
    if (line->ProbeAnswered() || !line->Carrier()) break;
    const double left = deadline - machine_.clock.Now();
    if (left <= 0) break;
    machine_.Idle(left);
  }
  if (line->FinishProbe()) session_.settings.charset = CharsetChoice::kUtf8;
}

std::string CallerCharset::Label(CharsetChoice charset) {
  if (charset == CharsetChoice::kUtf8) return "UTF-8";
  return CharsetChoiceText(charset);
}

lines::Charset CallerCharset::LineCharset(CharsetChoice charset) {
  return lines::CharsetNamed(CharsetChoiceText(charset));
}

}  // namespace doorkit
