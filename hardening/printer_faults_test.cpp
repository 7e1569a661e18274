// Faults of the printer under the envelope printer ZODIVEVI: a device that stops taking
// bytes, and a spooler that fails a later job. The program ends with the printer's error
// after a bounded time, and what went out before the fault stays out.
#include <fcntl.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "bounded_run.h"
#include "core/cp437.h"

namespace {

using namespace std::chrono_literals;
using pccon::hardening::BoundedOptions;
using pccon::hardening::BoundedResult;
using pccon::hardening::run_bounded;

// Keys for `envelopes` envelopes in a row: a key prints one, J asks for the next.
std::string envelope_keys(int envelopes) {
  std::string keys = "x";
  for (int k = 1; k < envelopes; ++k) keys += "jx";
  return keys;
}

// The bytes of `envelopes` envelopes as the program prints them to a file that takes all.
std::string printed_envelopes(int envelopes) {
  BoundedOptions o;
  o.args = {"/G"};
  o.keys = envelope_keys(envelopes) + "n";
  const BoundedResult r = run_bounded("zodivevi", o);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.printed;
}

// A device that takes bytes until its buffer is full and then never again, like a
// printer that is switched off line: a FIFO whose reader (this test) never reads. The
// write gives up after the device's answer time with error 24; every line that went out
// before is whole in the device.
TEST(PrinterFault, DeviceThatStopsTakingBytesTimesOut) {
  const std::string folder = pccon::testing::make_temporary_folder();
  const std::string fifo = folder + "/lp0";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // The smallest buffer, so that a few envelopes fill it.
  const int capacity = ::fcntl(reader, F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0);
  const int envelopes = 2 + capacity / 600;  // each envelope is more than 600 bytes
  const std::string all = printed_envelopes(envelopes);
  ASSERT_GT(all.size(), static_cast<std::size_t>(capacity));

  BoundedOptions o;
  o.args = {"/G"};
  o.keys = envelope_keys(envelopes) + "n";
  o.env["PCCON_PRINTER"] = "device:" + fifo;
  o.env["PCCON_PRINTER_TIMEOUT"] = "1";  // the device's answer time, 10 s by default
  o.limit = 30s;
  const BoundedResult r = run_bounded("zodivevi", o);
  ASSERT_TRUE(r.status.has_value()) << "still running after " << r.took.count() << " ms";
  EXPECT_EQ(r.status, 24) << r.err;
  EXPECT_NE(r.err.find("Error 24"), std::string::npos) << r.err;

  std::string received;
  char buffer[8192];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
  ::close(reader);
  EXPECT_GT(received.size(), static_cast<std::size_t>(capacity) - 100);
  EXPECT_LE(received.size(), static_cast<std::size_t>(capacity));
  EXPECT_EQ(received, all.substr(0, received.size()));
}

// A spooler that takes the first job and fails the second: the program ends with the
// device error 57 at the second envelope, and the first job was handed over whole.
TEST(PrinterFault, SpoolerFailingALaterJobKeepsTheEarlierOne) {
  const std::string folder = pccon::testing::make_temporary_folder();
  const std::string lp = folder + "/lp";
  std::ofstream(lp) << "#!/bin/sh\n"
                       "dir=$(dirname \"$0\")\n"
                       "n=$(ls \"$dir\" | grep -c '^job.*\\.text$')\n"
                       "n=$((n + 1))\n"
                       "cat > \"$dir/job$n.text\"\n"
                       "[ \"$n\" -lt 2 ]\n";
  ASSERT_EQ(::chmod(lp.c_str(), 0755), 0);
  const std::string first = pccon::text_as_utf8(printed_envelopes(1));

  BoundedOptions o;
  o.args = {"/G"};
  o.keys = envelope_keys(3) + "n";
  o.env["PCCON_PRINTER"] = "lp";
  o.env["PATH"] = folder + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  o.limit = 30s;
  const BoundedResult r = run_bounded("zodivevi", o);
  ASSERT_TRUE(r.status.has_value());
  EXPECT_EQ(r.status, 57) << r.err;
  EXPECT_EQ(pccon::testing::read_whole_file(folder + "/job1.text"), first);
  EXPECT_EQ(::access((folder + "/job3.text").c_str(), F_OK), -1) << "a job after the failure";
}

// Stand-in spoolers that misbehave, each as an `lp` first on PATH, with an answer time of
// one second: the program never hangs and never loses an envelope silently.
struct SpoolerFault {
  const char* name;
  const char* script;  // the body of the stand-in lp
  int status;          // the program's exit status
  const char* report;  // in standard error
  std::chrono::milliseconds at_most;
};

TEST(PrinterFault, MisbehavingSpoolers) {
  const SpoolerFault cases[] = {
      // Never ends: a time-out, and its process group (the sleep too) is ended.
      {"never_ends", "echo $$ > \"$dir/pid\"\nsleep 1000 &\necho $! > \"$dir/child\"\nwait\n", 24,
       "did not end in time", 8s},
      // Closes its input early and says all is well: the envelope is lost, error 57.
      {"takes_no_input", "exec 0<&-\nsleep 0.3\nexit 0\n", 57, "did not take the whole job", 8s},
      // Leaves a child that holds its output for a long time: not waited for.
      {"child_holds_output", "cat > \"$dir/job.text\"\n(sleep 30) &\nexit 0\n", 0, "", 8s},
      // Fails with a reason of its own, escape bytes in it: shown, quoted safely.
      {"fails_with_reason",
       "cat > /dev/null\nprintf 'lp: Drucker \\033]0;X\\007weg\\nzweite Zeile\\n' >&2\nexit 1\n", 57,
       "lp failed with status 1: \"lp: Drucker \\e]0;X\\x07weg\"", 8s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = pccon::testing::make_temporary_folder();
    const std::string lp = folder + "/lp";
    std::ofstream(lp) << "#!/bin/sh\ndir=$(dirname \"$0\")\n" << c.script;
    ASSERT_EQ(::chmod(lp.c_str(), 0755), 0);
    BoundedOptions o;
    o.args = {"/G"};
    o.keys = "xn";
    o.env["PCCON_PRINTER"] = "lp";
    o.env["PCCON_PRINTER_TIMEOUT"] = "1";
    o.env["PATH"] = folder + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    o.limit = 30s;
    const BoundedResult r = run_bounded("zodivevi", o);
    ASSERT_TRUE(r.status.has_value()) << "hangs";
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_LT(r.took, c.at_most);
    EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
    for (char ch : r.err) EXPECT_NE(ch, '\x1b');
    const std::string child = pccon::testing::read_whole_file(folder + "/child");
    if (!child.empty()) {
      const pid_t pid = std::stoi(child);
      // Gone, or a zombie where nothing reaps orphans (a container without init). The
      // signal ending it may still be on its way on a busy machine: a second at most.
      const std::string stat_path = "/proc/" + child.substr(0, child.find('\n')) + "/stat";
      const auto gone = [&] {
        const std::string stat = pccon::testing::read_whole_file(stat_path);
        return stat.empty() || stat.find(") Z ") != std::string::npos;
      };
      for (int i = 0; i < 100 && !gone(); ++i) std::this_thread::sleep_for(10ms);
      EXPECT_TRUE(gone()) << "the stand-in's child still runs: "
                          << pccon::testing::read_whole_file(stat_path);
      ::kill(pid, SIGKILL);
    }
  }
}

// PCCON_PRINTER=file: on a FIFO that no one reads is a time-out like a device's, after
// the answer time, not a hang at the opening.
TEST(PrinterFault, FileDestinationThatIsAFifoWithoutReader) {
  const std::string folder = pccon::testing::make_temporary_folder();
  const std::string fifo = folder + "/printer";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  BoundedOptions o;
  o.args = {"/G"};
  o.keys = "xn";
  o.env["PCCON_PRINTER_TIMEOUT"] = "1";
  for (const char* kind : {"file:", "device:"}) {
    SCOPED_TRACE(kind);
    o.env["PCCON_PRINTER"] = kind + fifo;
    o.limit = 20s;
    const BoundedResult r = run_bounded("zodivevi", o);
    ASSERT_TRUE(r.status.has_value()) << "hangs";
    EXPECT_EQ(r.status, 24) << r.err;
    EXPECT_GE(r.took, 900ms);
    EXPECT_LT(r.took, 8s);
  }
}

}  // namespace

namespace {

// Without PCCON_PRINTER the spooler's default queue is asked for, whatever the user's
// language: stand-ins for lpstat answer as CUPS' lpstat does in English and German (and
// say which language they were asked in), and a stand-in lp keeps the job.
TEST(DefaultPrinter, IsFoundInEveryLanguage) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    bool has_default;
    int status;
  };
  const Case cases[] = {
      {"English", {{"LANG", "C.UTF-8"}}, true, 0},
      {"German by LANG", {{"LANG", "de_DE.UTF-8"}}, true, 0},
      {"German by LC_ALL", {{"LC_ALL", "de_DE.UTF-8"}}, true, 0},
      {"German by LC_MESSAGES", {{"LC_MESSAGES", "de_DE.UTF-8"}}, true, 0},
      {"German by LANGUAGE", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de:en"}}, true, 0},
      {"no default, English", {{"LANG", "C.UTF-8"}}, false, 24},
      {"no default, German", {{"LANG", "de_DE.UTF-8"}}, false, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = pccon::testing::make_temporary_folder();
    std::ofstream(folder + "/lpstat")
        << "#!/bin/sh\n"
           "dir=$(dirname \"$0\")\n"
           "locale=${LC_ALL:-${LC_MESSAGES:-${LANG:-C}}}\n"
           "case \"$locale\" in C|C.*|POSIX) language=en ;; *) language=${LANGUAGE:-$locale} ;; esac\n"
           "if [ -e \"$dir/no-default\" ]; then\n"
           "  case \"$language\" in de*) echo 'keine systemvoreingestellten Ziele' ;;\n"
           "    *) echo 'no system default destination' ;; esac\n"
           "else\n"
           "  case \"$language\" in de*) echo 'systemvoreingestelltes Ziel: textq' ;;\n"
           "    *) echo 'system default destination: textq' ;; esac\n"
           "fi\n";
    std::ofstream(folder + "/lp") << "#!/bin/sh\ncat > \"$(dirname \"$0\")/job.text\"\n";
    ASSERT_EQ(::chmod((folder + "/lpstat").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((folder + "/lp").c_str(), 0755), 0);
    if (!c.has_default) std::ofstream(folder + "/no-default") << "";

    BoundedOptions o;
    o.args = {"/G"};
    o.keys = envelope_keys(1) + "n";
    o.env = c.env;
    o.env["PATH"] = folder + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    o.unset = {"PCCON_PRINTER"};
    if (!c.env.count("LANG")) o.unset.push_back("LANG");
    o.limit = 30s;
    const BoundedResult r = run_bounded("zodivevi", o);
    ASSERT_TRUE(r.status.has_value());
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string job = pccon::testing::read_whole_file(folder + "/job.text");
    if (c.status == 0) {
      EXPECT_FALSE(job.empty()) << "no job reached the spooler";
    } else {
      EXPECT_TRUE(job.empty());
      EXPECT_NE(r.err.find("no printer: set PCCON_PRINTER"), std::string::npos) << r.err;
    }
  }
}

// A printer that cannot be opened or started is reported with the system's reason.
TEST(PrinterFault, ReportsTheSystemsReason) {
  const std::string folder = pccon::testing::make_temporary_folder();
  const struct {
    std::string printer;
    int status;
    std::string report;
  } cases[] = {
      {"file:" + folder + "/missing/printer.txt", 57,
       "printer file \"" + folder + "/missing/printer.txt\": No such file or directory"},
      {"file:" + folder, 57, "printer file \"" + folder + "\": Is a directory"},
      {"device:" + folder + "/lp9", 24, "printer device \"" + folder + "/lp9\": No such file or directory"},
      {"lp", 57, "the spooler's lp could not be started: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printer);
    BoundedOptions o;
    o.args = {"/G"};
    o.keys = envelope_keys(1) + "n";
    o.env["PCCON_PRINTER"] = c.printer;
    o.env["PATH"] = folder;  // no lp on it
    const BoundedResult r = run_bounded("zodivevi", o);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
  }
}

// A file-size limit (ulimit -f) makes a write fail ("File too large") instead of ending
// the program by SIGXFSZ: a printer file gives the printer's error 57, an output of the
// run status 2, each with the reason.
TEST(FileSizeLimit, IsAFailedWriteWithItsDocumentedStatus) {
  struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    std::string keys;
    std::string setting;  // the file that grows, in the scratch folder
    int status;
    const char* report;
  };
  const Case cases[] = {
      {"printer file", "zodivevi", {"/G"}, envelope_keys(4) + "n", "PCCON_PRINTER", 57, "Error 57"},
      {"snapshot dump", "pccon_sample", {}, "x<snap>x<snap>x<snap>J", "PCCON_DUMP", 2, "PCCON_DUMP"},
      {"recording", "pccon_sample", {"tones"}, "<wait 200>", "PCCON_WAV", 2, "PCCON_WAV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = pccon::testing::make_temporary_folder();
    BoundedOptions o;
    o.args = c.args;
    o.keys = c.keys;
    o.env[c.setting] = (c.setting == "PCCON_PRINTER" ? "file:" : "") + folder + "/grows";
    o.runner = {"/usr/bin/prlimit", "--fsize=2000", "--"};
    if (c.setting != "PCCON_DUMP") o.unset = {"PCCON_DUMP"};  // only one file grows
    const BoundedResult r = run_bounded(c.program, o);
    ASSERT_TRUE(r.status.has_value());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  }
}

}  // namespace
