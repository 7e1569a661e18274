// Faults of the terminal under the real programs, and the ways out the terminal display's
// own tests do not take with them: the terminal closing under a running program (with
// and without the hang-up signal), Ctrl+Z and fg, the quit key, and hostile files shown
// in a real terminal, which must leave its title, colours and modes alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "bounded_run.h"
#include "core/cp437.h"
#include "testkit/child_process.h"
#include "testkit/headless_run.h"
#include "testkit/vterm_harness.h"

namespace {

using namespace std::chrono_literals;
using pccon::cp437;
using pccon::testing::TerminalRun;
using pccon::testing::TerminalRunOptions;
namespace keys = pccon::testing::keys;

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

using pccon::testing::spaced;

const std::string menu_line = spaced("AUSWAHL: Cursor hoch/runter und RETURN");

TerminalRunOptions in_folder(const std::string& folder, std::vector<std::string> args = {}) {
  TerminalRunOptions o;
  o.env["PCCON_DISPLAY"] = "terminal";
  o.env["PCCON_SOUND"] = "off";
  o.args = std::move(args);
  o.directory = folder;
  return o;
}

// What a program under a pty of these tests sees, its home in `folder`.
pccon::testing::Environment pty_environment(const std::string& folder) {
  pccon::testing::Environment env = pccon::testing::inherited({"PATH", "ASAN_OPTIONS"});
  env["TERM"] = "xterm-256color";
  env["LANG"] = "C.UTF-8";
  env["PCCON_DISPLAY"] = "terminal";
  env["PCCON_SOUND"] = "off";
  env["HOME"] = folder;
  return env;
}

// The terminal is as it was before the program.
void expect_restored(const TerminalRun& run) {
  EXPECT_TRUE(pccon::testing::same_modes(run.modes_now(), run.modes_before()));
  EXPECT_FALSE(run.alternate_screen());
  EXPECT_TRUE(run.cursor_visible());
}

// ---------------------------------------------------------------- the terminal closes

// A program under a pseudo-terminal of our own, whose master side the test closes.
class ClosingTerminal {
 public:
  ClosingTerminal(const std::string& program, const std::vector<std::string>& args,
                  const std::string& folder, bool controlling)
      : error_path_(folder + "/stderr.txt"), child_(program, options(args, folder, controlling)) {}

  // Reads the program's output until `bytes` have come or the time is up. The probe's
  // questions stay unanswered; the display gives up on them by itself.
  std::size_t read_output(std::size_t bytes, std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0 || received_ >= bytes) return received_;
      pollfd p{child_.master(), POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(child_.master(), buffer, sizeof buffer);
      if (n <= 0) return received_;
      received_ += static_cast<std::size_t>(n);
    }
  }
  void send(std::string_view bytes) { child_.send(bytes); }
  void close_master() { child_.close_master(); }
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    const auto ended = child_.wait_until(std::chrono::steady_clock::now() + limit);
    if (!ended) return std::nullopt;
    return ended->status();
  }
  std::string error_output() const { return pccon::testing::read_whole_file(error_path_); }

 private:
  pccon::testing::PtyOptions options(const std::vector<std::string>& args, const std::string& folder,
                                     bool controlling) const {
    pccon::testing::PtyOptions o;
    o.args = args;
    o.directory = folder;
    // Without a controlling terminal, closing the master sends no hang-up: the program
    // learns of it only from its reads and writes failing (EIO).
    o.controlling = controlling;
    o.errors_file = error_path_;
    o.env = pty_environment(folder);
    return o;
  }

  std::string error_path_;
  pccon::testing::PtyChild child_;
  std::size_t received_ = 0;
};

struct ClosingCase {
  const char* name;
  const char* program;
  bool controlling;  // the hang-up signal arrives as well
};

void PrintTo(const ClosingCase& c, std::ostream* out) { *out << c.name; }

class TerminalCloses : public ::testing::TestWithParam<ClosingCase> {};

// The program ends within a few seconds, by itself or by the hang-up signal, and not by a
// crash; a program that kept writing to the dead terminal or waiting for its keys would
// still run.
TEST_P(TerminalCloses, UnderARunningProgramEndsIt) {
  const ClosingCase& c = GetParam();
  const std::string folder = pccon::testing::make_temporary_folder();
  std::vector<std::string> args;
  std::string text;
  // Long enough to be typed out for minutes.
  for (int k = 0; k < 200; ++k) text += "Eine Zeile Text, die Zeichen um Zeichen erscheint.\r\n";
  write_file(folder + "/lang.txt", text);
  if (std::string(c.program) == "buchstab") args = {"lang.txt"};
  ClosingTerminal terminal(c.program, args, folder, c.controlling);
  ASSERT_GT(terminal.read_output(200, 5s), 0u);
  if (std::string(c.program) == "zahlwerk") terminal.send("n");  // on to the menu and its frame
  terminal.read_output(1'000'000, 1500ms);
  terminal.close_master();
  const auto status = terminal.wait_exit(10s);
  ASSERT_TRUE(status.has_value()) << "still running 10 s after its terminal closed";
  for (int crash : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
    EXPECT_NE(*status, 128 + crash) << terminal.error_output();
  EXPECT_EQ(terminal.error_output().find("Sanitizer"), std::string::npos) << terminal.error_output();
}

INSTANTIATE_TEST_SUITE_P(
    HangUp, TerminalCloses,
    ::testing::Values(ClosingCase{"TrainerMenu", "zahlwerk", true},
                      ClosingCase{"ReaderTyping", "buchstab", true}));

// Without the hang-up signal the terminal display reads end of input again and again
// and never ends (it spins at a full core). Disabled until the display ends on it.
INSTANTIATE_TEST_SUITE_P(
    OutputFails, TerminalCloses,
    ::testing::Values(ClosingCase{"TrainerMenu", "zahlwerk", false},
                      ClosingCase{"ReaderTyping", "buchstab", false}));

// ---------------------------------------------------------------- ways out and back

// Ctrl+Z gives the terminal back while the program is stopped; fg takes it again and
// redraws the menu. The program runs under a shell with job control, as from a prompt
// (a program alone in its session could not be stopped: its process group is orphaned).
TEST(WaysOut, SuspendAndResumeRestoreAndRetakeTheTerminal) {
  const std::string folder = pccon::testing::make_temporary_folder();
  TerminalRunOptions o = in_folder(folder, {"-c", "set -m; \"$0\"; read line; fg",
                                            pccon::testing::program_path("zahlwerk")});
  TerminalRun run("/bin/sh", o);
  ASSERT_TRUE(run.wait_for_text("(J/N)", 10s)) << run.screen_text();
  run.send("n");
  ASSERT_TRUE(run.wait_for_text(menu_line, 10s)) << run.screen_text();
  const termios raw = run.modes_now();
  EXPECT_FALSE(pccon::testing::same_modes(raw, run.modes_before()));

  run.send(keys::ctrl_z);
  ASSERT_TRUE(run.wait_until([&] {
    return !run.alternate_screen() && pccon::testing::same_modes(run.modes_now(), run.modes_before());
  }, 5s)) << "the stopped program kept the terminal";
  EXPECT_TRUE(run.cursor_visible());

  run.send("\n");  // the shell reads its line and brings the program back
  ASSERT_TRUE(run.wait_until([&] {
    return run.alternate_screen() && run.screen_text().find(menu_line) != std::string::npos;
  }, 5s)) << run.screen_text();
  EXPECT_FALSE(pccon::testing::same_modes(run.modes_now(), run.modes_before()));

  run.send(keys::alt_x);
  ASSERT_TRUE(run.wait_for_text("* * * * * ZAHLFLINKER V1.1 * * * * *", 5s)) << run.screen_text();
  run.send("x");
  EXPECT_EQ(run.wait_exit(10s), 0);
  expect_restored(run);
}

// The quit key (Ctrl+Backslash) ends the program as the quit signal would, and the
// terminal is given back first.
TEST(WaysOut, QuitKeyRestoresTheTerminal) {
  const std::string folder = pccon::testing::make_temporary_folder();
  TerminalRunOptions o = in_folder(folder);
  o.env["ASAN_OPTIONS"] = "handle_abort=0:handle_segv=0";
  TerminalRun run("zahlwerk", o);
  ASSERT_TRUE(run.wait_for_text("(J/N)", 10s)) << run.screen_text();
  run.send("n");
  ASSERT_TRUE(run.wait_for_text(menu_line, 10s)) << run.screen_text();
  run.send("\x1c");
  EXPECT_EQ(run.wait_exit(10s), 128 + SIGQUIT);
  expect_restored(run);
}

// Ctrl+C while the spooler's lp has the envelope and does not end: the first one ends
// the program at once as the break key, and the lp (its process group) is ended too.
TEST(WaysOut, CtrlCWhileTheSpoolerHangs) {
  const std::string folder = pccon::testing::make_temporary_folder();
  write_file(folder + "/lp", "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid.tmp\"\n"
                             "mv \"$(dirname \"$0\")/pid.tmp\" \"$(dirname \"$0\")/pid\"\nexec sleep 1000\n");
  ASSERT_EQ(::chmod((folder + "/lp").c_str(), 0755), 0);
  TerminalRunOptions o = in_folder(folder, {"/g"});
  o.env["PCCON_PRINTER"] = "lp";
  o.env["PCCON_PRINTER_TIMEOUT"] = "600";
  o.env["PATH"] = folder + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  TerminalRun run("zodivevi", o);
  ASSERT_TRUE(run.wait_for_text("Taste (ESC) = Abbruch...", 10s)) << run.screen_text();
  run.send("x");
  ASSERT_TRUE(run.wait_until([&] { return ::access((folder + "/pid").c_str(), F_OK) == 0; }, 10s));
  run.send(keys::ctrl_c);
  EXPECT_EQ(run.wait_exit(5s), 130);
  expect_restored(run);
  const std::string pid = pccon::testing::read_whole_file(folder + "/pid");
  const std::string stat = pccon::testing::read_whole_file("/proc/" + pid.substr(0, pid.find('\n')) + "/stat");
  EXPECT_TRUE(stat.empty() || stat.find(") Z ") != std::string::npos) << "the lp still runs: " << stat;
}

// ---------------------------------------------------------------- hostile files

// What terminals act on: titles, colours, the alternate screen, a reset, the clipboard,
// a cursor report, 8-bit controls, mouse reports, the character set switch.
const std::string hostile_line =
    "A\x1b]0;TITEL\x07" "B\x1b]2;TITEL\x1b\\C\x1b[31;44mD\x1b[?1049lE\x1b" "cF\x1b]52;c;SGFsbG8=\x07"
    "G\x1b[6nH\x9b" "2JI\x9d" "0;T\x9cJ\x1b[?1000hK\x0eL\x1bP+q544e\x1b\\M";

// Nothing of the file's bytes acts on the terminal: the title stays, the cells keep the
// program's colours, and the terminal is given back as it was.
TEST(HostileFileInTerminal, ReaderShowsEscapeSequencesAsCharacters) {
  const std::string folder = pccon::testing::make_temporary_folder();
  write_file(folder + "/feind.txt", hostile_line + "\r\n");
  TerminalRun run("buchstab", in_folder(folder, {"feind.txt"}));
  ASSERT_TRUE(run.wait_for_text("Bitte Taste drücken...", 60s)) << run.screen_text();
  EXPECT_FALSE(run.title_set());
  EXPECT_TRUE(run.alternate_screen());
  EXPECT_EQ(run.kitty_flags(), 0);
  // The text stands in the reader's cyan on blue, Escape as its arrow.
  const std::string screen = run.screen_text();
  EXPECT_NE(screen.find("A←]0;TITEL"), std::string::npos) << screen;
  for (int column = 0; column < 40; ++column) {
    EXPECT_EQ(run.cell(20, column).bg, pccon::testing::rgb(0x0000AA)) << column;
  }
  const std::string& out = run.output();
  for (std::string_view never : {"\x1b]0;TITEL", "\x1b]52", "\x1b[6n", "\x1bP+q544e", "\x9b", "\x0e"})
    EXPECT_EQ(out.find(never), std::string::npos) << "the file's bytes reached the terminal";
  run.send("x");
  EXPECT_EQ(run.wait_exit(10s), 0);
  expect_restored(run);
  EXPECT_FALSE(run.title_set());
}

TEST(HostileFileInTerminal, ViewerShowsEscapeSequencesAsCharacters) {
  const std::string folder = pccon::testing::make_temporary_folder();
  write_file(folder + "/ZAHLWERK.ANL", hostile_line + "\r\n" + hostile_line + "\r\n");
  TerminalRun run("zahlwerk", in_folder(folder));
  ASSERT_TRUE(run.wait_for_text("(J/N)", 10s)) << run.screen_text();
  run.send("j");
  ASSERT_TRUE(run.wait_for_text("<<< Mit beliebiger  Taste weiter >>>", 10s)) << run.screen_text();
  EXPECT_FALSE(run.title_set());
  EXPECT_TRUE(run.alternate_screen());
  EXPECT_NE(run.screen_text().find("A←]0;TITEL"), std::string::npos) << run.screen_text();
  const std::string& out = run.output();
  for (std::string_view never : {"\x1b]0;TITEL", "\x1b]52", "\x1b[6n", "\x1bP+q544e", "\x9b", "\x0e"})
    EXPECT_EQ(out.find(never), std::string::npos) << "the file's bytes reached the terminal";
  run.send(" ");
  ASSERT_TRUE(run.wait_for_text(menu_line, 10s)) << run.screen_text();
  run.send(keys::alt_x);
  ASSERT_TRUE(run.wait_for_text("* * * * * ZAHLFLINKER V1.1 * * * * *", 5s)) << run.screen_text();
  run.send("x");
  EXPECT_EQ(run.wait_exit(10s), 0);
  expect_restored(run);
}

// ---------------------------------------------------------------- files that vanish

// The reader reads its file in blocks of 64 KiB. The file is emptied and removed while
// the reader types the text of its first block: the next read finds nothing, so the text
// ends there and the prompt follows, instead of the rest of the file.
TEST(VanishingFile, ReaderEndsTheTextWhereTheFileEnded) {
  const std::string folder = pccon::testing::make_temporary_folder();
  const std::string path = folder + "/schwindet.txt";
  // Blanks take no tick, so the first block goes by fast up to the text at its end; the
  // rest of the file would take hours.
  std::string content(65536 - 60, ' ');
  content += "Zeile am Ende des ersten Blocks, Zeichen um Zeichen getippt";
  content += std::string(200'000, 'x');
  write_file(path, content);
  TerminalRun run("buchstab", in_folder(folder, {"schwindet.txt"}));
  ASSERT_TRUE(run.wait_for_text("Zeile", 30s)) << run.screen_text();
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_TRUE(run.wait_for_text("Bitte Taste drücken...", 20s)) << run.screen_text();
  EXPECT_EQ(run.screen_text().find("xxx"), std::string::npos);
  run.send("x");
  EXPECT_EQ(run.wait_exit(10s), 0);
  expect_restored(run);
}

// The viewer waits at its first page while the rest of the file vanishes: the next page
// ends where the file was cut, and the trainer goes on to its menu.
TEST(VanishingFile, ViewerEndsWhereTheFileWasCut) {
  const std::string folder = pccon::testing::make_temporary_folder();
  const std::string path = folder + "/ZAHLWERK.ANL";
  std::string content;
  for (int k = 1; k <= 22; ++k) content += "Zeile " + std::to_string(k) + "\r\n";
  // Line 23 fills the rest of the first 64 KiB block with blanks; more lines follow.
  content += std::string(65536 - content.size() + 100, ' ') + "\r\n";
  for (int k = 24; k <= 100; ++k) content += "Zeile " + std::to_string(k) + "\r\n";
  write_file(path, content);
  TerminalRun run("zahlwerk", in_folder(folder));
  ASSERT_TRUE(run.wait_for_text("(J/N)", 10s)) << run.screen_text();
  run.send("j");
  ASSERT_TRUE(run.wait_for_text("<<< Mit beliebiger  Taste weiter >>>", 10s)) << run.screen_text();
  ASSERT_NE(run.screen_text().find("Zeile 22"), std::string::npos);
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  ASSERT_EQ(::unlink(path.c_str()), 0);
  run.send(" ");
  ASSERT_TRUE(run.wait_until([&] {
    const std::string screen = run.screen_text();
    return screen.find("Zeile") == std::string::npos &&
           screen.find("<<< Mit beliebiger  Taste weiter >>>") != std::string::npos;
  }, 10s)) << run.screen_text();
  run.send(" ");
  ASSERT_TRUE(run.wait_for_text(menu_line, 10s)) << run.screen_text();
  run.send(keys::alt_x);
  ASSERT_TRUE(run.wait_for_text("* * * * * ZAHLFLINKER V1.1 * * * * *", 5s)) << run.screen_text();
  run.send("x");
  EXPECT_EQ(run.wait_exit(10s), 0);
  expect_restored(run);
}

// ---------------------------------------------------------------- sizes and signals

// A program under a pty of `columns` x `rows` whose output this test reads.
pccon::testing::PtyOptions pty_options(const std::string& folder, int columns, int rows) {
  pccon::testing::PtyOptions o;
  o.directory = folder;
  o.columns = columns;
  o.rows = rows;
  o.env = pty_environment(folder);
  o.errors_file = folder + "/stderr.txt";
  o.keep_slave = true;
  return o;
}

// Reads what the program writes for `time`: the number of bytes.
std::size_t drain(int master, std::chrono::milliseconds time) {
  std::size_t received = 0;
  const auto until = std::chrono::steady_clock::now() + time;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return received;
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[65536];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return received;
    received += static_cast<std::size_t>(n);
  }
}

// A terminal that reports a huge size: the program handles a bounded area of it, in
// bounded memory and with a bounded amount of output (the whole area drawn as border
// would take gigabytes and write a hundred megabytes).
TEST(HugeTerminal, IsHandledInBoundedMemoryAndOutput) {
  const std::string folder = pccon::testing::make_temporary_folder();
  pccon::testing::PtyChild child("ratezahl", pty_options(folder, 10000, 10000));
  const std::size_t written = drain(child.master(), 3s);
  child.resize(9999, 10000);  // all of it drawn once more
  const std::size_t again = drain(child.master(), 2s);
  ::kill(child.pid(), SIGTERM);
  drain(child.master(), 200ms);
  const auto ended = child.wait_until(std::chrono::steady_clock::now() + 10s);
  ASSERT_TRUE(ended.has_value()) << "still running after SIGTERM";
  EXPECT_EQ(ended->status(), 128 + SIGTERM) << pccon::testing::read_whole_file(folder + "/stderr.txt");
  EXPECT_LT(ended->peak_kib, 200 * 1024) << "KiB";
  EXPECT_LT(written + again, 16u << 20) << "bytes written";
  EXPECT_GT(written, 0u);
}

// A terminal that reads nothing for longer than a moment (a stalled SSH link) is waited
// for, not taken for one that has hung up, also where its descriptor does not block: once
// it reads again the program goes on.
TEST(StalledTerminal, IsNoHangUp) {
  const std::string folder = pccon::testing::make_temporary_folder();
  pccon::testing::PtyChild child("zahlwerk", pty_options(folder, 300, 120));
  ASSERT_EQ(::fcntl(child.slave(), F_SETFL, ::fcntl(child.slave(), F_GETFL) | O_NONBLOCK), 0);
  // New sizes make it draw every cell again until the terminal holds all it takes.
  int queued = -1, before = -2;
  for (int k = 0; k < 40 && (queued != before || queued < 1000); ++k) {
    before = queued;
    child.resize(k % 2 ? 300 : 299, 120);
    std::this_thread::sleep_for(300ms);
    ::ioctl(child.master(), FIONREAD, &queued);
  }
  ASSERT_GE(queued, 1000);
  std::this_thread::sleep_for(6s);  // longer than any give-up time
  ASSERT_FALSE(child.reap(false).has_value()) << "the program ended while the terminal stalled";
  drain(child.master(), 1s);
  ASSERT_FALSE(child.reap(false).has_value()) << "the program ended when the terminal read again";
  ::kill(child.pid(), SIGTERM);
  drain(child.master(), 200ms);
  const auto ended = child.wait_until(std::chrono::steady_clock::now() + 5s);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->status(), 128 + SIGTERM);
}

// A terminal display that cannot be opened says why: here no descriptor is left for the
// session's own (a limit of five open files).
TEST(TerminalDisplay, ThatCannotBeOpenedSaysWhy) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers need descriptors of their own to check memory";
#endif
  const std::string folder = pccon::testing::make_temporary_folder();
  pccon::testing::PtyOptions o = pty_options(folder, 80, 25);
  o.args = {"--nofile=5", "--", pccon::testing::program_path("ratezahl")};
  o.errors = pccon::testing::PtyOptions::Errors::terminal;
  o.keep_slave = false;
  pccon::testing::PtyChild child("/usr/bin/prlimit", o);
  std::string shown;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{child.master(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) {
      if (child.reap(false)) break;
      continue;
    }
    char buffer[4096];
    const ssize_t n = ::read(child.master(), buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  const auto ended = child.wait_until(std::chrono::steady_clock::now() + 5s);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->status(), 1);
  EXPECT_NE(shown.find("the terminal display could not be opened: Too many open files"),
            std::string::npos)
      << shown;
}

// Stop and continue signals in quick succession, as a shell's job control and a
// supervisor may send them, and a stop (SIGSTOP: no handler runs) during which a shell
// puts the terminal back into its line mode: whatever their order, the running program
// has the terminal in its own modes afterwards, never in the line mode of the shell.
TEST(WaysOut, StopAndContinueInQuickSuccessionLeaveTheTerminalRaw) {
  const std::string folder = pccon::testing::make_temporary_folder();
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    pccon::testing::PtyChild child("zahlwerk", pty_options(folder, 80, 25));
    drain(child.master(), 400ms);  // started, the terminal taken
    termios modes{};
    ASSERT_EQ(::tcgetattr(child.slave(), &modes), 0);
    ASSERT_EQ(modes.c_lflag & ICANON, 0u) << "the terminal was not taken";
    for (int k = 0; k < 5; ++k) {
      ::kill(child.pid(), SIGTSTP);
      ::kill(child.pid(), SIGCONT);
    }
    ::kill(child.pid(), SIGSTOP);
    ASSERT_EQ(::tcsetattr(child.slave(), TCSANOW, &child.initial_modes()), 0);  // the shell's
    ::kill(child.pid(), SIGCONT);
    drain(child.master(), 300ms);
    ASSERT_FALSE(child.reap(false).has_value()) << "the program ended";
    ASSERT_EQ(::tcgetattr(child.slave(), &modes), 0);
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), 0u) << "the running program is left in line mode";
  }
}

}  // namespace
