// A libFuzzer target for the caller's side of the line filters: the caller's bytes go up
// through the telnet filter (as on a board's telnet socket) and the charset filter above it,
// in each charset, the probe of AUTO included, cut into reads of many sizes; the door's own
// output goes down through them too. Besides what the sanitizers catch, every input must
// leave the stream usable: the bytes that follow it come through as keys, the carrier stays
// up, and no more bytes come up than went in.
//
// The first byte of an input chooses the stack: bits 0-1 the charset (CP437, UTF-8, AUTO
// probed twice over), bit 2 the telnet filter, bits 3-5 the size of each read, bit 6 the
// door's output (the same bytes sent back down). The rest is the caller's stream.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "lines/charset_line.h"
#include "lines/loopback_line.h"
#include "lines/telnet_line.h"

namespace {

// Ends whatever the stream was in the middle of (an IAC, a negotiation, a subnegotiation, a
// UTF-8 sequence, a position report), then two keys.
const std::string kAfter = "\xFF\xF0\xFF\xF0zq";
constexpr std::size_t kReadSizes[] = {1, 2, 3, 7, 16, 64, 256, 4096};

[[noreturn]] void Fail(const char* what, const std::string& got) {
  std::fprintf(stderr, "filters fuzzer: %s (%zu bytes came up)\n", what, got.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t setup = data[0];
  const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
  constexpr lines::Charset kCharsets[] = {lines::Charset::kCp437, lines::Charset::kUtf8,
                                          lines::Charset::kAuto, lines::Charset::kAuto};
  const lines::Charset charset_kind = kCharsets[setup & 3];
  const bool telnet = (setup & 0x04) != 0;
  const std::size_t read_size = kReadSizes[(setup >> 3) & 7];
  const bool door_output = (setup & 0x40) != 0;

  auto loop = std::make_unique<lines::LoopbackLine>();
  lines::LoopbackLine* wire = loop.get();
  std::unique_ptr<lines::Line> lower = std::move(loop);
  if (telnet) lower = std::make_unique<lines::TelnetLine>(std::move(lower));
  lines::CharsetLine line(std::move(lower), charset_kind);

  // AUTO: one probe over the first half of the stream, another over the rest.
  int probes = charset_kind == lines::Charset::kAuto ? 2 : 0;
  bool probing = false;
  auto probe_step = [&](bool half_way) {
    if (probing && (half_way || probes == 0)) {
      line.FinishProbe();
      probing = false;
    }
    if (!probing && probes > 0) {
      line.StartProbe();
      probing = true;
      --probes;
    }
  };
  probe_step(false);

  std::string got;
  auto take = [&] {
    std::uint8_t byte = 0;
    while (line.Receive(byte)) got.push_back(static_cast<char>(byte));
  };
  for (std::size_t at = 0; at < stream.size(); at += read_size) {
    const std::string chunk = stream.substr(at, read_size);
    wire->Feed(chunk);
    take();
    if (door_output) {
      for (char c : chunk) line.Send(static_cast<std::uint8_t>(c));
      line.Flush();
      wire->TakeSent();
    }
    if (at < stream.size() / 2 && at + read_size >= stream.size() / 2) probe_step(true);
  }
  probes = 0;
  probe_step(true);

  wire->Feed(kAfter);
  take();
  if (got.size() > stream.size() + kAfter.size()) Fail("more bytes came up than went in", got);
  if (got.size() < 2 || got.compare(got.size() - 2, 2, "zq") != 0)
    Fail("the keys after the stream did not come through", got);
  if (!line.Carrier()) Fail("the carrier went down", got);
  line.Flush();
  return 0;
}
