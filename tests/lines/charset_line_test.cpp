#include "lines/charset_line.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "host/cp437.h"
#include "lines/line_stack.h"
#include "lines/loopback_line.h"
#include "lines/telnet_line.h"

namespace lines {
namespace {

// A charset line over a loopback line, with the loopback kept at hand.
struct Rig {
  explicit Rig(Charset charset) {
    auto loop = std::make_unique<LoopbackLine>();
    below = loop.get();
    line = std::make_unique<CharsetLine>(std::move(loop), charset);
  }
  std::string Out(const std::string& cp437) {
    for (unsigned char c : cp437) line->Send(c);
    return below->TakeSent();
  }
  // Everything the program receives of raw bytes from the caller.
  std::string In(const std::string& raw) {
    below->Feed(raw);
    std::string got;
    std::uint8_t byte = 0;
    while (line->Receive(byte)) got += static_cast<char>(byte);
    return got;
  }
  LoopbackLine* below;
  std::unique_ptr<CharsetLine> line;
};

// Bytes 0..31 and 127 to a UTF-8 caller: the door's controls stay controls, every other
// byte is text and goes as the glyph the local screen shows for it.
TEST(CharsetLine, LowBytesToAUtf8CallerAsControlsOrGlyphs) {
  const struct {
    int byte;
    const char* out;
  } kTable[] = {
      {0, " "},    {1, "☺"},    {2, "☻"},  {3, "♥"},     {4, "♦"},   {5, "♣"},     {6, "♠"},
      {7, "\x07"}, {8, "\x08"}, {9, "○"},  {10, "\n"},   {11, "♂"},  {12, "♀"},    {13, "\r"},
      {14, "♫"},   {15, "☼"},   {16, "►"}, {17, "\x11"}, {18, "↕"},  {19, "\x13"}, {20, "¶"},
      {21, "§"},   {22, "▬"},   {23, "↨"}, {24, "↑"},    {25, "↓"},  {26, "→"},    {27, "\x1b"},
      {28, "∟"},   {29, "↔"},   {30, "▲"}, {31, "▼"},    {127, "⌂"},
  };
  Rig rig(Charset::kUtf8);
  for (const auto& row : kTable) {
    SCOPED_TRACE(row.byte);
    EXPECT_EQ(rig.Out(std::string(1, static_cast<char>(row.byte))), row.out);
    EXPECT_EQ(host::Cp437IsControl(static_cast<std::uint8_t>(row.byte)),
              std::string(row.out).size() == 1 && row.byte != 0);
  }
}

TEST(CharsetLine, TextAndSequencesToAUtf8Caller) {
  Rig rig(Charset::kUtf8);
  EXPECT_EQ(rig.Out("\x1b[1;31;40m\xDA\xC4\xBF A\x03\r\n"), "\x1b[1;31;40m┌─┐ A♥\r\n");
  EXPECT_EQ(rig.Out("\xF8\xF9\xFA*\x82\xFF"), "°∙·*é\xC2\xA0");
  // Every byte of the high half is its code page character.
  for (int b = 128; b < 256; ++b)
    EXPECT_EQ(rig.Out(std::string(1, static_cast<char>(b))),
              host::Cp437ToUtf8(static_cast<std::uint8_t>(b)))
        << b;
}

// A caller's UTF-8 in: CP437's characters become their byte, the rest is dropped, and a
// broken sequence is dropped without holding back what follows it.
TEST(CharsetLine, Utf8KeysFromTheCaller) {
  const struct {
    const char* name;
    std::string raw;
    std::string got;
  } kTable[] = {
      {"ascii and controls", "ab1\r\x1b[A\x08\x7f", "ab1\r\x1b[A\x08\x7f"},
      {"accents in CP437", "Caf\xC3\xA9 \xC3\x91o\xC3\xB1o", "Caf\x82 \xA5o\xA4o"},
      {"box, block, no-break space", "─█\xC2\xA0", "\xC4\xDB\xFF"},
      {"outside CP437", "€ß✓😀", "\xE1"},
      {"the low glyphs are no control keys", "♥⌂☺", ""},
      {"C1 controls", "\xC2\x85\xC2\x9B", ""},
      {"lead byte then Enter", "\xC3\r", "\r"},
      {"three-byte lead cut short",
       "\xE2\x94"
       "A",
       "A"},
      {"four-byte lead cut short", "\xF0\x9F\x98\r", "\r"},
      {"lead after lead", "\xC3\xC3\xA9", "\x82"},
      {"stray continuations", "\x80\xBFx\xA9", "x"},
      {"never a lead", "\xC0\xC1\xF5\xFFy", "y"},
      {"overlong", "\xC0\xAF\xE0\x80\xAF\xF0\x80\x80\xAFz", "z"},
      {"surrogate", "\xED\xA0\x80z", "z"},
      {"past U+10FFFF", "\xF4\x90\x80\x80z", "z"},
  };
  for (const auto& c : kTable) {
    Rig rig(Charset::kUtf8);
    EXPECT_EQ(rig.In(c.raw), c.got) << c.name;
  }
}

TEST(CharsetLine, ASequenceSplitBetweenReadsIsJoined) {
  Rig rig(Charset::kUtf8);
  EXPECT_EQ(rig.In("a\xE2"), "a");
  EXPECT_EQ(rig.In("\x94"), "");
  EXPECT_EQ(rig.In("\x80"), "\xC4");
}

TEST(CharsetLine, ACp437LineChangesNoByteAndTheStackLeavesItOut) {
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  Rig rig(Charset::kAuto);  // AUTO speaks CP437 until a probe says otherwise
  EXPECT_EQ(rig.Out(every), every);
  EXPECT_EQ(rig.In(every), every);

  auto loop = std::make_unique<LoopbackLine>();
  Line* bottom = loop.get();
  EXPECT_EQ(StackCallerLine(std::move(loop), Charset::kCp437).get(), bottom);
  auto utf8 = StackCallerLine(std::make_unique<LoopbackLine>(), Charset::kUtf8);
  EXPECT_TRUE(dynamic_cast<CharsetLine*>(utf8.get())->Utf8());
  EXPECT_EQ(CharsetNamed("UTF8"), Charset::kUtf8);
  EXPECT_EQ(CharsetNamed("AUTO"), Charset::kAuto);
  EXPECT_EQ(CharsetNamed("CP437"), Charset::kCp437);
  EXPECT_EQ(CharsetNamed("LATIN1"), Charset::kCp437);
}

// On the board's telnet socket the charset filter sits over the telnet filter: the
// program's CP437 is translated first, then the telnet protocol carries the UTF-8.
TEST(CharsetLine, StandsOverTheTelnetFilterOnAnInheritedSocket) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  LineSpec wiring;
  wiring.bottom = LineSpec::Bottom::kInheritedSocket;
  wiring.fd = fds[0];
  std::unique_ptr<Line> line = MakeLineStack(wiring, Charset::kUtf8);
  auto* charset = dynamic_cast<CharsetLine*>(line.get());
  ASSERT_NE(charset, nullptr);
  EXPECT_NE(dynamic_cast<TelnetLine*>(&charset->lower()), nullptr);
  EXPECT_EQ(dynamic_cast<CharsetLine*>(MakeLineStack(wiring).get()), nullptr);
  line->Shutdown();
  ::close(fds[1]);
}

// The probe: what the terminal's report says, what is erased, which way the line goes.
TEST(CharsetLine, ProbeReadsTheTerminalsReport) {
  const std::string probe = "\r\xE2\x99\xA5\xE2\x94\x80\x1b[6n";
  const struct {
    const char* name;
    std::string reply;
    bool answered;
    bool utf8;
    std::string erase;
  } kTable[] = {
      {"utf-8 terminal", "\x1b[7;3R", true, true, "\r  \r"},
      {"cp437 terminal", "\x1b[7;7R", true, false, "\r      \r"},
      {"no answer", "", false, false, "\r      \r"},
      {"a report past what was drawn", "\x1b[7;40R", true, false, "\r      \r"},
  };
  for (const auto& c : kTable) {
    SCOPED_TRACE(c.name);
    Rig rig(Charset::kAuto);
    rig.line->StartProbe();
    EXPECT_EQ(rig.below->TakeSent(), probe);
    EXPECT_GT(rig.below->Flushes(), 0);
    EXPECT_EQ(rig.In(c.reply), "");
    EXPECT_EQ(rig.line->ProbeAnswered(), c.answered);
    EXPECT_EQ(rig.line->FinishProbe(), c.utf8);
    EXPECT_EQ(rig.below->TakeSent(), c.erase);
    EXPECT_EQ(rig.Out("\x03"), c.utf8 ? "♥" : "\x03");
  }
}

TEST(CharsetLine, TheReportIsTakenOutAndTheCallersKeysAroundItStay) {
  Rig rig(Charset::kAuto);
  rig.line->StartProbe();
  EXPECT_EQ(rig.In("x\x1b[A\x1b"), "x\x1b[A");  // an arrow key is no report
  EXPECT_EQ(rig.In("[12;"), "");                // a report split between reads waits
  EXPECT_EQ(rig.In("3Ry"), "y");
  EXPECT_TRUE(rig.line->ProbeAnswered());
  EXPECT_TRUE(rig.line->FinishProbe());
  EXPECT_EQ(rig.In("\x1b[1;1R"), "\x1b[1;1R");  // one report was asked for, one taken
}

TEST(CharsetLine, AReportAfterTheProbeGaveUpIsStillTakenOut) {
  Rig rig(Charset::kAuto);
  rig.line->StartProbe();
  EXPECT_FALSE(rig.line->FinishProbe());
  EXPECT_EQ(rig.In("\x1b"), "\x1b");  // a lone ESC key is not held back after the probe
  EXPECT_EQ(rig.In("\x1b[5;3R\r"), "\r");
  EXPECT_FALSE(rig.line->Utf8());  // too late to change the call's charset
}

TEST(CharsetLine, NoEraseOnceTheCarrierIsGone) {
  Rig rig(Charset::kAuto);
  rig.line->StartProbe();
  rig.below->TakeSent();
  rig.below->SetCarrier(false);
  EXPECT_FALSE(rig.line->FinishProbe());
  EXPECT_EQ(rig.below->TakeSent(), "");
}

}  // namespace
}  // namespace lines
