/*
 * Turns the PCCON_ entries of an environment into one typed Settings value, or throws SettingError
 * at the first thing wrong. The entries are gathered into a map and their names checked before any
 * value is parsed, so an unknown name is reported ahead of a bad value. Each value found then goes
 * through its parser or is copied as it stands; what is unset keeps the default of its field.
 * Rules that concern several settings, and those on empty paths, come last, when all fields are
 * filled.
 */
#include "core/settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "core/charconv.h"
#include "core/quoting.h"

namespace pccon {

namespace {

// Must not return: parse_word ends with this call and has no value to give back after it. A
// message reads like "PCCON_SOUND must be on or off, not" and then the quoted value.
[[noreturn]] void refuse(const std::string& name, const std::string& accepted,
                         const std::string& value) {
  throw SettingError(name + " must be " + accepted + ", not " + quote_value(value));
}

// A setting with a few words it accepts, each standing for a value.
template <typename T>
T parse_word(const std::string& name, const std::string& value,
             std::initializer_list<std::pair<const char*, T>> words, const char* accepted) {
  // The match is exact and minds case, so "ON" or "on " is refused where "on" is accepted. The
  // message comes from `accepted`, not from `words`: a new word has to go into both to be named
  // there.
  for (const auto& [word, meaning] : words)
    if (value == word) return meaning;
  refuse(name, accepted, value);
}

std::uint32_t parse_seed(const std::string& text) {
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [rest, error] = charconv::from_chars(text.data(), end, value);
  // The number must fill the whole text: with "12x", `rest` stops at the x, short of `end`, and
  // the value is refused.
  if (text.empty() || error != std::errc() || rest != end)
    refuse("PCCON_SEED", "a decimal unsigned integer", text);
  return value;
}

std::chrono::milliseconds parse_answer_time(const std::string& text) {
  double seconds = 0;
  const char* end = text.data() + text.size();
  // The range test below is written as a negation for the sake of NaN: each comparison with NaN is
  // false, so the negated form refuses it, while "too small or too large" would let it through.
  const auto [rest, error] = charconv::from_chars(text.data(), end, seconds);
  // Shorter than the shortest answer time, no job could be done in time (starting lp
  // alone takes longer): such a value is a mistake, not a wish.
  if (text.empty() || error != std::errc() || rest != end ||
      !(seconds >= shortest_printer_timeout_seconds && seconds <= longest_printer_timeout_seconds))
    refuse("PCCON_PRINTER_TIMEOUT", "a number of seconds from 0.1 to 3600", text);
  // Rounds to the nearest millisecond: 2.0006 seconds give 2001. The range checked above keeps the
  // result within 100..3600000.
  return std::chrono::milliseconds(std::llround(seconds * 1000));
}

// Every setting there is, for the names that are none.
constexpr std::string_view known_names[] = {
    "PCCON_DISPLAY", "PCCON_SEED",    "PCCON_KEYS",    "PCCON_KEYS_FILE",       "PCCON_DUMP",
    "PCCON_PNG",     "PCCON_SOUND",   "PCCON_TONES",   "PCCON_WAV",             "PCCON_TEXT",
    "PCCON_PRINTER", "PCCON_PRINTER_TIMEOUT",          "PCCON_COLOURS",         "PCCON_BLOCKS",
    "PCCON_GRAPHICS", "PCCON_ASPECT", "PCCON_FULLSCREEN",
};

// The edit distance of two names, letters compared without case; the cost grows with
// the names' lengths only (names are short: a long one is cut, its rest costs one each).
std::size_t distance(std::string_view a, std::string_view b) {
  constexpr std::size_t longest = 64;
  // Taken before `a` is cut, as the length is lost afterwards. Only `a` is cut; `b` comes from
  // known_names, so its length is bounded already.
  const std::size_t extra = a.size() > longest ? a.size() - longest : 0;
  a = a.substr(0, longest);
  // One row of the usual table is kept. After round i, row[j] is the distance between the first i
  // letters of `a` and the first j of `b`; at the start, with no letters of `a`, that is j
  // insertions.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // The value up and to the left, saved because row[0] is overwritten next; `above` does the
    // same for each later column.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // The casts matter: toupper is undefined for negative values, and a name in the environment
      // may hold bytes above 127.
      const bool same = std::toupper(static_cast<unsigned char>(a[i - 1])) ==
                        std::toupper(static_cast<unsigned char>(b[j - 1]));
      // The cheapest of dropping a letter of `a`, adding one of `b`, or keeping or replacing one.
      // Swapped letters therefore cost two: PCCON_SEDE is 2 away from PCCON_SEED.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()] + extra;
}

std::string_view nearest_known_name(std::string_view name) {
  std::string_view best = known_names[0];
  std::size_t best_distance = distance(name, best);
  // Only a smaller distance replaces the best, so the earlier table entry wins a tie: "PCCON_" is
  // 3 away from both PCCON_PNG and PCCON_WAV, and PCCON_PNG is named.
  for (std::string_view known : known_names)
    if (const std::size_t d = distance(name, known); d < best_distance) {
      best = known;
      best_distance = d;
    }
  return best;
}

}  // namespace

PrinterDestination parse_printer_destination(std::string_view setting) {
  const auto after = [&](std::string_view prefix) {
    return std::string(setting.substr(prefix.size()));
  };
  PrinterDestination d;
  // The size tests here and below demand something after the colon; a bare "file:" or "lp:"
  // matches no branch and is refused at the end.
  if (setting.starts_with("file:") && setting.size() > 5) {
    d.kind = PrinterDestination::Kind::file;
    d.path = after("file:");
  } else if (setting.starts_with("device:") && setting.size() > 7) {
    d.kind = PrinterDestination::Kind::device;
    d.path = after("device:");
  } else if (setting == "lp" || setting == "lp-raw" || setting == "win") {
    // "win" names the Windows spooler's raw jobs; elsewhere it is the spooler's raw queue.
    d.kind = PrinterDestination::Kind::spooler;
    d.raw = setting != "lp";
  } else if ((setting.starts_with("lp:") && setting.size() > 3) ||
             (setting.starts_with("lp-raw:") && setting.size() > 7) ||
             (setting.starts_with("win:") && setting.size() > 4)) {
    // True for "lp-raw:" and "win:" alike, which is why the prefix is chosen by testing "win:"
    // first: "win:Office" must lose four characters, not seven.
    d.raw = !setting.starts_with("lp:");
    const std::string queue =
        after(setting.starts_with("win:") ? "win:" : d.raw ? "lp-raw:" : "lp:");
    // The length 2 is given because a view made from the literal alone would end at its NUL.
    // Reading queue[0] needs no check, as the conditions above leave at least one character.
    if (queue.find_first_of(std::string_view("\0\n", 2)) != std::string::npos || queue[0] == '-')
      throw SettingError("PCCON_PRINTER: not a queue name: " + quote_value(queue));
    d.kind = PrinterDestination::Kind::spooler;
    d.queue = queue;
  } else {
    refuse("PCCON_PRINTER", "file:PATH, device:PATH, lp, lp:QUEUE, lp-raw or lp-raw:QUEUE",
           std::string(setting));
  }
  return d;
}

Settings read_settings(char** environment) {
  std::map<std::string, std::string> all;
  // A null `environment` counts as an empty one; otherwise the array must end with a null pointer.
  for (char** entry = environment; entry && *entry; ++entry) {
    const char* text = *entry;
    if (std::strncmp(text, "PCCON_", 6) != 0) continue;
    // The first '=' ends the name, so a value may contain more of them: "PCCON_DUMP=a=b" gives
    // "a=b". An entry without one is passed over.
    const char* equals = std::strchr(text, '=');
    if (!equals) continue;
    // emplace keeps what is there, so the first of two entries with the same name counts.
    all.emplace(std::string(text, equals), std::string(equals + 1));
  }
  // A name that is no setting is a mistake (a misspelt one would be ignored unseen).
  for (const auto& [name, value] : all)
    if (std::find(std::begin(known_names), std::end(known_names), name) == std::end(known_names))
      throw SettingError(quote_value(name) + " is no setting; the nearest one is " +
                         std::string(nearest_known_name(name)));
  // One rule for every empty value: it is refused like any other value the setting does
  // not take (a variable left empty by mistake would otherwise choose unseen); a setting
  // left unset takes its default. Only PCCON_KEYS holds no choice but the script itself,
  // and the empty script is one.
  const auto find = [&all](const char* name) -> const std::string* {
    // Null means unset, which differs from a pointer to an empty string. The pointers lead into
    // `all`, which must stay unchanged while they are used.
    const auto it = all.find(name);
    return it == all.end() ? nullptr : &it->second;
  };

  Settings s;
  if (auto v = find("PCCON_DISPLAY"))
    s.display = parse_word<DisplayChoice>("PCCON_DISPLAY", *v,
                                          {{"auto", DisplayChoice::automatic},
                                           {"headless", DisplayChoice::headless},
                                           {"terminal", DisplayChoice::terminal},
                                           {"window", DisplayChoice::window}},
                                          "auto, headless, terminal or window");
  if (auto v = find("PCCON_SEED")) s.seed = parse_seed(*v);
  // Copied unparsed, like the paths below; empty paths are caught at the end.
  if (auto v = find("PCCON_KEYS")) s.keys = *v;
  if (auto v = find("PCCON_KEYS_FILE")) s.keys_file = *v;
  if (auto v = find("PCCON_DUMP")) s.dump = *v;
  if (auto v = find("PCCON_PNG")) s.png = *v;
  if (auto v = find("PCCON_TONES")) s.tones = *v;
  if (auto v = find("PCCON_WAV")) s.wav = *v;
  if (auto v = find("PCCON_SOUND"))
    s.sound = parse_word<bool>("PCCON_SOUND", *v,
                               {{"off", false}, {"on", true}, {"auto", true}},
                               "on or off");
  if (auto v = find("PCCON_TEXT"))
    s.text = parse_word<TextEncoding>("PCCON_TEXT", *v,
                                      {{"auto", TextEncoding::automatic},
                                       {"cp437", TextEncoding::cp437},
                                       {"utf8", TextEncoding::utf8}},
                                      "auto, cp437 or utf8");
  if (auto v = find("PCCON_PRINTER_TIMEOUT")) s.printer_answer_time = parse_answer_time(*v);
  if (auto v = find("PCCON_PRINTER")) s.printer = parse_printer_destination(*v);
  // The terminal's and the window's settings are checked whatever the display.
  if (auto v = find("PCCON_COLOURS"))
    s.colours = parse_word<ColourChoice>("PCCON_COLOURS", *v,
                                         {{"auto", ColourChoice::automatic},
                                          {"truecolor", ColourChoice::truecolor},
                                          {"24bit", ColourChoice::truecolor},
                                          {"256", ColourChoice::palette256},
                                          {"16", ColourChoice::ansi16},
                                          {"none", ColourChoice::none}},
                                         "auto, truecolor, 256, 16 or none");
  if (auto v = find("PCCON_BLOCKS"))
    s.blocks = parse_word<BlockChoice>("PCCON_BLOCKS", *v,
                                       {{"auto", BlockChoice::automatic},
                                        {"quadrants", BlockChoice::quadrants},
                                        {"sextants", BlockChoice::sextants},
                                        {"octants", BlockChoice::octants}},
                                       "auto, quadrants, sextants or octants");
  if (auto v = find("PCCON_GRAPHICS"))
    s.graphics = parse_word<GraphicsChoice>("PCCON_GRAPHICS", *v,
                                            {{"auto", GraphicsChoice::automatic},
                                             {"kitty", GraphicsChoice::kitty},
                                             {"sixel", GraphicsChoice::sixel},
                                             {"cells", GraphicsChoice::cells}},
                                            "auto, kitty, sixel or cells");
  if (auto v = find("PCCON_ASPECT"))
    s.four_by_three = parse_word<bool>("PCCON_ASPECT", *v, {{"4:3", true}, {"square", false}},
                                       "4:3 or square");
  if (auto v = find("PCCON_FULLSCREEN"))
    s.full_screen = parse_word<bool>("PCCON_FULLSCREEN", *v, {{"on", true}, {"off", false}},
                                     "on or off");

  // Being set is what counts here, not the content: an empty PCCON_KEYS beside PCCON_KEYS_FILE is
  // refused too.
  if (s.keys && s.keys_file)
    throw SettingError("PCCON_KEYS and PCCON_KEYS_FILE cannot both be set");
  // Pairs each name with the address of its field, and that address later tells the folder from
  // the files. A new path setting belongs in this list, or its empty value would pass.
  for (const auto& [name, path] : {std::pair{"PCCON_DUMP", &s.dump}, {"PCCON_PNG", &s.png},
                                   {"PCCON_TONES", &s.tones}, {"PCCON_WAV", &s.wav},
                                   {"PCCON_KEYS_FILE", &s.keys_file}})
    if (*path && (*path)->empty())
      throw SettingError(std::string(name) + " is empty: it must name a " +
                         (path == &s.png ? "folder" : "file"));
  return s;
}

}  // namespace pccon
