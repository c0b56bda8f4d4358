#include "lines/telnet_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lines/loopback_line.h"

namespace lines {
namespace {

using namespace std::string_literals;

// Telnet's bytes, by name.
const std::string IAC = "\xFF", WILL = "\xFB", WONT = "\xFC", DO = "\xFD", DONT = "\xFE",
                  SB = "\xFA", SE = "\xF0", NOP = "\xF1", AYT = "\xF6";
const std::string BINARY = "\x00"s, ECHO = "\x01", SGA = "\x03", STATUS = "\x05", TTYPE = "\x18",
                  NAWS = "\x1F", LINEMODE = "\x22", COMPRESS2 = "\x56";

// What the door says first: it will echo and suppress go-ahead, and asks for binary both
// ways, the terminal type and the window size.
const std::string kOpening = IAC + WILL + ECHO + IAC + WILL + SGA + IAC + WILL + BINARY + IAC + DO +
                             BINARY + IAC + DO + TTYPE + IAC + DO + NAWS;

// A telnet line over the loopback line, its opening already taken.
struct Telnet {
  Telnet() {
    auto loop = std::make_unique<LoopbackLine>();
    below = loop.get();
    line = std::make_unique<TelnetLine>(std::move(loop));
    line->Flush();
    opening = below->TakeSent();
  }
  // Feeds each chunk as one read of the caller's bytes; returns the data the door got.
  std::string Read(const std::vector<std::string>& chunks) {
    std::string got;
    for (const std::string& chunk : chunks) {
      below->Feed(chunk);
      std::uint8_t byte = 0;
      while (line->Receive(byte)) got.push_back(static_cast<char>(byte));
      EXPECT_EQ(below->Pending(), 0u);
    }
    return got;
  }
  std::string Write(const std::string& bytes) {
    for (char c : bytes) line->Send(static_cast<std::uint8_t>(c));
    line->Flush();
    return below->TakeSent();
  }

  LoopbackLine* below = nullptr;
  std::unique_ptr<TelnetLine> line;
  std::string opening;
};

TEST(TelnetLine, OpensWithTheServersOffers) { EXPECT_EQ(Telnet().opening, kOpening); }

struct StreamCase {
  const char* name;
  std::vector<std::string> chunks;  // the caller's bytes, one read each
  std::string data;                 // what the door reads
  std::string answer;               // what the door answers on the wire
};

class TelnetStreamTest : public testing::TestWithParam<StreamCase> {};

TEST_P(TelnetStreamTest, TakesTheProtocolOutOfTheInput) {
  const StreamCase& c = GetParam();
  Telnet telnet;
  EXPECT_EQ(telnet.Read(c.chunks), c.data);
  EXPECT_EQ(telnet.Write(""), c.answer);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, TelnetStreamTest,
    testing::Values(
        StreamCase{"PlainText", {"hello"}, "hello", ""},
        StreamCase{"IacIacIsOneDataByte",
                   {"a" + IAC + IAC + "b"},
                   "a\xFF"
                   "b",
                   ""},
        StreamCase{"LoneIacEndsARead",
                   {"a" + IAC, IAC + "b"},
                   "a\xFF"
                   "b",
                   ""},
        StreamCase{"NegotiationSplitAcrossReads",
                   {"x" + IAC, DO, ECHO + "y" + IAC + DO, SGA},
                   "xy",
                   ""},  // the caller agrees to what the door offered: nothing to answer
        StreamCase{"OtherOptionsRefused",
                   {IAC + WILL + LINEMODE + IAC + DO + STATUS + "k"},
                   "k",
                   IAC + DONT + LINEMODE + IAC + WONT + STATUS},
        StreamCase{"CallerMayNotEcho", {IAC + WILL + ECHO}, "", IAC + DONT + ECHO},
        StreamCase{"CommandsDropped", {"a" + IAC + NOP + "b" + IAC + AYT + "c"}, "abc", ""},
        StreamCase{"SubnegotiationTakenOut",
                   {"a" + IAC + SB + NAWS + "\x00\x50\x00\x19"s + IAC + SE + "b"},
                   "ab",
                   ""},
        StreamCase{"SubnegotiationSplitAcrossReads",
                   {"a" + IAC + SB + NAWS + "\x00"s, "\x50\x00"s, "\x19"s + IAC, SE + "b"},
                   "ab",
                   ""},
        // Compression was never agreed: its start is dropped and what follows is data.
        StreamCase{"CompressionStartNeverAgreedIsDropped",
                   {"a" + IAC + SB + COMPRESS2 + IAC + SE + "\x78\x01not zlib" + IAC + IAC},
                   "a\x78\x01not zlib\xFF",
                   ""},
        StreamCase{"UnagreedSubnegotiationSplitAcrossReads",
                   {"a" + IAC, SB, COMPRESS2 + "\x01", IAC, IAC + "\x02" + IAC, SE + "b"},
                   "ab",
                   ""},
        // A command after an IAC inside ends the subnegotiation and is taken as given.
        StreamCase{"UnagreedSubnegotiationEndedByACommand",
                   {IAC + SB + COMPRESS2 + "x" + IAC + WILL + LINEMODE + "k"},
                   "k",
                   IAC + DONT + LINEMODE},
        // One that never ends is given up after 16 KiB: what follows is data again.
        StreamCase{"UnendingSubnegotiationGivenUp",
                   {IAC + SB + COMPRESS2 + std::string(16384, 'z') + "k" + IAC + SE + "j"},
                   "kj",
                   ""},
        StreamCase{"CrNulIsOneEnter", {"1\r\0"s + "2"}, "1\r2", ""},
        StreamCase{"CrLfIsOneEnter", {"1\r\n2"}, "1\r2", ""},
        StreamCase{"EnterSplitAcrossReads", {"1\r", "\0"s + "2\r", "\n3"}, "1\r2\r3", ""},
        StreamCase{"BareCrAndLfPass", {"\r\r\n\n"}, "\r\r\n", ""},
        StreamCase{"EnterWithACommandInside", {"\r" + IAC + NOP + "\n"}, "\r", ""}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(TelnetLine, ReadsTheTerminalTypeAndWindowSizeWhenOffered) {
  Telnet telnet;
  EXPECT_EQ(telnet.line->TerminalType(), "");
  // The caller will send its terminal type: the door asks for it.
  EXPECT_EQ(telnet.Read({IAC + WILL + TTYPE + IAC + WILL + NAWS}), "");
  EXPECT_EQ(telnet.Write(""), IAC + SB + TTYPE + "\x01" + IAC + SE);
  // A width of 255 comes with its IAC doubled.
  EXPECT_EQ(telnet.Read({IAC + SB + TTYPE + "\x00"s + "ANSI" + IAC + SE + "k" + IAC + SB + NAWS +
                         "\x00"s + IAC + IAC + "\x00\x30"s + IAC + SE}),
            "k");
  EXPECT_EQ(telnet.line->TerminalType(), "ANSI");
  EXPECT_EQ(telnet.line->WindowColumns(), 255);
  EXPECT_EQ(telnet.line->WindowRows(), 48);
}

// The terminal type and window size are read only while the caller has agreed to send them.
TEST(TelnetLine, SubnegotiationsCountOnlyForAgreedOptions) {
  const std::string ttype = IAC + SB + TTYPE + "\x00"s + "ANSI" + IAC + SE;
  const std::string naws = IAC + SB + NAWS + "\x00\x50\x00\x19"s + IAC + SE;
  Telnet telnet;
  EXPECT_EQ(telnet.Read({ttype + naws + "k"}), "k");
  EXPECT_EQ(telnet.line->TerminalType(), "");
  EXPECT_EQ(telnet.line->WindowColumns(), 0);
  // Agreed and sent in the same read.
  EXPECT_EQ(telnet.Read({IAC + WILL + NAWS + naws}), "");
  EXPECT_EQ(telnet.line->WindowColumns(), 80);
  EXPECT_EQ(telnet.line->WindowRows(), 25);
  // Withdrawn: a later size is not taken.
  EXPECT_EQ(telnet.Read({IAC + WONT + NAWS + IAC + SB + NAWS + "\x00\x84\x00\x3C"s + IAC + SE}),
            "");
  EXPECT_EQ(telnet.line->WindowColumns(), 80);
  // A terminal type too long to be one is dropped.
  telnet.Read({IAC + WILL + TTYPE});
  telnet.Write("");
  EXPECT_EQ(telnet.Read({IAC + SB + TTYPE + "\x00"s + std::string(600, 'A') + IAC + SE + ttype}),
            "");
  EXPECT_EQ(telnet.line->TerminalType(), "ANSI");
  EXPECT_TRUE(telnet.line->Carrier());
}

TEST(TelnetLine, OutputDoublesIacAndFollowsCrWithNulUntilBinary) {
  Telnet telnet;
  EXPECT_FALSE(telnet.line->BinaryToCaller());
  EXPECT_EQ(telnet.Write("a\xFF"
                         "b\r\nc\rd"),
            "a\xFF\xFF"
            "b\r\nc\r\0d"s);
  // A CR at the end of the output cannot wait for what follows it.
  EXPECT_EQ(telnet.Write("e\r"), "e\r\0"s);

  telnet.Read({IAC + DO + BINARY});
  EXPECT_TRUE(telnet.line->BinaryToCaller());
  EXPECT_EQ(telnet.Write("a\xFF"
                         "b\rc\r\n"),
            "a\xFF\xFF"
            "b\rc\r\n");

  telnet.Read({IAC + DONT + BINARY});
  EXPECT_FALSE(telnet.line->BinaryToCaller());
  EXPECT_EQ(telnet.Write("\rx"), IAC + WONT + BINARY + "\r\0x"s);
}

TEST(TelnetLine, CarrierAndWaitingComeFromTheLineBelow) {
  Telnet telnet;
  EXPECT_TRUE(telnet.line->Carrier());
  telnet.below->SetCarrier(false);
  EXPECT_FALSE(telnet.line->Carrier());
  EXPECT_EQ(telnet.line->WaitFd(), telnet.below->WaitFd());
}

}  // namespace
}  // namespace lines
