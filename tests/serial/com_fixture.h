#pragma once
// A serial driver over the real port bus with a loopback line on COM1.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lines/loopback_line.h"
#include "pc/port_bus.h"
#include "serial/com_driver.h"

namespace serial_test {

class ComFixture {
 protected:
  // COM1 as the door kit opens it, apart from the flow mode.
  void Open(std::uint16_t flow_mode) {
    com.ComOpen(1, 0, 8, 0, 19200, flow_mode);
    line->TakeSent();
  }
  // Bytes from the remote, delivered through the receive interrupt.
  void Receive(const std::string& bytes) {
    line->Feed(bytes);
    bus.Service();
  }
  // Reads until the driver reports nothing waiting.
  std::string ReadAll() {
    std::string text;
    while (com.ComDataReady() == 1) text += static_cast<char>(com.ComReadByte());
    return text;
  }
  void Read(int count) {
    for (int i = 0; i < count; ++i) com.ComReadByte();
  }
  const pc::Uart8250& Uart() { return bus.Uart(1); }

  pc::PortBus bus;
  lines::LoopbackLine* line =
      static_cast<lines::LoopbackLine*>(bus.AttachLine(1, std::make_unique<lines::LoopbackLine>()));
  serial::ComDriver com{bus};
};

class ComTest : public ComFixture, public ::testing::Test {};

}  // namespace serial_test
