// The PCCON_ settings: every one read into a typed field, every malformed one refused
// with a message that names it and what it accepts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"

namespace pccon {
namespace {

// Builds an environment block as a process gets it: pointers to writable "NAME=value" strings,
// ended by a null pointer. The entries are taken by value, so the pointers stay valid during the
// call. They are gone once the caller looks at the result, so Settings has to own whatever text it
// keeps.
Settings read(std::vector<std::string> entries) {
  std::vector<char*> environment;
  for (auto& e : entries) environment.push_back(e.data());
  environment.push_back(nullptr);
  return read_settings(environment.data());
}

TEST(Settings, NothingSetGivesTheDefaults) {
  // None of these names begins with exactly "PCCON_": one is unrelated, one lacks the underscore
  // and one is in lower case. Such entries are passed over and not reported, unlike an unknown
  // name that does have the prefix.
  const Settings s = read({"HOME=/root", "PCCONX=1", "pccon_display=window"});
  EXPECT_EQ(s.display, DisplayChoice::automatic);
  // The seed is optional, and unset differs from every number, 0 included. The printer below works
  // the same way: without a setting there is no destination at all.
  EXPECT_FALSE(s.seed);
  EXPECT_TRUE(s.sound);
  EXPECT_FALSE(s.printer);
  EXPECT_EQ(s.printer_answer_time, default_printer_answer_time);
  EXPECT_EQ(s.colours, ColourChoice::automatic);
  EXPECT_EQ(s.blocks, BlockChoice::automatic);
  EXPECT_TRUE(s.four_by_three);
  EXPECT_FALSE(s.full_screen);
  EXPECT_EQ(s.text, TextEncoding::automatic);
}

TEST(Settings, EachValueIsReadIntoItsField) {
  struct Case {
    std::string entry;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    bool (*holds)(const Settings&);
  };
  // Each entry is read by itself, so a check sees one setting over the defaults. 4294967295 is the
  // largest seed, the top of 32 bits. "24bit" is a second spelling of truecolor. An empty
  // PCCON_KEYS gives a script that is set but empty, which is not the same as no script. The
  // printer timeout is given in seconds and kept in milliseconds, so 0.5 becomes 500.
  const std::vector<Case> cases = {
      {"PCCON_DISPLAY=headless", [](const Settings& s) { return s.display == DisplayChoice::headless; }},
      {"PCCON_DISPLAY=terminal", [](const Settings& s) { return s.display == DisplayChoice::terminal; }},
      {"PCCON_DISPLAY=window", [](const Settings& s) { return s.display == DisplayChoice::window; }},
      {"PCCON_DISPLAY=auto", [](const Settings& s) { return s.display == DisplayChoice::automatic; }},
      {"PCCON_SEED=4294967295", [](const Settings& s) { return s.seed == 4294967295u; }},
      {"PCCON_SOUND=off", [](const Settings& s) { return !s.sound; }},
      {"PCCON_SOUND=on", [](const Settings& s) { return s.sound; }},
      {"PCCON_COLOURS=truecolor", [](const Settings& s) { return s.colours == ColourChoice::truecolor; }},
      {"PCCON_COLOURS=24bit", [](const Settings& s) { return s.colours == ColourChoice::truecolor; }},
      {"PCCON_COLOURS=256", [](const Settings& s) { return s.colours == ColourChoice::palette256; }},
      {"PCCON_COLOURS=16", [](const Settings& s) { return s.colours == ColourChoice::ansi16; }},
      {"PCCON_COLOURS=none", [](const Settings& s) { return s.colours == ColourChoice::none; }},
      {"PCCON_COLOURS=auto", [](const Settings& s) { return s.colours == ColourChoice::automatic; }},
      {"PCCON_BLOCKS=auto", [](const Settings& s) { return s.blocks == BlockChoice::automatic; }},
      {"PCCON_SOUND=auto", [](const Settings& s) { return s.sound; }},
      {"PCCON_KEYS=", [](const Settings& s) { return s.keys == ""; }},  // the empty script
      {"PCCON_BLOCKS=quadrants", [](const Settings& s) { return s.blocks == BlockChoice::quadrants; }},
      {"PCCON_BLOCKS=sextants", [](const Settings& s) { return s.blocks == BlockChoice::sextants; }},
      {"PCCON_BLOCKS=octants", [](const Settings& s) { return s.blocks == BlockChoice::octants; }},
      {"PCCON_GRAPHICS=auto", [](const Settings& s) { return s.graphics == GraphicsChoice::automatic; }},
      {"PCCON_GRAPHICS=kitty", [](const Settings& s) { return s.graphics == GraphicsChoice::kitty; }},
      {"PCCON_GRAPHICS=sixel", [](const Settings& s) { return s.graphics == GraphicsChoice::sixel; }},
      {"PCCON_GRAPHICS=cells", [](const Settings& s) { return s.graphics == GraphicsChoice::cells; }},
      {"PCCON_ASPECT=square", [](const Settings& s) { return !s.four_by_three; }},
      {"PCCON_ASPECT=4:3", [](const Settings& s) { return s.four_by_three; }},
      {"PCCON_FULLSCREEN=on", [](const Settings& s) { return s.full_screen; }},
      {"PCCON_FULLSCREEN=off", [](const Settings& s) { return !s.full_screen; }},
      {"PCCON_PRINTER_TIMEOUT=0.5", [](const Settings& s) { return s.printer_answer_time.count() == 500; }},
      {"PCCON_PRINTER_TIMEOUT=0.1", [](const Settings& s) { return s.printer_answer_time.count() == 100; }},
      {"PCCON_PRINTER_TIMEOUT=0.3", [](const Settings& s) { return s.printer_answer_time.count() == 300; }},
      {"PCCON_PRINTER_TIMEOUT=3600", [](const Settings& s) { return s.printer_answer_time.count() == 3600000; }},
      {"PCCON_PRINTER=file:/tmp/out", [](const Settings& s) {
         // The destination is optional, so it is tested before its members are read; the other
         // printer checks keep this order too. The path is everything after "file:".
         return s.printer && s.printer->kind == PrinterDestination::Kind::file && s.printer->path == "/tmp/out";
       }},
      {"PCCON_PRINTER=device:/dev/usb/lp0", [](const Settings& s) {
         // A device carries a path just as a file does, so only the kind tells the two apart.
         return s.printer && s.printer->kind == PrinterDestination::Kind::device && s.printer->path == "/dev/usb/lp0";
       }},
      {"PCCON_PRINTER=lp", [](const Settings& s) {
         // Without a colon the queue stays unset instead of becoming an empty string.
         return s.printer && s.printer->kind == PrinterDestination::Kind::spooler && !s.printer->queue;
       }},
      {"PCCON_PRINTER=lp:büro 2", [](const Settings& s) {
         // The queue name is taken as it stands after the colon, with its space and its UTF-8
         // bytes. Plain "lp" leaves raw off.
         return s.printer && s.printer->kind == PrinterDestination::Kind::spooler && s.printer->queue == "büro 2" &&
                !s.printer->raw;
       }},
      {"PCCON_PRINTER=lp-raw", [](const Settings& s) {
         // Both lp forms give the spooler kind; the raw flag alone carries the difference.
         return s.printer && s.printer->kind == PrinterDestination::Kind::spooler && !s.printer->queue && s.printer->raw;
       }},
      {"PCCON_PRINTER=lp-raw:Nadel", [](const Settings& s) {
         return s.printer && s.printer->kind == PrinterDestination::Kind::spooler && s.printer->queue == "Nadel" &&
                s.printer->raw;
       }},
      {"PCCON_PRINTER=win", [](const Settings& s) {
         // "win" reads into the same values as "lp-raw": the spooler, no queue, raw on.
         return s.printer && s.printer->kind == PrinterDestination::Kind::spooler && !s.printer->queue && s.printer->raw;
       }},
      {"PCCON_PRINTER=win:Büro Nadel", [](const Settings& s) {
         // With a queue, "win:" matches "lp-raw:" in the same way, and the name may hold spaces
         // and UTF-8.
         return s.printer && s.printer->kind == PrinterDestination::Kind::spooler &&
                s.printer->queue == "Büro Nadel" && s.printer->raw;
       }},
      {"PCCON_PRINTER=lp:lp-raw", [](const Settings& s) {
         // The part before the first colon decides the form. What follows is only a name, so a
         // queue called "lp-raw" does not turn raw on.
         return s.printer && s.printer->queue == "lp-raw" && !s.printer->raw;
       }},
      {"PCCON_PNG=/tmp/pictures", [](const Settings& s) { return s.png == "/tmp/pictures"; }},
      {"PCCON_TEXT=auto", [](const Settings& s) { return s.text == TextEncoding::automatic; }},
      {"PCCON_TEXT=cp437", [](const Settings& s) { return s.text == TextEncoding::cp437; }},
      {"PCCON_TEXT=utf8", [](const Settings& s) { return s.text == TextEncoding::utf8; }},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.holds(read({c.entry}))) << c.entry;
}

TEST(Settings, MalformedValuesNameTheSettingAndWhatItAccepts) {
  struct Case {
    // A list, because the last case needs two entries that are each valid alone and are refused
    // only together.
    std::vector<std::string> entries;
    std::string message;
  };
  // The messages are compared whole, so a change of wording in the settings code has to be made
  // here as well. Several values sit just past a limit: 4294967296 is one more than the largest
  // seed, 0.09 is below the shortest timeout and 3600.5 above the longest. "5s" shows that a
  // number followed by other text is refused. A queue name that starts with "-" gets a message of
  // its own, which quotes only the name and not the whole value.
  const std::vector<Case> cases = {
      {{"PCCON_DISPLAY=paper"}, "PCCON_DISPLAY must be auto, headless, terminal or window, not \"paper\""},
      {{"PCCON_SEED=-1"}, "PCCON_SEED must be a decimal unsigned integer, not \"-1\""},
      {{"PCCON_SEED=4294967296"}, "PCCON_SEED must be a decimal unsigned integer, not \"4294967296\""},
      {{"PCCON_SEED="}, "PCCON_SEED must be a decimal unsigned integer, not \"\""},
      {{"PCCON_SOUND=loud"}, "PCCON_SOUND must be on or off, not \"loud\""},
      {{"PCCON_COLOURS=many"}, "PCCON_COLOURS must be auto, truecolor, 256, 16 or none, not \"many\""},
      {{"PCCON_BLOCKS=braille"}, "PCCON_BLOCKS must be auto, quadrants, sextants or octants, not \"braille\""},
      {{"PCCON_BLOCKS=dots"}, "PCCON_BLOCKS must be auto, quadrants, sextants or octants, not \"dots\""},
      {{"PCCON_GRAPHICS=ascii"}, "PCCON_GRAPHICS must be auto, kitty, sixel or cells, not \"ascii\""},
      {{"PCCON_GRAPHICS="}, "PCCON_GRAPHICS must be auto, kitty, sixel or cells, not \"\""},
      {{"PCCON_ASPECT=wide"}, "PCCON_ASPECT must be 4:3 or square, not \"wide\""},
      {{"PCCON_ASPECT="}, "PCCON_ASPECT must be 4:3 or square, not \"\""},
      {{"PCCON_FULLSCREEN=ja"}, "PCCON_FULLSCREEN must be on or off, not \"ja\""},
      {{"PCCON_TEXT=latin1"}, "PCCON_TEXT must be auto, cp437 or utf8, not \"latin1\""},
      {{"PCCON_TEXT=UTF-8"}, "PCCON_TEXT must be auto, cp437 or utf8, not \"UTF-8\""},
      {{"PCCON_TEXT="}, "PCCON_TEXT must be auto, cp437 or utf8, not \"\""},
      // The range is what is accepted: above 0, up to and with 3600.
      {{"PCCON_PRINTER_TIMEOUT=0.001"},
       "PCCON_PRINTER_TIMEOUT must be a number of seconds from 0.1 to 3600, not \"0.001\""},
      {{"PCCON_PRINTER_TIMEOUT=0.09"},
       "PCCON_PRINTER_TIMEOUT must be a number of seconds from 0.1 to 3600, not \"0.09\""},
      {{"PCCON_PRINTER_TIMEOUT=0"},
       "PCCON_PRINTER_TIMEOUT must be a number of seconds from 0.1 to 3600, not \"0\""},
      {{"PCCON_PRINTER_TIMEOUT=3600.5"},
       "PCCON_PRINTER_TIMEOUT must be a number of seconds from 0.1 to 3600, not \"3600.5\""},
      {{"PCCON_PRINTER_TIMEOUT=-2"},
       "PCCON_PRINTER_TIMEOUT must be a number of seconds from 0.1 to 3600, not \"-2\""},
      {{"PCCON_PRINTER_TIMEOUT=nan"},
       "PCCON_PRINTER_TIMEOUT must be a number of seconds from 0.1 to 3600, not \"nan\""},
      {{"PCCON_PRINTER_TIMEOUT=5s"},
       "PCCON_PRINTER_TIMEOUT must be a number of seconds from 0.1 to 3600, not \"5s\""},
      {{"PCCON_PRINTER=fax:123"}, "PCCON_PRINTER must be file:PATH, device:PATH, lp, lp:QUEUE, lp-raw or lp-raw:QUEUE, not \"fax:123\""},
      {{"PCCON_PRINTER=file:"}, "PCCON_PRINTER must be file:PATH, device:PATH, lp, lp:QUEUE, lp-raw or lp-raw:QUEUE, not \"file:\""},
      {{"PCCON_PRINTER=lp-raw:"}, "PCCON_PRINTER must be file:PATH, device:PATH, lp, lp:QUEUE, lp-raw or lp-raw:QUEUE, not \"lp-raw:\""},
      {{"PCCON_PRINTER=lp-rawx"}, "PCCON_PRINTER must be file:PATH, device:PATH, lp, lp:QUEUE, lp-raw or lp-raw:QUEUE, not \"lp-rawx\""},
      {{"PCCON_PRINTER=lp:-o"}, "PCCON_PRINTER: not a queue name: \"-o\""},
      {{"PCCON_PRINTER=lp-raw:-d"}, "PCCON_PRINTER: not a queue name: \"-d\""},
      // Values are quoted with every control byte shown: none reaches the terminal.
      {{"PCCON_SEED=1\x1b]0;X\a\x1b]52;c;cHduZWQ=\a"},
       "PCCON_SEED must be a decimal unsigned integer, not \"1\\e]0;X\\x07\\e]52;c;cHduZWQ=\\x07\""},
      {{"PCCON_DISPLAY=\x1b[2J"}, "PCCON_DISPLAY must be auto, headless, terminal or window, not \"\\e[2J\""},
      {{"PCCON_SOUND=\x9b" "1m"}, "PCCON_SOUND must be on or off, not \"\\x9B1m\""},
      {{"PCCON_PRINTER=\x1b" "c"}, "PCCON_PRINTER must be file:PATH, device:PATH, lp, lp:QUEUE, lp-raw or lp-raw:QUEUE, not \"\\ec\""},
      {{"PCCON_PRINTER_TIMEOUT=1\r\n"},
       "PCCON_PRINTER_TIMEOUT must be a number of seconds from 0.1 to 3600, not \"1\\r\\n\""},
      {{"PCCON_PRINTER=lp:-\x1b]2;T\a"}, "PCCON_PRINTER: not a queue name: \"-\\e]2;T\\x07\""},
      {{"PCCON_DUMP="}, "PCCON_DUMP is empty: it must name a file"},
      {{"PCCON_PNG="}, "PCCON_PNG is empty: it must name a folder"},
      {{"PCCON_KEYS=a", "PCCON_KEYS_FILE=k"}, "PCCON_KEYS and PCCON_KEYS_FILE cannot both be set"},
  };
  for (const auto& c : cases) {
    try {
      read(c.entries);
      // Reached only when read() returned, which means that the bad value was let through. An
      // exception of another type is not caught here and fails the test as well.
      ADD_FAILURE() << c.entries[0] << " was accepted";
    } catch (const SettingError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.entries[0];
    }
  }
}

// An empty value is refused by every setting (it would choose unseen what a variable
// left empty by mistake stands for), whatever kind of value the setting takes; only the
// key script may be empty. Unset, each takes its default (above).
TEST(Settings, EveryEmptyValueIsRefused) {
  // The table gives each name once. The loop makes the entry from it by adding "=", and puts it in
  // front of the message to get the full text expected.
  struct Case {
    const char* name;
    const char* message;  // after "NAME"
  };
  // The refusals come in two forms: settings with a choice or a number list what they accept and
  // quote the empty value, while those that name a file or folder say that they are empty. A new
  // setting needs its own row here, as the loop tries just these names.
  const Case cases[] = {
      {"PCCON_DISPLAY", " must be auto, headless, terminal or window, not \"\""},
      {"PCCON_SEED", " must be a decimal unsigned integer, not \"\""},
      {"PCCON_SOUND", " must be on or off, not \"\""},
      {"PCCON_TEXT", " must be auto, cp437 or utf8, not \"\""},
      {"PCCON_COLOURS", " must be auto, truecolor, 256, 16 or none, not \"\""},
      {"PCCON_BLOCKS", " must be auto, quadrants, sextants or octants, not \"\""},
      {"PCCON_GRAPHICS", " must be auto, kitty, sixel or cells, not \"\""},
      {"PCCON_ASPECT", " must be 4:3 or square, not \"\""},
      {"PCCON_FULLSCREEN", " must be on or off, not \"\""},
      {"PCCON_PRINTER_TIMEOUT", " must be a number of seconds from 0.1 to 3600, not \"\""},
      {"PCCON_PRINTER",
       " must be file:PATH, device:PATH, lp, lp:QUEUE, lp-raw or lp-raw:QUEUE, not \"\""},
      {"PCCON_DUMP", " is empty: it must name a file"},
      {"PCCON_PNG", " is empty: it must name a folder"},
      {"PCCON_TONES", " is empty: it must name a file"},
      {"PCCON_WAV", " is empty: it must name a file"},
      {"PCCON_KEYS_FILE", " is empty: it must name a file"},
  };
  for (const auto& c : cases) {
    try {
      read({std::string(c.name) + "="});
      ADD_FAILURE() << c.name << "= was accepted";
    } catch (const SettingError& e) {
      // The message must begin with the setting's name, so that a user with several settings can
      // tell which one is empty.
      EXPECT_EQ(std::string(e.what()), std::string(c.name) + c.message);
    }
  }
}

// A PCCON_ name that is no setting is a bad setting, named (quoted: a name may hold
// control bytes too) with the setting it comes nearest to.
TEST(Settings, AnUnknownNameIsRefusedWithTheNearestKnownOne) {
  // The first cases are slips of a letter, such as PCCON_COLORS, which lacks only the U.
  // PCCON_display shows that names are case-sensitive and that the right spelling is still found.
  // For the bare prefix, PCCON_PNG and PCCON_WAV are both three letters longer, and PCCON_PNG is
  // the expected answer. In the last case the name holds control bytes, which the message shows as
  // \e and \x07.
  const std::pair<std::string, std::string> cases[] = {
      {"PCCON_COLORS=none", "\"PCCON_COLORS\" is no setting; the nearest one is PCCON_COLOURS"},
      {"PCCON_COLOUR=16", "\"PCCON_COLOUR\" is no setting; the nearest one is PCCON_COLOURS"},
      {"PCCON_display=window", "\"PCCON_display\" is no setting; the nearest one is PCCON_DISPLAY"},
      {"PCCON_PRINTER_TIMOUT=5", "\"PCCON_PRINTER_TIMOUT\" is no setting; the nearest one is PCCON_PRINTER_TIMEOUT"},
      {"PCCON_KEYSFILE=k", "\"PCCON_KEYSFILE\" is no setting; the nearest one is PCCON_KEYS_FILE"},
      {"PCCON_FULL_SCREEN=on", "\"PCCON_FULL_SCREEN\" is no setting; the nearest one is PCCON_FULLSCREEN"},
      {"PCCON_GRAPHIC=cells", "\"PCCON_GRAPHIC\" is no setting; the nearest one is PCCON_GRAPHICS"},
      {"PCCON_=1", "\"PCCON_\" is no setting; the nearest one is PCCON_PNG"},
      {"PCCON_\x1b]0;T\a=1", "\"PCCON_\\e]0;T\\x07\" is no setting; the nearest one is PCCON_TEXT"},
  };
  for (const auto& [entry, message] : cases) {
    try {
      // A valid setting stands in front of the unknown one, so reading has to go on past the first
      // entry to find the bad name.
      read({"PCCON_SEED=1", entry});
      ADD_FAILURE() << entry << " was accepted";
    } catch (const SettingError& e) {
      EXPECT_EQ(std::string(e.what()), message) << entry;
    }
  }
}

// The limits that the message gives are the limits that hold, to the millisecond the
// waits count in.
TEST(Settings, PrinterTimeoutAcceptsItsWholeRange) {
  // The lower limit itself is accepted. 0.1 has no exact binary form, yet the result must be
  // exactly 100 milliseconds.
  EXPECT_EQ(read({"PCCON_PRINTER_TIMEOUT=0.1"}).printer_answer_time.count(), 100);
  // 2.0005 seconds are 2000.5 milliseconds. The half goes up to 2001; cutting it off would give
  // 2000.
  EXPECT_EQ(read({"PCCON_PRINTER_TIMEOUT=2.0005"}).printer_answer_time.count(), 2001);
  // Exponent notation is accepted: 1e3 is 1000 seconds, or 1000000 milliseconds.
  EXPECT_EQ(read({"PCCON_PRINTER_TIMEOUT=1e3"}).printer_answer_time.count(), 1000000);
  // Ties the default to a value a user can write: leaving the setting out is the same as asking
  // for 10 seconds.
  EXPECT_EQ(read({"PCCON_PRINTER_TIMEOUT=10"}).printer_answer_time, default_printer_answer_time);
}

}  // namespace
}  // namespace pccon
