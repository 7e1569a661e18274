// Faults of the printer under the envelope printer ZODIVEVI: a device that stops taking
// bytes, and a spooler that fails a later job. The program ends with the printer's error
// after a bounded time, and what went out before the fault stays out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "bounded_run.h"
#include "cp437.h"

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

}  // namespace
