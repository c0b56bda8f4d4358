#pragma once
// Dual terminal output: every print shows locally in a fixed colour pair and, unless
// LocalMode is set, goes to the caller behind the matching ANSI colour sequence. Every print
// routine empties the text it is given; literals have their own overloads.

#include <functional>
#include <string>
#include <string_view>

#include "doorkit/call_record.h"
#include "doorkit/caller_keys.h"
#include "doorkit/compact_output.h"
#include "doorkit/sent_screen.h"
#include "doorkit/session.h"
#include "pc/machine.h"
#include "serial/com_driver.h"

namespace doorkit {

class PrintBytes;

// The private mode that hides and shows a terminal's cursor, after ESC [.
inline constexpr const char* kCursorHidden = "?25l";
inline constexpr const char* kCursorShown = "?25h";

// A colour routine's remote SGR list and local colours.
struct ColourPair {
  const char* ansi;
  int fg;
  int bg;
};

// Whether a print blinks: locally, and on an ANSI caller's screen (where blink takes the
// place of bold and the colours are reset after the text).
enum class Blink { kNo, kYes };
constexpr Blink BlinkIf(bool on) { return on ? Blink::kYes : Blink::kNo; }

// A print's inputs besides its text and colours: its blink, and bytes that only the caller
// gets, just before it (a line break, a clear, a terminal mode). They are the print's
// arguments: nothing of them outlives the print.
struct PrintLook {
  Blink blink = Blink::kNo;
  std::string_view prefix = {};
};

class Output {
 public:
  Output(Session& session, serial::ComDriver& com, pc::Machine& machine);

  // Run before every print and every key poll: the sysop's hot keys are noticed here,
  // between two steps of the program.
  void SetHotKeyCheck(std::function<void()> hook) { hot_key_check_ = std::move(hook); }
  void CheckHotKeys() {
    if (hot_key_check_ && !hold_hot_key_checks_) hot_key_check_();
  }
  // While held, hot-key checks run nothing: the error trap's handling and the program's end
  // are not interrupted by hot keys, whose presses wait in the keyboard meanwhile.
  void HoldHotKeyChecks(bool hold) { hold_hot_key_checks_ = hold; }
  bool HotKeyChecksHeld() const { return hold_hot_key_checks_; }

  // Shows text locally in fg on bg; sends look's prefix, ESC [ ansi m (to an ANSI caller)
  // and the text to the caller.
  void PrintColored(std::string& text, int fg, int bg, std::string_view ansi = {},
                    const PrintLook& look = {});
  void PrintColored(std::string_view text, int fg, int bg, std::string_view ansi = {},
                    const PrintLook& look = {});

  // Each colour routine prints in its pair, as look says.
#define DOORKIT_COLOUR_ROUTINE(Name)                   \
  void Name(std::string& text);                        \
  void Name(std::string_view text);                    \
  void Name(std::string& text, const PrintLook& look); \
  void Name(std::string_view text, const PrintLook& look);
  DOORKIT_COLOUR_ROUTINE(PrintBlackOnWhite)
  DOORKIT_COLOUR_ROUTINE(PrintBlue)
  DOORKIT_COLOUR_ROUTINE(PrintBlueOnGreen)
  DOORKIT_COLOUR_ROUTINE(PrintBlueOnWhite)
  DOORKIT_COLOUR_ROUTINE(PrintCyan)
  DOORKIT_COLOUR_ROUTINE(PrintCyanOnBlue)
  DOORKIT_COLOUR_ROUTINE(PrintGreyOnWhite)
  DOORKIT_COLOUR_ROUTINE(PrintGreen)
  DOORKIT_COLOUR_ROUTINE(PrintMagenta)
  DOORKIT_COLOUR_ROUTINE(PrintRed)
  DOORKIT_COLOUR_ROUTINE(PrintRedOnWhite)
  DOORKIT_COLOUR_ROUTINE(PrintWhite)
  DOORKIT_COLOUR_ROUTINE(PrintWhiteOnBlue)
  DOORKIT_COLOUR_ROUTINE(PrintWhiteOnRed)
  DOORKIT_COLOUR_ROUTINE(PrintWhiteOnWhite)
  DOORKIT_COLOUR_ROUTINE(PrintYellow)
  DOORKIT_COLOUR_ROUTINE(PrintYellowOnBlue)
  DOORKIT_COLOUR_ROUTINE(PrintYellowOnWhite)
#undef DOORKIT_COLOUR_ROUTINE
  // A line break (before the text for the caller, after it locally), the text in white.
  void NewLine(std::string& text);
  void NewLine(std::string_view text);
  // Sends ESC [ and text to the caller; nothing locally.
  // Bytes for the caller only, as they stand (nothing shows locally).
  void SendToCaller(std::string_view bytes) {
    if (!session_.LocalMode) Send(bytes);
  }
  void SendAnsi(std::string& text);
  void SendAnsi(std::string_view text);
  void NewLine() { NewLine(std::string_view{}); }

  void Locate(double row, double column);
  void ClearScreen();
  void BackSpace();
  // Hides the cursor on both sides; CursorOn shows it again on both.
  void CursorOff();
  void CursorOn();
  void ClearLine(double row, double column);
  // Prints, in white, the blanks that centre text when it is printed next.
  void CenterPad(const std::string& text);
  // The column at which text is centred; prints nothing.
  static int CenterColumn(const std::string& text);
  void PressEnterPrompt();
  // One key from the caller or the local keyboard, upper-cased; empty when none waits. A
  // cursor or function key the caller sends is no key (see CallerKeys).
  std::string PollKey();
  // The caller's keys, as every reader of them takes them.
  CallerKeys& Caller() { return caller_keys_; }

  // The caller's screen as the bytes sent so far leave it (in the compact screen mode, the
  // screen the caller is being brought to).
  CallerScreen CallerScreenNow();
  // Paints an ANSI caller's screen whole as shown holds it: a clear, every row's glyphs in
  // their colours, then the cursor, its visibility and the pen as shown has them (by
  // difference in the compact screen mode). A cell or cursor shown does not know is taken
  // from the local screen. Nothing for a plain caller or once local.
  void PaintCallerScreen(const CallerScreen& shown);

  // In the compact screen mode, sends what the caller's screen lacks (run by every wait);
  // FinishScreen also sends the pen and whatever is left, at the end of the call.
  void FlushScreen();
  void FinishScreen();
  // Bytes the compact screen mode has sent.
  std::uint64_t CompactBytesSent() const { return compact_.BytesSent(); }
  // Sees every byte handed to the caller's port, in order, in both screen modes (the
  // watchers follow the caller's screen with it).
  void SetSentHook(std::function<void(std::string_view)> hook) { sent_ = std::move(hook); }
  // The record of the call (CALLREC): every write handed to the caller's port, and the
  // caller's keys, as the call goes.
  CallRecord& Record() { return record_; }

 private:
  // Every byte for the caller goes through here: straight to the port, or in the compact
  // screen mode into the model of the caller's screen.
  void Send(std::string_view bytes);
  // Hands bytes to the port.
  void ToPort(std::string_view bytes);

  // The print itself, of its own copy of the text, with room for its lead.
  void PrintOwned(PrintBytes& bytes, int fg, int bg, std::string_view ansi, const PrintLook& look);
  void PrintPair(const ColourPair& pair, std::string& text, const PrintLook& look = {});
  void PrintPair(const ColourPair& pair, std::string_view text, const PrintLook& look = {});

  Session& session_;
  serial::ComDriver& com_;
  pc::Machine& machine_;
  std::function<void()> hot_key_check_;
  bool hold_hot_key_checks_ = false;
  std::function<void(std::string_view)> sent_;
  CallRecord record_;
  CallerKeys caller_keys_;
  CompactOutput compact_;
  bool compact_used_ = false;
  SentScreen sent_screen_;           // the caller's screen in the standard screen mode
  bool caller_cursor_shown_ = true;  // as the last cursor mode sent left it
};

}  // namespace doorkit
