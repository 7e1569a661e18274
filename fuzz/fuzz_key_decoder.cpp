// The terminal key decoder on arbitrary bytes from the terminal: no crash, every key a
// PC key code (one character, or code 0 and a scan code), nothing left undecided once
// the Escape time is over, and bytes split across two reads decode the same as in one.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "check.h"
#include "terminal/key_decoder.h"

namespace {

using pccon::terminal::KeyDecoder;
using pccon::terminal::TerminalInput;

std::vector<TerminalInput> decode(std::string_view bytes, std::size_t split) {
  KeyDecoder decoder;
  const KeyDecoder::TimePoint start{};
  decoder.feed(bytes.substr(0, split), start);
  decoder.feed(bytes.substr(split), start);
  std::vector<TerminalInput> out = decoder.take();
  const auto late = start + std::chrono::seconds(10);
  if (auto deadline = decoder.pending_deadline()) {
    FUZZ_CHECK(*deadline >= start);
    decoder.expire(late);
    for (auto& input : decoder.take()) out.push_back(std::move(input));
  }
  // Bracketed paste may still be open; otherwise nothing is left waiting.
  FUZZ_CHECK(decoder.in_paste() || !decoder.pending_deadline());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t split = data[0] % size;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const auto whole = decode(bytes, 0);
  for (const auto& input : whole) {
    if (input.kind == TerminalInput::Kind::key) {
      FUZZ_CHECK(input.key.size() == 1 || input.key.size() == 2);
      FUZZ_CHECK(input.key.size() == 1 || input.key[0] == '\0');
    }
  }
  // A single byte can give at most a few keys (an Alt key is code 0 and its scan code,
  // one key), so the output stays in proportion to the input.
  FUZZ_CHECK(whole.size() <= bytes.size() + 1);
  const auto parts = decode(bytes, split);
  FUZZ_CHECK(parts == whole);
  return 0;
}
