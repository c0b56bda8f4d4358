// The call record's parts that take outside text: the caller's name in the file name, the
// names old-record removal takes, and the format's lines written and read back.

#include "doorkit/call_record.h"

#include <gtest/gtest.h>

#include <string>

#include "doorkit/asciicast.h"

namespace doorkit {
namespace {

TEST(CallRecordName, ACallersNameNeverChangesThePath) {
  const struct {
    std::string name;
    const char* safe;
  } cases[] = {
      {"Jane Caller", "Jane_Caller"},
      {"../../etc/passwd", "etc_passwd"},
      {"..", "caller"},
      {"", "caller"},
      {"a/b\\c", "a_b_c"},
      {std::string("es\x1b[2Jc\r\nape\0x", 14), "es_2Jc_ape_x"},
      {"Jos\x82 \x80", "Jos"},  // CP437 letters are no ASCII
      {std::string(60, 'x'), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(SafeCallerName(test.name), test.safe);
    const std::string file = CallRecordName(0, "7", test.name);
    EXPECT_EQ(file.find('/'), std::string::npos);
    EXPECT_TRUE(IsCallRecordName(file)) << file;
  }
  EXPECT_NE(CallRecordName(0, "", "x").find("-node0-x.cast"), std::string::npos);
  EXPECT_NE(CallRecordName(0, "12", "x").find("-node12-x.cast"), std::string::npos);
}

TEST(CallRecordName, OnlyRecordsAreTakenForOldRecords) {
  const struct {
    const char* name;
    bool record;
  } cases[] = {
      {"20270103-212000-node1-Jane_Caller.cast", true},
      {"20270103-212000-node12-caller.cast", true},
      {"20270103-212000-node1-.cast", false},
      {"20270103-212000-node-x.cast", false},
      {"20270103-212000-node1-x.cast.bak", false},
      {"FIVEDRAW.PLY", false},
      {"2027013-212000-node1-x.cast", false},
      {"20270103-212000-node1-a.b.cast", false},
      {"notes.cast", false},
  };
  for (const auto& test : cases) EXPECT_EQ(IsCallRecordName(test.name), test.record) << test.name;
}

TEST(Asciicast, LinesAreReadBackAsWritten) {
  const std::string header = AsciicastHeader(80, 25, 1798000000, "Jane \"J\" on node 1");
  EXPECT_EQ(header,
            "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": 1798000000, "
            "\"title\": \"Jane \\\"J\\\" on node 1\"}\n");
  const AsciicastLine read = ReadAsciicastLine(header.substr(0, header.size() - 1));
  EXPECT_EQ(read.kind, AsciicastLine::Kind::kHeader);
  EXPECT_EQ(read.version, 2);
  EXPECT_EQ(read.width, 80);
  EXPECT_EQ(read.height, 25);

  // What the door sends, CP437 shown as Unicode and every control escaped.
  const std::string sent = SentAsUtf8(std::string("\x1b[2J\x03\x7f\xc4\\\"\r\n\x07", 12));
  EXPECT_EQ(sent, "\x1b[2J\u2665\u2302\u2500\\\"\r\n\x07");
  const std::string event = AsciicastEvent(1.25, 'o', sent);
  EXPECT_EQ(event, "[1.250000, \"o\", \"\\u001b[2J\u2665\u2302\u2500\\\\\\\"\\r\\n\\u0007\"]\n");
  const AsciicastLine back = ReadAsciicastLine(event.substr(0, event.size() - 1));
  EXPECT_EQ(back.kind, AsciicastLine::Kind::kEvent);
  EXPECT_DOUBLE_EQ(back.seconds, 1.25);
  EXPECT_EQ(back.code, "o");
  EXPECT_EQ(back.data, sent);

  // asciinema's own forms: other header fields, \u escapes with surrogate pairs.
  const AsciicastLine theirs = ReadAsciicastLine(
      "{\"version\":2,\"width\":100,\"height\":30,\"env\":{\"TERM\":\"xterm\",\"SHELL\":null},"
      "\"theme\":{\"palette\":\"#000:#fff\"},\"idle_time_limit\":2.5}");
  EXPECT_EQ(theirs.kind, AsciicastLine::Kind::kHeader);
  EXPECT_EQ(theirs.width, 100);
  const AsciicastLine pair = ReadAsciicastLine("[0.5,\"o\",\"\\ud83c\\udca1\\u00e9\"]");
  EXPECT_EQ(pair.data, "\U0001F0A1\u00e9");

  for (const char* broken :
       {"", "[1.0, \"o\", \"cut", "[1.0, \"o\"]", "[-1, \"o\", \"x\"]", "{\"version\": 2",
        "[1.0, \"o\", \"x\"] trailing", "[1e999, \"o\", \"x\"]", "[1.0, \"o\", \"a\\qb\"]",
        "{\"version\": \"2\"}", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})
    EXPECT_EQ(ReadAsciicastLine(broken).kind, AsciicastLine::Kind::kBroken) << broken;
}

}  // namespace
}  // namespace doorkit
