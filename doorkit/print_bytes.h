#pragma once
// The bytes of one print for the caller, gathered so that the print's text is copied once:
// the text goes in first, behind room for the longest lead the print can put before it (the
// bytes only the caller gets and the colour sequence); the lead is written backwards in front
// of the text once the print knows what the caller takes, and a short tail may follow it.
// A print's own copy of its text, too: what a hot key handled at the print's hot-key check does
// to the text the print was handed never reaches this copy. Short prints live on the stack.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace doorkit {

class PrintBytes {
 public:
  // The most a tail may add (the reset after a blinking text).
  static constexpr std::size_t kTailRoom = 4;

  PrintBytes(std::string_view text, std::size_t lead_room) {
    const std::size_t size = lead_room + text.size() + kTailRoom;
    if (size <= sizeof small_) {
      data_ = small_;
    } else {
      large_.resize(size);
      data_ = large_.data();
    }
    start_ = text_ = lead_room;
    text_size_ = text.size();
    end_ = text_ + text_size_;
    Copy(text_, text);
  }
  PrintBytes(const PrintBytes&) = delete;
  PrintBytes& operator=(const PrintBytes&) = delete;

  // The print's text.
  std::string_view Text() const { return {data_ + text_, text_size_}; }
  // Puts piece before what is there; the pieces of the lead together fit its room.
  void Prepend(std::string_view piece) {
    start_ -= piece.size();
    Copy(start_, piece);
  }
  // Puts piece after what is there, within kTailRoom in all.
  void Append(std::string_view piece) {
    Copy(end_, piece);
    end_ += piece.size();
  }
  // Everything for the caller: the lead, the text and the tail.
  std::string_view Bytes() const { return {data_ + start_, end_ - start_}; }

 private:
  void Copy(std::size_t at, std::string_view piece) {
    if (!piece.empty()) std::memcpy(data_ + at, piece.data(), piece.size());
  }

  char small_[512];
  std::string large_;
  char* data_;
  std::size_t start_;  // the lead's first byte
  std::size_t text_;   // the text's first byte
  std::size_t text_size_;
  std::size_t end_;  // past the tail
};

}  // namespace doorkit
