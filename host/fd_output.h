#pragma once
// Output waiting for a non-blocking descriptor: bytes are gathered and handed to the OS in
// large writes, as far as it takes them, so a whole screen leaves in a handful of calls.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class FdOutput {
 public:
  enum class Result { kDone, kPending, kBroken };

  void Append(std::uint8_t byte) {
    if (end_ == data_.size()) Grow();
    data_[end_++] = static_cast<char>(byte);
  }
  std::size_t Size() const { return end_ - start_; }
  bool Empty() const { return Size() == 0; }
  void Clear();

  // Writes what fd takes. When it takes nothing more at once, waits up to wait_ms once for
  // room. kBroken (the buffer is then emptied) means the descriptor failed for good: a
  // hang-up, EIO, a broken pipe.
  Result Write(int fd, int wait_ms);

  // Write system calls made so far.
  std::uint64_t Writes() const { return writes_; }

 private:
  // Makes room for more bytes at the end; kept out of line, so an Append stays a store.
  [[gnu::noinline]] void Grow();

  std::vector<char> data_;
  std::size_t start_ = 0;  // bytes before start_ have been written
  std::size_t end_ = 0;    // bytes from end_ on are not in use
  std::uint64_t writes_ = 0;
};

}  // namespace platform
