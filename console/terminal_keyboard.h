#pragma once
// The keyboard of the sysop's terminal: the bytes the terminal sends, turned into keys in PC
// form. The decoding is kept apart from the terminal so it can be checked byte by byte.

#include <string>
#include <string_view>
#include <vector>

#include "pc/key_sequence.h"
#include "pc/keyboard.h"

namespace console {

// Turns terminal input into PC keys: CR and LF are Enter (13), DEL and BS are Backspace (8),
// a lone ESC is Esc (27) once kEscapeWait has passed without the rest of a sequence, other
// ASCII bytes are themselves, and the cursor, editing and function key sequences of xterm,
// VT220, PuTTY, the ANSI-BBS terminals and the Linux console (read by KeySequenceParser)
// become NUL + scan code, and so do the sysop's Alt keys (ESC and a letter, or their CSI
// forms). Modifiers of the other keys are ignored (Ctrl-Up is Up). UTF-8 letters that code
// page 437 has become its byte. NUL, unknown sequences and characters the code page lacks
// are dropped.
class KeyDecoder {
 public:
  // How long an ESC waits for the rest of its sequence, in seconds.
  static constexpr double kEscapeWait = pc::KeySequenceParser::kEscapeWait;

  // utf8: the terminal sends UTF-8; otherwise its bytes are read as Latin-1.
  explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  // Takes bytes read at time now (seconds, any steady scale) and appends the keys they
  // complete. A sequence left waiting longer than kEscapeWait is ended first.
  void Feed(std::string_view bytes, double now, std::vector<std::string>& keys);
  // Ends a sequence that has waited kEscapeWait by now: its ESC becomes Esc and the bytes
  // typed after it are keys of their own; an unfinished UTF-8 character is dropped.
  void Expire(double now, std::vector<std::string>& keys);
  // True while part of a sequence is held back.
  bool Waiting() const { return sequences_.Waiting() || !utf8_pending_.empty(); }
  // Seconds from now until what is held back must be looked at again, kForever when
  // nothing is.
  double WaitLeft(double now) const;

 private:
  void FeedByte(unsigned char b, std::vector<std::string>& keys);
  void TakeKeys(std::vector<std::string>& keys);
  void PlainByte(unsigned char b, std::vector<std::string>& keys);
  void Utf8Byte(unsigned char b, std::vector<std::string>& keys);

  bool utf8_;
  pc::KeySequenceParser sequences_{kEscapeWait, pc::AltKeys::kYes};
  std::vector<pc::SequenceKey> parsed_;
  std::string utf8_pending_;     // an unfinished UTF-8 character
  std::size_t utf8_length_ = 0;  // bytes it needs
  double utf8_since_ = 0;        // when it began
  double now_ = 0;
};

// The keys of a complete burst of terminal input, as if nothing followed it.
std::vector<std::string> DecodeKeys(std::string_view bytes, bool utf8 = true);

// The keyboard on a terminal descriptor (not owned, stays open). Reads without blocking;
// once the terminal hangs up it stops waiting on it and gives no more keys.
class TerminalKeyboard : public pc::Keyboard {
 public:
  TerminalKeyboard(int fd, bool utf8);
  void Pump() override;
  int WaitFd() const override { return closed_ ? -1 : fd_; }

 protected:
  // A held-back Esc becomes a key once the escape wait has passed.
  double DeviceWakeWithin() const override;

 private:
  int fd_;
  bool closed_ = false;
  KeyDecoder decoder_;
};

}  // namespace console
