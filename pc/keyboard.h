#pragma once
// The local keyboard in PC form: Enter 13, Backspace 8, Esc 27, extended keys as a NUL
// followed by the scan code. Never blocks.

#include <deque>
#include <map>
#include <string>

#include "host/clock.h"

namespace pc {

// The scan codes of the PC's extended keys that the door knows, each named once here.
enum class ScanCode : unsigned char {
  kShiftTab = 0x0F,
  kAltH = 0x23,
  kAltK = 0x25,
  kAltL = 0x26,
  kF1 = 0x3B,
  kF2 = 0x3C,
  kF3 = 0x3D,
  kF4 = 0x3E,
  kF5 = 0x3F,
  kF6 = 0x40,
  kF7 = 0x41,
  kF8 = 0x42,
  kF9 = 0x43,
  kF10 = 0x44,
  kHome = 0x47,
  kUp = 0x48,
  kPageUp = 0x49,
  kLeft = 0x4B,
  kRight = 0x4D,
  kEnd = 0x4F,
  kDown = 0x50,
  kPageDown = 0x51,
  kInsert = 0x52,
  kDelete = 0x53,
  kF11 = 0x85,
  kF12 = 0x86,
};

// The PC key of an extended key: NUL, then its scan code.
inline std::string ExtendedKey(ScanCode scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

inline const std::string kKeyF1 = ExtendedKey(ScanCode::kF1);
inline const std::string kKeyF7 = ExtendedKey(ScanCode::kF7);
inline const std::string kKeyF10 = ExtendedKey(ScanCode::kF10);
inline const std::string kKeyUp = ExtendedKey(ScanCode::kUp);
inline const std::string kKeyDown = ExtendedKey(ScanCode::kDown);
inline const std::string kKeyAltH = ExtendedKey(ScanCode::kAltH);
inline const std::string kKeyAltK = ExtendedKey(ScanCode::kAltK);
inline const std::string kKeyAltL = ExtendedKey(ScanCode::kAltL);

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Takes in whatever the device has ready, without waiting.
  virtual void Pump() {}
  // The next key, or an empty text when none is waiting. A trapped key never comes out
  // here: it is held for TakeKey, however soon it follows the last look for it.
  std::string ReadKey() {
    Pump();
    // Nearly every read finds nothing: that reply costs no more than the pump.
    if (queue_.empty()) return {};
    return TakeQueued();
  }
  // Takes one waiting or held press of a key (used for the sysop's hot keys).
  bool TakeKey(const std::string& key);
  // Makes a key an event: from now on it is only taken by TakeKey.
  void Trap(const std::string& key, bool on);
  // True when a key is waiting.
  bool HasKey();
  // True when a key or a trapped key's press is waiting, after taking in what the device
  // has: when false, no ReadKey or TakeKey would find anything without news from the device.
  bool AnyPress();
  // A descriptor that becomes readable when a key may be waiting, or -1.
  virtual int WaitFd() const { return -1; }
  // Seconds until the keyboard must be looked at again even though its descriptor stayed
  // quiet, or kForever: 0 while a trapped key's press waits for TakeKey, else what the
  // device needs (a key that completes by waiting, such as a lone Esc).
  double WakeWithin() const;
  // The device's part of WakeWithin alone, for a wait that takes no key: a trapped key's
  // press waiting for TakeKey does not count.
  double InputWakeWithin() const { return DeviceWakeWithin(); }

 protected:
  void Push(std::string key) { queue_.push_back(std::move(key)); }
  // The device's part of WakeWithin.
  virtual double DeviceWakeWithin() const { return host::kForever; }

 private:
  // The first waiting key that is not trapped (a trapped one counts as a press for TakeKey).
  std::string TakeQueued();

  std::deque<std::string> queue_;
  std::map<std::string, int> held_;  // trapped key -> presses not yet taken
  int held_presses_ = 0;             // the sum of held_'s presses
};

// A keyboard for tests: keys are typed by the test.
class FakeKeyboard : public Keyboard {
 public:
  void Type(const std::string& keys);                // each byte one key
  void Press(const std::string& key) { Push(key); }  // one key, such as kKeyF7
};

// No keyboard at all (a headless door).
class NoKeyboard : public Keyboard {};

}  // namespace pc
