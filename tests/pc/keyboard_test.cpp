#include "pc/keyboard.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

// A keyboard whose keys arrive while the program reads: each Pump delivers the next one.
class ArrivingKeyboard : public Keyboard {
 public:
  explicit ArrivingKeyboard(std::vector<std::string> keys) : keys_(std::move(keys)) {}
  void Pump() override {
    if (next_ < keys_.size()) Push(keys_[next_++]);
  }

 private:
  std::vector<std::string> keys_;
  std::size_t next_ = 0;
};

TEST(KeyboardTest, ATrappedKeyNeverComesOutAsAnOrdinaryKey) {
  // F10 arrives during the very read that follows the last look for it.
  ArrivingKeyboard keyboard({kKeyF10, "a", kKeyF7, kKeyF7});
  keyboard.Trap(kKeyF10, true);
  keyboard.Trap(kKeyF7, true);
  EXPECT_EQ(keyboard.ReadKey(), "");  // F10 is held for the hot key, not handed out
  EXPECT_TRUE(keyboard.TakeKey(kKeyF10));
  EXPECT_FALSE(keyboard.TakeKey(kKeyF10));
  EXPECT_EQ(keyboard.ReadKey(), "a");
  EXPECT_EQ(keyboard.ReadKey(), "");
  EXPECT_TRUE(keyboard.TakeKey(kKeyF7));  // every press is kept
  EXPECT_TRUE(keyboard.TakeKey(kKeyF7));
  EXPECT_FALSE(keyboard.TakeKey(kKeyF7));
}

TEST(KeyboardTest, HeldPressesWakeUntilTakenOrUntrapped) {
  ArrivingKeyboard keyboard({kKeyF7, kKeyF7, kKeyF10});
  keyboard.Trap(kKeyF7, true);
  keyboard.Trap(kKeyF10, true);
  EXPECT_EQ(keyboard.ReadKey(), "");  // each read takes one press in and holds it
  EXPECT_EQ(keyboard.ReadKey(), "");
  EXPECT_EQ(keyboard.ReadKey(), "");
  EXPECT_TRUE(keyboard.AnyPress());
  EXPECT_EQ(keyboard.WakeWithin(), 0);

  EXPECT_TRUE(keyboard.TakeKey(kKeyF10));
  EXPECT_TRUE(keyboard.AnyPress());  // the two presses of F7 still wait
  keyboard.Trap(kKeyF7, false);      // and go with the trap
  EXPECT_FALSE(keyboard.AnyPress());
  EXPECT_EQ(keyboard.WakeWithin(), host::kForever);
  keyboard.Trap(kKeyF7, true);
  EXPECT_FALSE(keyboard.TakeKey(kKeyF7));
  EXPECT_FALSE(keyboard.AnyPress());
}

TEST(KeyboardTest, AnUntrappedFunctionKeyIsAnOrdinaryKey) {
  FakeKeyboard keyboard;
  keyboard.Trap(kKeyF10, true);
  keyboard.Press(kKeyF7);  // F7 is not trapped in a local session
  EXPECT_EQ(keyboard.ReadKey(), kKeyF7);
}

}  // namespace
}  // namespace pc
