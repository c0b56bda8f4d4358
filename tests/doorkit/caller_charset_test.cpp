// The caller's charset through the start-up: the CHARSET key, the option that wins over
// it, and the AUTO probe of an ANSI caller's terminal on the fake clock.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lines/charset_line.h"
#include "lines/line_stack.h"
#include "lines/loopback_line.h"
#include "support/test_door.h"

namespace {

using testing_support::TestDoor;

const std::string kConfig =
    "BBSNAME=Test Board\r\nDOORTIME=30\r\nANSIBULL=FD.ANS\r\nMONOBULL=FD.ASC\r\n";

std::string DoorSys(bool ansi) {
  std::string bytes = "COM1:\r\n19200\r\n8\r\n1\r\n19200\r\n";
  for (int n = 6; n <= 30; ++n) {
    std::string line = n == 10 ? "JANE CALLER" : n == 15 ? "100" : n == 19 ? "45" : "";
    if (n == 20) line = ansi ? "GR" : "NG";
    bytes += line + "\r\n";
  }
  return bytes;
}

// A caller's terminal that answers the position request, as soon as it has it, with reply.
class AnsweringLine : public lines::LoopbackLine {
 public:
  explicit AnsweringLine(std::string reply) : reply_(std::move(reply)) {}
  void Send(std::uint8_t byte) override {
    LoopbackLine::Send(byte);
    const std::string& sent = Sent();
    if (sent.size() >= 4 && sent.compare(sent.size() - 4, 4, "\x1b[6n") == 0) Feed(reply_);
  }

 private:
  std::string reply_;
};

struct CharsetCase {
  const char* name;
  std::string key;     // the CHARSET line of FIVEDRAW.CFG, empty for none
  std::string option;  // --charset, upper-cased as the command line gives it
  bool ansi;
  std::string reply;  // what the caller's terminal sends back on the position request
  std::string charset;
  bool probed;
  std::string label;  // row 25 from column 49, empty for the bar there as it was
};

class CharsetStart : public testing::TestWithParam<CharsetCase> {};

TEST_P(CharsetStart, SettlesTheCharsetBeforeTheFirstScreen) {
  const CharsetCase& c = GetParam();
  TestDoor door;
  door.NameProgram();
  door.dir.Write("FIVEDRAW.CFG", kConfig + c.key);
  door.dir.Write("DOOR.SYS", DoorSys(c.ansi));
  lines::LoopbackLine* caller = nullptr;
  door.kit.startup.SetLineFactory([&](int com, const lines::LineSpec&) {
    auto loop = std::make_unique<AnsweringLine>(c.reply);
    caller = loop.get();
    door.bus.AttachLine(
        com, lines::StackCallerLine(std::move(loop), doorkit::CallerCharset::LineCharset(
                                                         door.kit.session.settings.charset)));
  });
  door.kit.startup.SetCharsetOption(c.option);
  const double start = door.clock.Now();
  door.kit.Start("DOOR.SYS");

  EXPECT_EQ(doorkit::CharsetChoiceText(door.kit.session.settings.charset), c.charset);
  ASSERT_NE(caller, nullptr);
  const std::string sent = caller->Sent();
  EXPECT_EQ(sent.find("\x1b[6n") != std::string::npos, c.probed) << sent;
  const double waited = door.clock.Now() - start;
  if (c.probed && c.reply.empty()) {
    EXPECT_GE(waited, 1.0);
    EXPECT_LT(waited, 1.5);
  } else {
    EXPECT_LT(waited, 0.5);
  }
  // The report never reaches the program; a key typed with it does.
  std::string keys;
  while (door.kit.com.ComDataReady()) keys += static_cast<char>(door.kit.com.ComReadByte());
  EXPECT_EQ(keys, c.probed ? c.reply.substr(c.reply.find('R') + 1) : "");
  EXPECT_EQ(door.screen.RowText(25).substr(48, 7),
            c.label.empty() ? std::string(7, '\xDB') : c.label);
}

// An ANSI caller at 19200 bps with security 100: "(ESC end)" ends at column 47.
INSTANTIATE_TEST_SUITE_P(
    StartUp, CharsetStart,
    testing::Values(
        CharsetCase{"NoSettingIsCp437", "", "", true, "", "", false, ""},
        CharsetCase{"Utf8Key", "CHARSET=utf8\r\n", "", true, "", "UTF8", false, "<UTF-8>"},
        CharsetCase{"OptionWinsOverTheKey", "CHARSET=UTF8\r\n", "CP437", true, "", "CP437", false,
                    "<CP437>"},
        CharsetCase{"OptionWithoutAKey", "", "UTF8", true, "", "UTF8", false, "<UTF-8>"},
        CharsetCase{"AutoAnsweredAsUtf8", "CHARSET=Auto ; ask\r\n", "", true, "\x1b[1;3Rq", "UTF8",
                    true, "<UTF-8>"},
        CharsetCase{"AutoAnsweredAsCp437", "CHARSET=AUTO\r\n", "", true, "\x1b[1;7R", "CP437", true,
                    "<CP437>"},
        CharsetCase{"AutoUnanswered", "CHARSET=AUTO\r\n", "", true, "", "CP437", true, "<CP437>"},
        CharsetCase{"AutoOptionOverCp437Key", "CHARSET=CP437\r\n", "AUTO", true, "\x1b[1;3R",
                    "UTF8", true, "<UTF-8>"},
        CharsetCase{"AutoWithoutAnsiIsNotAsked", "CHARSET=AUTO\r\n", "", false, "", "CP437", false,
                    "<CP437>"}),
    [](const testing::TestParamInfo<CharsetCase>& info) { return std::string(info.param.name); });

TEST(CharsetStart, AnUnknownCharsetIsCp437AndLogged) {
  TestDoor door;
  door.NameProgram();
  door.dir.Write("FIVEDRAW.CFG", kConfig + "CHARSET=latin1\r\n");
  door.dir.Write("DOOR.SYS", DoorSys(true));
  door.kit.Start("DOOR.SYS");
  EXPECT_EQ(door.kit.session.settings.charset, doorkit::CharsetChoice::kCp437);
  EXPECT_NE(door.dir.Read("FIVEDRAW.ERR").find("CHARSET=LATIN1 is not CP437, UTF8 or AUTO"),
            std::string::npos)
      << door.dir.Read("FIVEDRAW.ERR");
}

TEST(CharsetStart, AHangUpDuringTheProbeEndsTheWaitAtOnce) {
  TestDoor door;
  door.NameProgram();
  door.dir.Write("FIVEDRAW.CFG", kConfig + "CHARSET=AUTO\r\n");
  door.dir.Write("DOOR.SYS", DoorSys(true));
  lines::LoopbackLine* caller = nullptr;
  // The caller is gone by the time the probe waits: no second is spent on the answer.
  door.kit.startup.SetLineFactory([&](int com, const lines::LineSpec&) {
    auto loop = std::make_unique<lines::LoopbackLine>();
    caller = loop.get();
    caller->SetCarrier(false);
    door.bus.AttachLine(com, lines::StackCallerLine(std::move(loop), lines::Charset::kAuto));
  });
  door.clock.Set(36000);
  door.kit.Start("DOOR.SYS");
  EXPECT_EQ(door.kit.session.settings.charset, doorkit::CharsetChoice::kCp437);
  EXPECT_LT(door.clock.Now() - 36000, 0.5);
  EXPECT_EQ(caller->Sent().find("\r      \r"), std::string::npos);  // nothing erased
}

}  // namespace
