#include "lines/telnet_line.h"

#include <libtelnet.h>

namespace lines {

namespace {

constexpr std::uint8_t kCr = '\r';
constexpr std::uint8_t kLf = '\n';

// What the door agrees to: it echoes and suppresses go-ahead itself, takes and sends binary
// data, and reads the caller's terminal type and window size. Every option not listed is
// refused (WONT or DONT) by the library.
constexpr telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT}, {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},   {-1, 0, 0},
};

}  // namespace

TelnetLine::TelnetLine(std::unique_ptr<Line> lower)
    : FilterLine(std::move(lower), kMostBytesPerByte),
      gate_([this](std::uint8_t option) { return Agreed(option); },
            [this](const char* bytes, std::size_t size) { telnet_recv(telnet_, bytes, size); }) {
  telnet_ = telnet_init(kOptions, &TelnetLine::OnEvent, 0, this);
  if (telnet_ == nullptr) throw std::bad_alloc();
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
}

TelnetLine::~TelnetLine() { telnet_free(telnet_); }

void TelnetLine::OnEvent(telnet_t* /*telnet*/, telnet_event_t* event, void* self) {
  static_cast<TelnetLine*>(self)->Handle(*event);
}

void TelnetLine::Handle(telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      TakeData(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_SEND:
      for (std::size_t i = 0; i < event.data.size; ++i)
        lower().Send(static_cast<std::uint8_t>(event.data.buffer[i]));
      break;
    case TELNET_EV_DO:
      local_on_[event.neg.telopt] = true;
      if (event.neg.telopt == TELNET_TELOPT_BINARY) binary_out_ = true;
      break;
    case TELNET_EV_DONT:
      local_on_[event.neg.telopt] = false;
      if (event.neg.telopt == TELNET_TELOPT_BINARY) binary_out_ = false;
      break;
    case TELNET_EV_WILL:
      remote_on_[event.neg.telopt] = true;
      // The caller offers its terminal type: ask for it once.
      if (event.neg.telopt == TELNET_TELOPT_TTYPE) telnet_ttype_send(telnet_);
      break;
    case TELNET_EV_WONT:
      remote_on_[event.neg.telopt] = false;
      if (event.neg.telopt == TELNET_TELOPT_NAWS) window_refused_ = true;
      break;
    case TELNET_EV_TTYPE:
      if (event.ttype.cmd == TELNET_TTYPE_IS && event.ttype.name != nullptr)
        terminal_type_ = event.ttype.name;
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (event.sub.telopt == TELNET_TELOPT_NAWS && event.sub.size == 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(event.sub.buffer);
        window_columns_ = b[0] << 8 | b[1];
        window_rows_ = b[2] << 8 | b[3];
        ++window_reports_;
      }
      break;
    case TELNET_EV_ERROR:
      broken_ = true;  // the library cannot go on: the call is over
      break;
    default:
      break;  // commands (NOP, AYT, BREAK...) and recoverable warnings are dropped
  }
}

void TelnetLine::TakeData(const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    const bool follows_cr = after_cr_;
    after_cr_ = byte == kCr;
    if (follows_cr && (byte == 0 || byte == kLf)) continue;  // the rest of one Enter
    input_.push_back(static_cast<char>(byte));
  }
}

bool TelnetLine::Receive(std::uint8_t& byte) {
  const bool got = TakeByte(byte);
  // Held data bytes are never skipped; a stream that cannot be parsed on has no carrier.
  NoteReplies(input_pos_ < input_.size(), broken_);
  return got;
}

bool TelnetLine::TakeByte(std::uint8_t& byte) {
  while (input_pos_ >= input_.size()) {
    input_.clear();
    input_pos_ = 0;
    if (broken_) return false;
    char chunk[kReadChunk];
    std::size_t n = 0;
    std::uint8_t got = 0;
    while (n < sizeof chunk && lower().Receive(got)) chunk[n++] = static_cast<char>(got);
    if (n == 0) return false;
    gate_.Take(chunk, n);
  }
  byte = static_cast<std::uint8_t>(input_[input_pos_++]);
  return true;
}

void TelnetLine::SendData(std::uint8_t byte) {
  // Only IAC needs the protocol's escape; every other byte goes straight on.
  if (byte != TELNET_IAC) {
    SendBelow(byte);
    return;
  }
  const char c = static_cast<char>(byte);
  telnet_send(telnet_, &c, 1);
}

void TelnetLine::SendHeldCr() {
  if (!held_cr_) return;
  held_cr_ = false;
  SendData(kCr);
  SendData(0);
}

void TelnetLine::Send(std::uint8_t byte) {
  if (binary_out_) {
    SendHeldCr();  // binary mode may have begun after a CR was held
    SendData(byte);
    return;
  }
  // Without binary mode a CR is followed by LF or NUL on the wire.
  if (held_cr_ && byte == kLf) {
    held_cr_ = false;
    SendData(kCr);
    SendData(kLf);
    return;
  }
  SendHeldCr();
  if (byte == kCr) {
    held_cr_ = true;
    return;
  }
  SendData(byte);
}

void TelnetLine::Flush() {
  SendHeldCr();
  lower().Flush();
}

bool TelnetLine::Carrier() { return !broken_ && lower().Carrier(); }

void TelnetLine::Shutdown() {
  if (!broken_) SendHeldCr();
  lower().Shutdown();
}

}  // namespace lines
