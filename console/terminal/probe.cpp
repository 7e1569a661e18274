#include "probe.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "tty.h"

namespace pccon::terminal {

namespace {

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Terminals that draw the block characters themselves rather than from a font, so
// their sextants always look right.
bool draws_sextants(const std::string& version) {
  for (const char* name : {"kitty", "foot", "WezTerm", "ghostty", "contour"})
    if (contains(version, name)) return true;
  return false;
}

// Terminals known to repeat the last character, block characters included, on CSI n b
// (REP). Others would drop the repeated cells (the Linux console, screen) or repeat only
// ASCII (tmux), so it is used only where named.
bool repeats_characters(const std::string& version) {
  for (const char* name : {"XTerm(", "kitty", "foot", "WezTerm"})
    if (version.starts_with(name)) return true;
  return false;
}

}  // namespace

std::string probe_queries(bool with_capabilities) {
  std::string q = "\x1B[?u";  // kitty keyboard protocol flags
  q += "\x1B[>q";             // XTVERSION: the terminal's name
  if (with_capabilities) q += "\x1BP+q524742\x1B\\";  // XTGETTCAP RGB: direct colour
  q += "\x1B[c";              // DA1: answered by all, so the last answer to wait for
  return q;
}

bool take_answer(const TerminalInput& input, ProbeAnswers& answers) {
  switch (input.kind) {
    case TerminalInput::Kind::kitty_flags: answers.kitty_flags = input.number; return true;
    case TerminalInput::Kind::primary_attributes: answers.answered = true; return true;
    case TerminalInput::Kind::capability:
      if (input.text == "RGB" && input.number == 1) answers.direct_colour = true;
      return true;
    case TerminalInput::Kind::version: answers.version = input.text; return true;
    default: return false;
  }
}

ProbeAnswers run_probe(const TerminalSession& session, KeyDecoder& decoder,
                       std::vector<TerminalInput>& typed, bool with_capabilities) {
  using Clock = std::chrono::steady_clock;
  ProbeAnswers answers;
  session.write(probe_queries(with_capabilities));
  const auto give_up = Clock::now() + probe_patience;
  while (!answers.answered) {
    const auto now = Clock::now();
    if (now >= give_up) break;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - now).count() + 1;
    pollfd p{session.input(), POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(wait));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(p.revents & POLLIN)) break;
    char buffer[1024];
    const ssize_t n = ::read(session.input(), buffer, sizeof buffer);
    if (n <= 0) break;
    decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n)), Clock::now());
    for (TerminalInput& input : decoder.take())
      if (!take_answer(input, answers)) typed.push_back(std::move(input));
  }
  return answers;
}

TerminalTraits choose_traits(ColourChoice colours, BlockChoice blocks, const std::string& colorterm,
                             const std::string& term, const ProbeAnswers& answers) {
  TerminalTraits traits;
  switch (colours) {
    case ColourChoice::truecolor: traits.depth = ColourDepth::truecolor; break;
    case ColourChoice::palette256: traits.depth = ColourDepth::palette256; break;
    case ColourChoice::ansi16: traits.depth = ColourDepth::ansi16; break;
    case ColourChoice::automatic:
      if (colorterm == "truecolor" || colorterm == "24bit" || answers.direct_colour ||
          contains(term, "direct") || draws_sextants(answers.version))
        traits.depth = ColourDepth::truecolor;
      else if (contains(term, "256") || term.starts_with("xterm"))
        traits.depth = ColourDepth::palette256;
      else
        traits.depth = ColourDepth::ansi16;
      break;
  }
  switch (blocks) {
    case BlockChoice::quadrants: traits.blocks = BlockStyle::quadrants; break;
    case BlockChoice::sextants: traits.blocks = BlockStyle::sextants; break;
    case BlockChoice::octants: traits.blocks = BlockStyle::octants; break;
    case BlockChoice::automatic:
      traits.blocks = draws_sextants(answers.version) ? BlockStyle::sextants : BlockStyle::quadrants;
      break;
  }
  traits.kitty_keys = answers.kitty_flags.has_value();
  traits.repeat = repeats_characters(answers.version);
  return traits;
}

}  // namespace pccon::terminal
