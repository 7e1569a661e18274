// The terminal's answers to the start-up queries, as arbitrary bytes through the key
// decoder, turned into terminal traits: every input is either an answer or not, the
// traits are always ones the writer knows, and what the settings force holds whatever
// the terminal says.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "terminal/key_decoder.h"
#include "terminal/probe.h"

using namespace pccon;
using namespace pccon::terminal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto colours = static_cast<ColourChoice>(data[0] % 4);
  const auto blocks = static_cast<BlockChoice>(data[1] % 4);
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  // COLORTERM and TERM come first, each ended by a NUL; the answers follow.
  const auto take_word = [&rest]() {
    const auto end = rest.find('\0');
    const std::string word(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    return word;
  };
  const std::string colorterm = take_word();
  const std::string term = take_word();

  KeyDecoder decoder;
  const auto start = std::chrono::steady_clock::time_point{};
  decoder.feed(rest, start);
  decoder.expire(start + std::chrono::seconds(1));
  ProbeAnswers answers;
  for (const TerminalInput& input : decoder.take()) take_answer(input, answers);

  const TerminalIdentity identity = identify_terminal({.term = term, .version = answers.version});
  const TerminalTraits traits = choose_traits(colours, blocks, colorterm, term, identity, answers);
  FUZZ_CHECK(traits.depth == ColourDepth::ansi16 || traits.depth == ColourDepth::palette256 ||
             traits.depth == ColourDepth::truecolor);
  FUZZ_CHECK(traits.blocks == BlockStyle::quadrants || traits.blocks == BlockStyle::sextants ||
             traits.blocks == BlockStyle::octants);
  FUZZ_CHECK(!traits.kitty_keys || answers.kitty_flags.has_value());
  if (colours == ColourChoice::truecolor) FUZZ_CHECK(traits.depth == ColourDepth::truecolor);
  if (colours == ColourChoice::palette256) FUZZ_CHECK(traits.depth == ColourDepth::palette256);
  if (colours == ColourChoice::ansi16) FUZZ_CHECK(traits.depth == ColourDepth::ansi16);
  if (blocks == BlockChoice::quadrants) FUZZ_CHECK(traits.blocks == BlockStyle::quadrants);
  if (blocks == BlockChoice::sextants) FUZZ_CHECK(traits.blocks == BlockStyle::sextants);
  if (blocks == BlockChoice::octants) FUZZ_CHECK(traits.blocks == BlockStyle::octants);
  return 0;
}
