// The number-to-text forms every figure on the screen and in the bulletins goes through.

#include "doorkit/text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(NumberText, DigitsAndNumTextOfWholeAndFractionalValues) {
  struct Case {
    double value;
    const char* digits;
    const char* num_text;
  } cases[] = {
      {0, "0", " 0"},
      {-0.0, "0", " 0"},
      {5, "5", " 5"},
      {-3, "-3", "-3"},
      {1000000, "1000000", " 1000000"},
      {2147483648.0, "2147483648", " 2147483648"},  // past int32
      {999999999999999.0, "999999999999999", " 999999999999999"},
      {-999999999999999.0, "-999999999999999", "-999999999999999"},
      {1e15, "1e+15", " 1e+15"},  // from here on seven significant digits
      {2.5, "2.5", " 2.5"},
      {-0.125, "-0.125", "-0.125"},
      {1234.56789, "1234.568", " 1234.568"},
      {NAN, "0", " 0"},
      {INFINITY, "0", " 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(doorkit::Digits(c.value), c.digits) << c.value;
    EXPECT_EQ(doorkit::NumText(c.value), c.num_text) << c.value;
  }
}

}  // namespace
