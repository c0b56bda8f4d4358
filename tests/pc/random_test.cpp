#include "pc/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace pc {
namespace {

std::vector<double> Draw(Random& random, int count) {
  std::vector<double> values;
  for (int i = 0; i < count; ++i) values.push_back(random.Next());
  return values;
}

TEST(RandomTest, DrawsLieInTheUnitIntervalAndSpreadOverIt) {
  Random random(7);
  int buckets[10] = {};
  for (int i = 0; i < 100000; ++i) {
    double r = random.Next();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
    ++buckets[static_cast<int>(r * 10)];
  }
  for (int count : buckets) {
    EXPECT_GT(count, 9000);
    EXPECT_LT(count, 11000);
  }
}

TEST(RandomTest, ASeedGivesARepeatableSequence) {
  Random a(20261222), b(20261222), c(20261223);
  std::vector<double> first = Draw(a, 20);
  EXPECT_EQ(first, Draw(b, 20));
  EXPECT_NE(first, Draw(c, 20));
}

TEST(RandomTest, ReseedingFromTheClockKeepsTheSequenceGoing) {
  // Two shuffles in the same tick of the clock still get different cards.
  Random random(1);
  random.ReseedFromClock(36000.5);
  std::vector<double> first = Draw(random, 5);
  random.ReseedFromClock(36000.5);
  EXPECT_NE(first, Draw(random, 5));

  // The clock does take part: the same history reseeded at other moments goes elsewhere.
  Random early(1), late(1);
  early.ReseedFromClock(100.0);
  late.ReseedFromClock(200.0);
  EXPECT_NE(Draw(early, 5), Draw(late, 5));
}

TEST(RandomTest, GeneratorsSeededFromTheOsDiffer) {
  Random a, b;
  EXPECT_NE(Draw(a, 4), Draw(b, 4));
}

}  // namespace
}  // namespace pc
