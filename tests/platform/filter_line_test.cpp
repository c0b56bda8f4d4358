#include "platform/filter_line.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/loopback_line.h"

namespace {

// A filter that changes nothing must be invisible: bytes, modem lines and the wait
// descriptor all come from the line below.
TEST(FilterLine, PassesEverythingThroughByDefault) {
  auto loop = std::make_unique<platform::LoopbackLine>();
  platform::LoopbackLine& below = *loop;
  platform::FilterLine filter(std::move(loop));

  below.Feed("ab");
  std::uint8_t byte = 0;
  ASSERT_TRUE(filter.Receive(byte));
  EXPECT_EQ(byte, 'a');
  ASSERT_TRUE(filter.Receive(byte));
  EXPECT_EQ(byte, 'b');
  EXPECT_FALSE(filter.Receive(byte));

  filter.Send('x');
  filter.Flush();
  EXPECT_EQ(below.Sent(), "x");

  below.SetCarrier(false);
  EXPECT_FALSE(filter.Carrier());
  EXPECT_EQ(filter.WaitFd(), below.WaitFd());
}

}  // namespace
