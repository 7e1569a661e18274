/*
 * Builds the queries sent to the terminal, reads the replies up to the last one, and turns them
 * into decisions on colours, block glyphs, keys, cell size and the way of showing pictures. The
 * bytes of probe_queries have to be written before await_answers runs; it feeds what it reads to
 * the key decoder and lets take_answer sort replies from typed keys. The deciding functions
 * afterwards work from their arguments alone, so an answer that never came simply leaves its
 * default in ProbeAnswers and the next source of knowledge is tried.
 */
#include "terminal/probe.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "terminal/terminal_session.h"

namespace pccon::terminal {

namespace {

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

std::string probe_queries(bool with_capabilities, bool with_graphics) {
  std::string q = "\x1B[?u";  // kitty keyboard protocol flags
  q += "\x1B[>q";             // XTVERSION: the terminal's name
  q += "\x1B[?1036$p";        // DECRQM: does Alt send ESC x as asked?
  if (with_capabilities) {
    q += "\x1BP+q524742\x1B\\";        // XTGETTCAP RGB: direct colour
    q += "\x1BP+q636F6C6F7273\x1B\\";  // XTGETTCAP colors: how many (mlterm tells 256)
  }
  if (with_graphics) {
    // A one-dot query image that is checked and not kept, then the cell's and the text
    // area's sizes in pixels.
    q += "\x1B_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1B\\";
    // Both reports come back as the same kind of input; take_answer tells them apart by the
    // report's number, 6 for the cell.
    q += "\x1B[16t\x1B[14t";
  }
  q += "\x1B[c";              // DA1: answered by all, so the last answer to wait for
  return q;
}

// True means the input was a reply, even one that changes nothing, such as a graphics reply other
// than OK; otherwise await_answers would keep it as a typed key.
bool take_answer(const TerminalInput& input, ProbeAnswers& answers) {
  switch (input.kind) {
    case TerminalInput::Kind::kitty_flags: answers.kitty_flags = input.number; return true;
    case TerminalInput::Kind::primary_attributes: {
      answers.answered = true;
      // The attributes after the class: 4 is sixel graphics.
      std::size_t start = input.text.find(';');
      // Here start rests on the semicolon before a field. With "62;4;22" it is 2 and end is 4, so
      // the field is "4" and sixel is set; the next round takes "22" and stops. Whole fields are
      // compared, so 14 or 42 does not match, and the class in front is skipped.
      while (start != std::string::npos) {
        const std::size_t end = input.text.find(';', start + 1);
        if (input.text.substr(start + 1, end == std::string::npos ? end : end - start - 1) == "4")
          answers.sixel = true;
        start = end;
      }
      return true;
    }
    case TerminalInput::Kind::graphics:
      if (input.text == "OK") answers.kitty_graphics = true;
      return true;
    case TerminalInput::Kind::window_report: {
      // The height comes first: number 6 with "20;10" is a cell 10 wide and 20 high.
      const std::size_t semicolon = input.text.find(';');
      const int height = std::atoi(input.text.substr(0, semicolon).c_str());
      const int width = std::atoi(input.text.substr(semicolon + 1).c_str());
      if (input.number == 6) answers.cell_width = width, answers.cell_height = height;
      else answers.area_width = width, answers.area_height = height;
      return true;
    }
    case TerminalInput::Kind::capability:
      if (input.text == "RGB" && input.number == 1) answers.direct_colour = true;
      // At most eight digits and nothing else, so std::stoi can neither throw nor overflow an int;
      // 16777216, the count for 24-bit colour, still fits.
      if (input.text == "colors" && input.number == 1 && !input.value.empty() &&
          input.value.size() < 9 && input.value.find_first_not_of("0123456789") == std::string::npos)
        answers.colours = std::stoi(input.value);
      return true;
    case TerminalInput::Kind::version: answers.version = input.text; return true;
    case TerminalInput::Kind::mode_report:
      if (input.number == 1036) answers.alt_escape_mode = std::atoi(input.text.c_str());
      return true;
    default: return false;
  }
}

ProbeAnswers await_answers(const TerminalSession& session, KeyDecoder& decoder,
                           std::vector<TerminalInput>& typed, std::chrono::steady_clock::time_point give_up) {
  using Clock = std::chrono::steady_clock;
  ProbeAnswers answers;
  while (!answers.answered) {
    const auto now = Clock::now();
    if (now >= give_up) break;
    // The cast rounds down, so 0.4 ms left would poll with 0 and end the wait early; the added one
    // makes it 1 ms.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - now).count() + 1;
    pollfd p{session.input(), POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(wait));
    // A signal cut the poll short. The wait is worked out anew from give_up, so signals do not
    // lengthen it.
    if (ready < 0 && errno == EINTR) continue;
    // Time ran out, or the input failed or hung up with nothing to read: the answers so far are
    // returned, with answered still false.
    if (ready <= 0 || !(p.revents & POLLIN)) break;
    char buffer[1024];
    const ssize_t n = ::read(session.input(), buffer, sizeof buffer);
    if (n <= 0) break;
    decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n)), Clock::now());
    // The whole batch is sorted even once the DA1 answer is found, so keys that arrived behind it
    // in the same read are kept too.
    for (TerminalInput& input : decoder.take())
      if (!take_answer(input, answers)) typed.push_back(std::move(input));
  }
  return answers;
}

bool reads_meta_characters(const ProbeAnswers& answers, const TerminalIdentity& identity) {
  // Without a mode report the optional is empty and equals neither number, which leaves the
  // decision to the multiplexer.
  if (answers.alt_escape_mode == 2 || answers.alt_escape_mode == 4) return true;
  return identity.multiplexer == Multiplexer::screen;
}

TerminalTraits choose_traits(ColourChoice colours, BlockChoice blocks, const std::string& colorterm,
                             const std::string& term, const TerminalIdentity& identity,
                             const ProbeAnswers& answers, const TermInfo& info, bool no_color) {
  TerminalTraits traits;
  const bool says_direct = colorterm == "truecolor" || colorterm == "24bit" ||
                           answers.direct_colour || identity.draws_sextants();
  switch (colours) {
    case ColourChoice::truecolor: traits.depth = ColourDepth::truecolor; break;
    case ColourChoice::palette256: traits.depth = ColourDepth::palette256; break;
    case ColourChoice::ansi16: traits.depth = ColourDepth::ansi16; break;
    case ColourChoice::none: traits.depth = ColourDepth::monochrome; break;
    // The entry's count is tested first, so one with under 8 colours stays monochrome whatever
    // COLORTERM says. An entry with 8 becomes palette256 if the terminal itself reports 256, and
    // ansi16 if nothing says more.
    case ColourChoice::automatic:
      if (no_color) {
        traits.depth = ColourDepth::monochrome;
      } else if (info.found) {
        // Eight colours are taken as sixteen: the bright ones by their own numbers are
        // what such terminals (xterm, the Linux console, screen) show.
        if (info.colours < 8) traits.depth = ColourDepth::monochrome;
        else if (info.direct_colour || says_direct || answers.colours >= (1 << 24)) traits.depth = ColourDepth::truecolor;
        else if (info.colours >= 256 || answers.colours >= 256) traits.depth = ColourDepth::palette256;
        else traits.depth = ColourDepth::ansi16;
      } else if (says_direct || contains(term, "direct")) {
        traits.depth = ColourDepth::truecolor;
      } else if (contains(term, "256") || term.starts_with("xterm")) {
        // Tested after "direct", since a name like xterm-direct would match here as well.
        traits.depth = ColourDepth::palette256;
      } else {
        traits.depth = ColourDepth::ansi16;
      }
      break;
  }
  // Without an entry a scrolling region is assumed to work; only an entry that lacks it turns it
  // off.
  traits.scroll_region = !info.found || info.scroll_region;
  traits.background_erase = info.background_erase;
  switch (blocks) {
    case BlockChoice::quadrants: traits.blocks = BlockStyle::quadrants; break;
    case BlockChoice::sextants: traits.blocks = BlockStyle::sextants; break;
    case BlockChoice::octants: traits.blocks = BlockStyle::octants; break;
    // Octants are never picked here, only by the setting.
    case BlockChoice::automatic:
      traits.blocks = identity.draws_sextants() ? BlockStyle::sextants : BlockStyle::quadrants;
      break;
  }
  traits.double_width_lines = identity.draws_double_width_lines();
  // Any reply counts, even flags of 0: that it came shows the protocol is known.
  traits.kitty_keys = answers.kitty_flags.has_value();
  traits.repeat = identity.repeats_characters();
  // tmux repeats ASCII characters (and no others).
  traits.repeat_ascii = !traits.repeat && identity.multiplexer == Multiplexer::tmux;
  return traits;
}

CellSize cell_size(const ProbeAnswers& answers, int columns, int rows, int x_pixels, int y_pixels) {
  // Both sides must be in range, or the whole candidate is dropped for the next; a size left at 0
  // for want of an answer fails here too.
  const auto sane = [](CellSize c) { return c.width >= 2 && c.width <= 256 && c.height >= 2 && c.height <= 256; };
  const CellSize reported{answers.cell_width, answers.cell_height};
  if (sane(reported)) return reported;
  // Guards the divisions below. An area of 805 x 500 pixels with 80 x 25 cells gives 10 x 20, the
  // 5 spare pixels being dropped.
  if (columns > 0 && rows > 0) {
    // A text area may include a padding of less than a cell, so the division rounds down.
    const CellSize from_area{answers.area_width / columns, answers.area_height / rows};
    if (sane(from_area)) return from_area;
    const CellSize from_pty{x_pixels / columns, y_pixels / rows};
    if (sane(from_pty)) return from_pty;
  }
  return fallback_cell_size;
}

GraphicsProtocol choose_graphics(GraphicsChoice setting, bool multiplexer,
                                 const ProbeAnswers& answers) {
  // A protocol set by name is taken as it is, without a look at the answers or the multiplexer;
  // only automatic goes on below.
  switch (setting) {
    case GraphicsChoice::kitty: return GraphicsProtocol::kitty;
    case GraphicsChoice::sixel: return GraphicsProtocol::sixel;
    case GraphicsChoice::cells: return GraphicsProtocol::cells;
    case GraphicsChoice::automatic: break;
  }
  if (multiplexer) return GraphicsProtocol::cells;
  if (answers.kitty_graphics) return GraphicsProtocol::kitty;
  if (answers.sixel) return GraphicsProtocol::sixel;
  return GraphicsProtocol::cells;
}

}  // namespace pccon::terminal
