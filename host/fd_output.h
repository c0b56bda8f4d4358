#pragma once
// Output waiting for a non-blocking descriptor: bytes are gathered and handed to the OS in
// large writes, as far as it takes them, so a whole screen leaves in a handful of calls.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

class FdOutput {
 public:
  enum class Result { kDone, kPending, kBroken };

  void Append(std::uint8_t byte) {
    if (tail_ == StorageEnd()) Grow();
    *tail_++ = static_cast<char>(byte);
  }
  std::size_t Size() const { return static_cast<std::size_t>(tail_ - Head()); }
  bool Empty() const { return Size() == 0; }
  void Clear();

  // Where the next appended byte goes. A sender may store a byte at *TailSlot() and step
  // it on itself, as Append does, while it stays below TailSlot() + Spare() as they were
  // when it looked: no step of its own moves the bytes in the meantime.
  char** TailSlot() { return &tail_; }
  // Bytes that may be appended without growing.
  std::size_t Spare() const { return static_cast<std::size_t>(StorageEnd() - tail_); }

  // The most bytes one write hands the OS: what a pty's reader (a board that decodes what
  // it reads) takes in one read.
  static constexpr std::size_t kMostPerWrite = 4095;

  // Writes what fd takes, at most kMostPerWrite bytes a write; a write cut short of the
  // bytes waiting ends before a UTF-8 character that would not fit whole (for other text
  // that only makes the write up to three bytes shorter). When fd takes nothing more at
  // once, waits up to wait_ms once for room. kBroken (the buffer is then emptied) means the
  // descriptor failed for good: a hang-up, EIO, a broken pipe.
  Result Write(int fd, int wait_ms);

  // Write system calls made so far.
  std::uint64_t Writes() const { return writes_; }

 private:
  // Makes room for more bytes at the end; kept out of line, so an Append stays a store.
  [[gnu::noinline]] void Grow();
  // Moves the unwritten bytes to the front of the storage.
  void MoveToFront();
  const char* Head() const { return data_.data() + start_; }
  char* StorageEnd() { return data_.data() + data_.size(); }
  const char* StorageEnd() const { return data_.data() + data_.size(); }

  std::vector<char> data_;
  std::size_t start_ = 0;  // bytes before start_ have been written
  char* tail_ = nullptr;   // bytes from here on are not in use
  std::uint64_t writes_ = 0;
};

}  // namespace host
