#pragma once
// The telnet protocol over a raw connection, as a server speaks it: a board that hands the
// door its telnet socket leaves the protocol to the door. Commands and option negotiations
// from the caller are taken out of the input and answered; the door offers to echo and to
// suppress go-ahead, asks for binary transmission both ways (so CP437 bytes pass) and
// refuses every other option. A 0xFF data byte goes out as IAC IAC. The caller's Enter
// (CR NUL, CR LF or a bare CR) reaches the door as one CR. A terminal type and a window
// size are read when the caller offers them; nothing waits for them. A subnegotiation of an
// option the two sides have not agreed on is dropped before the telnet library sees it, so
// the caller can switch on nothing the door did not agree to (compression among them).

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

#include "lines/filter_line.h"
#include "lines/telnet_gate.h"

struct telnet_t;
union telnet_event_t;

namespace lines {

class TelnetLine : public FilterLine {
 public:
  static constexpr std::size_t kReadChunk = 256;
  // The most bytes one data byte becomes on the wire: a held CR as CR NUL, then IAC IAC.
  static constexpr std::size_t kMostBytesPerByte = 4;

  // Sends the door's opening negotiations (queued until the first flush).
  explicit TelnetLine(std::unique_ptr<Line> lower);
  ~TelnetLine() override;
  TelnetLine(const TelnetLine&) = delete;
  TelnetLine& operator=(const TelnetLine&) = delete;

  bool Receive(std::uint8_t& byte) override;
  void Send(std::uint8_t byte) override;
  void Flush() override;
  bool Carrier() override;
  void Shutdown() override;

  // What the caller told of its terminal: empty and 0 until it does.
  const std::string& TerminalType() const { return terminal_type_; }
  int WindowColumns() const { return window_columns_; }
  int WindowRows() const { return window_rows_; }
  // Window sizes the caller has reported so far (each NAWS report counts, the same size
  // again too).
  int WindowReports() const { return window_reports_; }
  // True while the caller may still report its window: it neither refused to nor has
  // reported one yet.
  bool WindowReportOwed() const { return window_reports_ == 0 && !window_refused_; }
  // True once the caller agreed to take binary data from the door.
  bool BinaryToCaller() const { return binary_out_; }

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void Handle(telnet_event_t& event);
  // Receive's work; Receive then tells where the fast-path replies come from.
  bool TakeByte(std::uint8_t& byte);
  // Data bytes from the caller, with CR NUL and CR LF made one CR.
  void TakeData(const char* bytes, std::size_t size);
  // One byte for the caller, IAC doubled.
  void SendData(std::uint8_t byte);
  // A CR held back without binary mode goes out as CR NUL unless an LF follows.
  void SendHeldCr();

  // Whether an option is in use on the caller's side or the door's, as the negotiations so
  // far agreed.
  bool Agreed(std::uint8_t option) const { return remote_on_[option] || local_on_[option]; }

  telnet_t* telnet_ = nullptr;
  TelnetGate gate_;
  std::bitset<256> remote_on_;
  std::bitset<256> local_on_;
  std::string input_;
  std::size_t input_pos_ = 0;
  bool after_cr_ = false;  // the last data byte from the caller was a CR
  bool held_cr_ = false;   // a CR for the caller waits to see what follows it
  bool binary_out_ = false;
  bool broken_ = false;  // the caller's telnet stream could not be parsed on
  std::string terminal_type_;
  int window_columns_ = 0;
  int window_rows_ = 0;
  int window_reports_ = 0;
  bool window_refused_ = false;
};

}  // namespace lines
