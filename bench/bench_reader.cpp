// 9. The typewriter reader headless over 50 MiB of text lines (the virtual clock: its ticks
// cost no waiting), CPU time, against a bare C loop in the same run that keeps a text screen
// of 80 x 25 cells over the same file: each character into its cell in its colours, a line
// end or the last column moving rows 1..24 up by one. Two texts: lines of characters that
// take no tick, and German text whose letters each wait a tick. Each figure is taken in
// three rounds, the program and the loop one after the other in each (on a machine shared with
// other work single runs vary by half): the medians, and the range of the rounds' ratios.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pty_process.h"
#include "testkit/child_process.h"

using namespace std::chrono;

namespace {

double cpu_seconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Cell {
  unsigned char code, fg, bg;
};

// The reference, in a child of its own: CPU seconds, and the screen's last row of text
// (so that the loop's work cannot be left out).
double bare_loop(const std::string& path, unsigned& check) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    static Cell screen[25][80];
    for (auto& row : screen)
      for (Cell& c : row) c = {' ', 3, 1};
    int row = 23, column = 0;
    const auto new_line = [&] {
      if (row < 23) {
        ++row;
      } else {
        std::memmove(screen[0], screen[1], sizeof(Cell) * 80 * 23);
        for (Cell& c : screen[23]) c = {' ', 3, 1};
      }
      column = 0;
    };
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) ::_exit(1);
    static char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
      for (std::size_t i = 0; i < n; ++i) {
        const auto code = static_cast<unsigned char>(buffer[i]);
        if (code == '\r') continue;
        if (code == '\n') {
          new_line();
          continue;
        }
        const unsigned char fg = code > 175 && code < 224 ? 11 : 3;
        screen[row][column] = {code, fg, 1};
        if (++column == 80) new_line();
      }
    }
    std::fclose(in);
    unsigned sum = 0;
    for (const auto& r : screen)
      for (const Cell& c : r) sum = sum * 31 + c.code;
    (void)!::write(fds[1], &sum, sizeof sum);
    ::_exit(0);
  }
  ::close(fds[1]);
  (void)!::read(fds[0], &check, sizeof check);
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? cpu_seconds(usage) : -1;
}

double reader_run(const std::string& path, bool sound, int& status) {
  pccon::testing::SpawnOptions options;
  options.args = {path};
  options.env = pccon::testing::current_environment();
  for (const auto& [k, v] : pccon::bench::sound_settings(sound)) options.env[k] = v;
  options.env["PCCON_DISPLAY"] = "headless";
  options.env["PCCON_KEYS"] = "x";
  options.env["PCCON_PRINTER"] = "file:/dev/null";
  options.directory = "/tmp";
  const pid_t pid = pccon::testing::spawn_program("buchstab", options);
  rusage usage{};
  int raw = 0;
  ::wait4(pid, &raw, 0, &usage);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return cpu_seconds(usage);
}

}  // namespace

int main(int argc, char** argv) {
  const int megabytes = argc > 1 ? std::atoi(argv[1]) : 50;
  const std::string path = "/tmp/pccon-bench-reader-" + std::to_string(::getpid()) + ".txt";
  struct Text {
    const char* what;
    std::string block;  // 1 MiB of it
  };
  std::vector<Text> texts;
  {
    // Lines of characters that take no tick (codes from 127 up and blanks: shades, a few
    // letters of code page 437), each line ended: every line end moves the text up.
    std::string row = "\x84 \xb0\xb1\xb2 \xe1 \x94 \x81 ";
    row.resize(78, ' ');
    row += "\r\n";
    std::string block;
    while (block.size() < (1u << 20)) block += row;
    block.resize(1u << 20);
    texts.push_back({"lines of characters that take no tick", std::move(block)});
  }
  {
    // German text of varied length (a blank line now and then) with digits: every letter,
    // digit and punctuation mark waits a tick (virtual time).
    const char* words[] = {"Der", "Rechner", "schreibt", "jedes", "Zeichen", "einzeln,", "1991",
                           "und", "man", "liest", "mit.", "Anleitung", "Seite", "42", "zum", "Lesen"};
    std::string block;
    unsigned seed = 7;
    while (block.size() < (1u << 20)) {
      seed = seed * 1103515245 + 12345;
      const std::size_t length = (seed >> 16) % 79;
      std::string line;
      while (line.size() < length) {
        seed = seed * 1103515245 + 12345;
        line += words[(seed >> 16) % 16];
        line += ' ';
      }
      line.resize(std::min<std::size_t>(line.size(), 79));
      block += line + "\r\n";
    }
    block.resize(1u << 20);
    texts.push_back({"lines of German text (a tick a letter)", std::move(block)});
  }
  std::printf("the typewriter reader headless over %d MiB, CPU seconds, against a bare loop keeping "
              "a text screen over the same file\n", megabytes);
  for (const Text& text : texts) {
    {
      std::ofstream out(path, std::ios::binary);
      for (int k = 0; k < megabytes; ++k) out.write(text.block.data(), static_cast<std::streamsize>(text.block.size()));
    }
    std::printf(" %s:\n", text.what);
    for (const bool sound : {true, false}) {
      constexpr int rounds = 3;
      std::vector<double> ours, bare, ratios;
      bool ok = true;
      for (int round = 0; round < rounds; ++round) {
        unsigned check = 0;
        int status = -1;
        bare.push_back(bare_loop(path, check));
        ours.push_back(reader_run(path, sound, status));
        ok = ok && status == 0 && bare.back() > 0;
        ratios.push_back(ours.back() / std::max(bare.back(), 1e-9));
      }
      const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
      };
      const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
      const double mine = median(ours), loop = median(bare);
      std::printf("  %s: buchstab %.2f s (%.1f M characters a second), bare loop %.3f s: %.1f x, "
                  "rounds %.1f-%.1f x (goal within 4: %s)%s\n",
                  pccon::bench::sound_description(sound).c_str(), mine,
                  megabytes * 1.048576 / std::max(mine, 1e-9), loop, mine / std::max(loop, 1e-9),
                  *low, *high, mine <= 4 * loop ? "met" : "NOT met",
                  ok ? "" : "   [a run did NOT end with status 0: figures void]");
    }
  }
  std::remove(path.c_str());
  return 0;
}
