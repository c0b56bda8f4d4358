#include "doorkit/status_line.h"

#include <algorithm>
#include <cmath>

#include "doorkit/caller_charset.h"
#include "doorkit/text.h"

namespace doorkit {

namespace {

constexpr int kRedBar = 4;       // red on black
constexpr int kBlueBar = 1;      // blue on black
constexpr int kWhiteOnRed = 79;  // the fields of row 24
constexpr int kBracket = 27;     // light cyan on blue
constexpr int kValue = 30;       // yellow on blue
constexpr char kFullBlock = static_cast<char>(219);
constexpr int kTimeLeftColumn = 60;
// Row 24 says so while the caller's keys are off (Alt-K), between the title and the time.
constexpr int kKeysOffColumn = 51;
constexpr const char* kKeysOff = "KEYS OFF";
// The sysop's keys (F1): row 24 up to the time left, and row 25.
constexpr const char* kSysopKeysTop = "Up/Down=+/-5 min  Alt-H=Hang up  Alt-L=Lock out";
constexpr const char* kSysopKeysBottom =
    "Alt-K=Caller's keys off/on  F7=Chat  F10=Back to the BBS  F1=These keys";

int Length(const std::string& text) {
  return static_cast<int>(std::min<std::size_t>(text.size(), 10000));
}

}  // namespace

void StatusLine::DrawStatusLine(double now) {
  pc::TextScreen& screen = machine_.screen;
  screen.ClearAll();
  session_.sysop_keys_until = 0;
  DrawRows(NumText(std::floor((session_.TimeLimitEnd - now) / 60.0)));

  // Local printing, clearing and scrolling stay above the status rows from now on.
  screen.SetWindow(1, 23);
  screen.MoveCursor(1, 1);
  screen.ShowCursor(true);
}

void StatusLine::DrawRows(const std::string& minutes) {
  const std::string bar(pc::TextScreen::kColumns, kFullBlock);
  video_.FastPrint(24, 1, bar, kRedBar);
  video_.FastPrint(25, 1, bar, kBlueBar);

  std::string& name = session_.CallerName();
  if (name.empty()) name = "No Name";

  // Row 24: the caller, the centred title, the minutes left.
  video_.FastPrint(24, 2, name, kWhiteOnRed);
  const std::string title = session_.ProgramTitle + " " + session_.VersionText;
  video_.FastPrint(24, std::max(1, (79 - Length(title)) / 2), title, kWhiteOnRed);
  video_.FastPrint(24, kTimeLeftColumn, "Time left -=>", kWhiteOnRed);
  video_.FastPrint(24, 76, minutes, kWhiteOnRed);
  if (session_.caller_keys_off) video_.FastPrint(24, kKeysOffColumn, kKeysOff, kWhiteOnRed);

  // Row 25: speed, terminal, security and the hot keys, each field after the last.
  const Caller& caller = session_.caller;
  video_.FastPrint(25, 2, "<", kBracket);
  const std::string rate = caller.line_rate == "0" ? "Local" : caller.line_rate;
  video_.FastPrint(25, 3, rate, kValue);
  int x = Length(rate) + 3;
  video_.FastPrint(25, x, "> <", kBracket);
  x += 3;
  video_.FastPrint(25, x, caller.ansi ? "ANSI" : "MONO", kValue);
  x += 4;
  video_.FastPrint(25, x, ">  Sec<", kBracket);
  x += 7;
  video_.FastPrint(25, x, caller.security, kValue);
  x += Length(caller.security);
  video_.FastPrint(25, x, ">   <F7>=", kBracket);
  x += 9;
  video_.FastPrint(25, x, "Chat ", kValue);
  x += 5;
  const std::string chat = Val(caller.line_rate) != 0 ? "(ESC end)" : "NOT AVAIL.";
  video_.FastPrint(25, x, chat, kValue);
  x += Length(chat);
  // The caller's charset, when one was set, in the free space before "<F10>=".
  if (std::string charset = CallerCharset::Label(session_.settings.charset);
      !session_.LocalMode && !charset.empty()) {
    video_.FastPrint(25, x + 1, "<", kBracket);
    video_.FastPrint(25, x + 2, charset, kValue);
    video_.FastPrint(25, x + 2 + Length(charset), ">", kBracket);
  }
  video_.FastPrint(25, 60, "<F10>=", kBracket);
  video_.FastPrint(25, 66, DropKindLabel(session_.board.drop_kind), kValue);
}

void StatusLine::RedrawStatusRows() {
  if (session_.sysop_keys_until != 0) return;
  const std::string minutes =
      session_.ShownMinutes.empty()
          ? NumText(std::floor((session_.TimeLimitEnd - machine_.clock.Now()) / 60.0))
          : session_.ShownMinutes;
  DrawRows(minutes);
}

void StatusLine::ShowSysopKeys() {
  const std::string bar(kTimeLeftColumn - 1, kFullBlock);
  video_.FastPrint(24, 1, bar, kRedBar);
  video_.FastPrint(24, 2, kSysopKeysTop, kWhiteOnRed);
  video_.FastPrint(25, 1, std::string(pc::TextScreen::kColumns, kFullBlock), kBlueBar);
  video_.FastPrint(25, 2, kSysopKeysBottom, kValue);
  session_.sysop_keys_until = machine_.clock.Now() + kSysopKeysSeconds;
}

void StatusLine::RestoreIfDue() {
  if (session_.sysop_keys_until == 0 || machine_.clock.Now() < session_.sysop_keys_until) return;
  session_.sysop_keys_until = 0;
  RedrawStatusRows();
}

}  // namespace doorkit
