#include "watch/protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace watch {
namespace {

using pc::Cell;
using pc::TextScreen;

TEST(Protocol, MessagesAreTakenWholeAndOnlyWhenComplete) {
  std::string stream = Encode(Kind::kKey, "x") + Encode(Kind::kAttach) + Encode(Kind::kKey, "ab");
  Message message;
  std::string buffer;
  // Fed one byte at a time, each message comes out once its last byte is in.
  std::vector<Message> got;
  for (char c : stream) {
    buffer += c;
    // The inner loop takes messages until none is complete, as a reader must, since one arrival
    // may finish more than one message.
    for (Take take; (take = TakeMessage(buffer, message)) == Take::kMessage;)
      got.push_back(message);
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].kind, Kind::kKey);
  EXPECT_EQ(got[0].payload, "x");
  EXPECT_EQ(got[1].kind, Kind::kAttach);
  EXPECT_EQ(got[1].payload, "");
  EXPECT_EQ(got[2].payload, "ab");
  EXPECT_TRUE(buffer.empty());

  // The kind is judged before the length: "xx" would announce 0x7878 = 30840 bytes, yet the answer
  // is kBad at once and not a wait for them.
  std::string bad = "Zxx";
  EXPECT_EQ(TakeMessage(bad, message), Take::kBad);
  std::string long_one = Encode(Kind::kScreen, std::string(70000, 'a'));
  EXPECT_EQ(long_one.size(), 3 + kMaxPayload);
}

TEST(Protocol, SummaryRoundTripsAndBrokenOnesAreRefused) {
  CallSummary call{"12", "Jane Caller", -3, 4000};
  const std::optional<CallSummary> back = DecodeSummary(EncodeSummary(call));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->node, "12");
  EXPECT_EQ(back->caller, "Jane Caller");
  EXPECT_EQ(back->minutes_left, -3);
  EXPECT_EQ(back->seconds_on, 4000);
  for (std::string broken : {std::string(""),
                             std::string("1\0Jane\0x\0"
                                         "5",
                                         9),
                             std::string("1\0Jane\0"
                                         "5",
                                         7)})
    EXPECT_FALSE(DecodeSummary(broken)) << broken;
}

TEST(Protocol, ScreenDifferencesCarryEveryChangeAndTheCursor) {
  TextScreen door;
  TextScreen watcher;
  // With no earlier screen every cell is sent, which gives the watcher the starting point that
  // later differences build on.
  ASSERT_TRUE(ApplyScreen(ScreenDifference(door, nullptr), watcher));
  TextScreen before = door;
  // Changes in the first and last cells, the status rows and a scattered row.
  door.PutCell(1, 1, Cell{'A', 0x1E});
  door.PutCell(25, 80, Cell{219, 0x01});
  door.PutCell(24, 76, Cell{'9', 0x4F});
  // Columns 3, 12 and so on to 66 are too far apart to be joined, so they travel as eight runs of
  // 5 bytes. With the three single cells and the cursor that makes 40 + 15 + 3 = 58 bytes.
  for (int c = 3; c <= 70; c += 9) door.PutCell(12, c, Cell{'x', 7});
  door.MoveCursor(25, 80);
  door.ShowCursor(false);
  const std::string difference = ScreenDifference(door, &before);
  EXPECT_LT(difference.size(), 200u);  // only the changed cells travel
  ASSERT_TRUE(ApplyScreen(difference, watcher));
  for (int r = 1; r <= TextScreen::kRows; ++r)
    for (int c = 1; c <= TextScreen::kColumns; ++c)
      ASSERT_EQ(watcher.At(r, c), door.At(r, c)) << r << "," << c;
  EXPECT_EQ(watcher.CursorRow(), 25);
  EXPECT_EQ(watcher.CursorColumn(), 80);
  EXPECT_FALSE(watcher.CursorVisible());
  // Nothing changed: the cursor alone.
  EXPECT_EQ(ScreenDifference(door, &door).size(), 3u);
}

TEST(Protocol, MalformedScreensAreRefused) {
  TextScreen screen;
  // A valid cursor, so that the cases built on it are refused for their run and not for the
  // cursor.
  const std::string cursor("\x01\x01\x01", 3);
  const struct {
    const char* why;
    std::string payload;
  } kCases[] = {
      {"too short", std::string("\x01\x01", 2)},
      {"cursor row 0", std::string("\x00\x01\x01", 3)},
      {"cursor column 81", std::string("\x01\x51\x01", 3)},
      {"cursor shown 2", std::string("\x01\x01\x02", 3)},
      {"run on row 26", cursor + std::string("\x1a\x01\x01x\x07", 5)},
      {"run past column 80", cursor + std::string("\x01\x50\x02xxxx", 7)},
      {"count 0", cursor + std::string("\x01\x01\x00", 3)},
      {"cells missing", cursor + std::string("\x01\x01\x03xx", 5)},
      {"header cut", cursor + std::string("\x01\x01", 2)},
  };
  for (const auto& c : kCases) EXPECT_FALSE(ApplyScreen(c.payload, screen)) << c.why;
}

TEST(Protocol, KeysAreOneByteOrAnExtendedKey) {
  EXPECT_TRUE(IsKey("a"));
  EXPECT_TRUE(IsKey(std::string("\0\x41", 2)));
  EXPECT_FALSE(IsKey(""));
  EXPECT_FALSE(IsKey(std::string(1, '\0')));
  EXPECT_FALSE(IsKey("ab"));
  EXPECT_FALSE(IsKey(std::string("\0\0", 2)));
}

}  // namespace
}  // namespace watch
