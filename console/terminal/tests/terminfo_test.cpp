// The terminfo reader against ncurses' own library over every entry installed here, and
// on entries made for the test: where they are looked for, malformed ones, names that
// are no file's name.
#include "terminal/terminfo.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/headless_run.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#endif
#endif

// Last: its macros (columns, lines, ...) would rename words of the headers above.
#include <curses.h>
#include <term.h>

namespace pccon::terminal {
namespace {

// ncurses keeps the entry of a set-up it refuses (a printing terminal) where nothing can
// free it: under the leak checker, what it allocates is not counted.
#if defined(__SANITIZE_ADDRESS__)
#define PCCON_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PCCON_LEAK_CHECKER 1
#endif
#endif
struct NcursesAllocations {
#ifdef PCCON_LEAK_CHECKER
  NcursesAllocations() { __lsan_disable(); }
  ~NcursesAllocations() { __lsan_enable(); }
#endif
};

// What ncurses tells of the entry: the same capabilities as the reader takes.
TermInfo by_ncurses(const std::string& term) {
  TermInfo info;
  int error = 0;
  [[maybe_unused]] const NcursesAllocations uncounted;
  if (::setupterm(term.c_str(), -1, &error) != OK) {
    if (error == 1) {
      info.found = true;
      info.cursor_addressing = info.scroll_region = false;
    }
    return info;
  }
  const auto string_capability = [](const char* name) -> const char* {
    const char* value = ::tigetstr(name);
    return value == nullptr || value == reinterpret_cast<const char*>(-1) ? nullptr : value;
  };
  info.found = true;
  info.colours = ::tigetnum("colors");
  info.direct_colour = ::tigetflag("RGB") > 0 || info.colours >= (1 << 24);
  const char* cup = string_capability("cup");
  info.cursor_addressing = cup != nullptr;
  info.ansi_sequences =
      cup && ((cup[0] == '\x1b' && cup[1] == '[') || static_cast<unsigned char>(cup[0]) == 0x9b);
  info.scroll_region = string_capability("csr") != nullptr;
  info.background_erase = ::tigetflag("bce") > 0;
  const char* acsc = string_capability("acsc");
  if (string_capability("smacs") && acsc)
    for (const char* p = acsc; p[0] && p[1]; p += 2)
      if (p[0] == p[1]) info.line_drawing += p[0];
  ::del_curterm(::cur_term);
  return info;
}

std::string describe(const TermInfo& i) {
  std::ostringstream out;
  out << "found " << i.found << " colours " << i.colours << " direct " << i.direct_colour << " cup "
      << i.cursor_addressing << " ansi " << i.ansi_sequences << " csr " << i.scroll_region << " bce "
      << i.background_erase << " acs '" << i.line_drawing << "'";
  return out.str();
}

std::vector<std::string> installed_names() {
  std::vector<std::string> names;
  for (const char* root : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    DIR* top = ::opendir(root);
    if (!top) continue;
    while (const dirent* letter = ::readdir(top)) {
      if (letter->d_name[0] == '.') continue;
      const std::string folder = std::string(root) + "/" + letter->d_name;
      if (DIR* inner = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(inner))
          if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        ::closedir(inner);
      }
    }
    ::closedir(top);
  }
  return names;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets (or with nullopt removes) a variable for the scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* v = std::getenv(name)) saved_ = v;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedVariable() {
    if (saved_) ::setenv(name_, saved_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(Terminfo, EveryInstalledEntryAsNcursesReadsIt) {
  const ScopedVariable terminfo("TERMINFO", std::nullopt), dirs("TERMINFO_DIRS", std::nullopt),
      home("HOME", "/nonexistent");
  const std::vector<std::string> names = installed_names();
  ASSERT_GT(names.size(), 10u) << "the terminfo entries of ncurses-base (and ncurses-term)";
  int with_rgb = 0, wide = 0, generic = 0;
  for (const std::string& name : names) {
    const TermInfo ours = read_terminfo(name), theirs = by_ncurses(name);
    EXPECT_EQ(describe(ours), describe(theirs)) << name;
    with_rgb += ours.direct_colour;
    wide += ours.colours > 32767;
    generic += !ours.found || !ours.cursor_addressing;
  }
  // The kinds of entry the comparison has covered.
  EXPECT_GT(with_rgb, 0);
  EXPECT_GT(wide, 0);
  EXPECT_GT(generic, 0);
  for (const char* unknown : {"", "no-such-terminal", "x", ".", ".."})
    EXPECT_FALSE(read_terminfo(unknown).found) << unknown;
}

TEST(Terminfo, LooksInTheUsersFoldersFirstAndNeverOutsideTheFolders) {
  const std::string root = testing::make_temporary_folder();
  // A copy of xterm-256color named "mine", under its letter and under its letter in hex,
  // and "dumb" under the name of a file that is outside every folder.
  const std::string entry = file_bytes("/lib/terminfo/x/xterm-256color");
  ASSERT_FALSE(entry.empty());
  for (const std::string& folder : {root + "/a/m", root + "/b/6d", root + "/home/.terminfo/m"}) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/mine", std::ios::binary) << entry;
  }
  std::ofstream(root + "/outside", std::ios::binary) << entry;
  struct Case {
    const char* what;
    std::optional<std::string> terminfo, dirs, home;
    std::string term;
    bool found;
  };
  const Case cases[] = {
      {"TERMINFO", root + "/a", std::nullopt, std::nullopt, "mine", true},
      {"TERMINFO_DIRS, the letter in hex", std::nullopt, "/nowhere:" + root + "/b", std::nullopt, "mine", true},
      {"~/.terminfo", std::nullopt, std::nullopt, root + "/home", "mine", true},
      {"nowhere", std::nullopt, "/nowhere", root, "mine", false},
      {"a path is no name", root + "/a", std::nullopt, std::nullopt, "../outside", false},
      {"nor an absolute one", std::nullopt, std::nullopt, std::nullopt, root + "/outside", false},
      {"the system's after the user's", root + "/a", "", root + "/home", "xterm-256color", true},
  };
  for (const Case& c : cases) {
    const ScopedVariable terminfo("TERMINFO", c.terminfo), dirs("TERMINFO_DIRS", c.dirs),
        home("HOME", c.home);
    const TermInfo info = read_terminfo(c.term);
    EXPECT_EQ(info.found, c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(describe(info), describe(read_terminfo("xterm-256color"))) << c.what;
    }
  }
}

TEST(Terminfo, MalformedEntriesAreNone) {
  const std::string entry = file_bytes("/lib/terminfo/x/xterm-256color");
  ASSERT_GT(entry.size(), 100u);
  const TermInfo whole = parse_terminfo(entry);
  EXPECT_TRUE(whole.found);
  EXPECT_TRUE(whole.cursor_addressing);
  // Cut short anywhere: before its string table ends no entry; in the part of other names
  // the entry without those (no RGB: this one has none anyway). Never a read beyond it.
  for (std::size_t length = 0; length < entry.size(); ++length) {
    const TermInfo cut = parse_terminfo(std::string_view(entry).substr(0, length));
    if (cut.found) {
      EXPECT_EQ(describe(cut), describe(whole)) << length;
    }
  }
  // Every byte of the header changed: no crash, whatever it then reads as.
  for (std::size_t at = 0; at < 12; ++at)
    for (int value : {0x00, 0x7f, 0x80, 0xff}) {
      std::string changed = entry;
      changed[at] = static_cast<char>(value);
      (void)parse_terminfo(changed);
    }
  EXPECT_FALSE(parse_terminfo("not an entry at all").found);
}

}  // namespace
}  // namespace pccon::terminal
