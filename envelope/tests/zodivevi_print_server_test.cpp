// ZODIVEVI's envelopes through a real CUPS server, started by the test with a raw queue and
// a text queue on a file backend: the bytes that reach the printer and the jobs' titles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/headless_run.h"
#include "testkit/print_server.h"

namespace {

using pccon::testing::PrintServer;
using pccon::testing::RunOptions;
using pccon::testing::run_headless;

// The text's lines without their blanks at either end, blank lines and page breaks left out.
std::vector<std::string> printed_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  const auto keep = [&] {
    const auto first = line.find_first_not_of(" \f\r");
    if (first != std::string::npos)
      lines.push_back(line.substr(first, line.find_last_not_of(" \f\r") + 1 - first));
    line.clear();
  };
  for (char c : bytes) {
    if (c == '\n') keep();
    else line += c;
  }
  keep();
  return lines;
}

TEST(ZodiveviPrintServer, EnvelopesReachRawAndTextQueuesWithTheirTitles) {
  if (!PrintServer::available())
    GTEST_SKIP() << "cups, cups-client or cups-filters is not installed";
  const std::string folder = pccon::testing::make_temporary_folder();
  PrintServer server(folder);
  server.add_queue("raw", "");
  server.add_queue("text", "CP437");  // the form's own code page: its bytes come back

  struct Case {
    const char* printer;
    const char* queue;
    const char* size;
    bool raw;  // the bytes unchanged; else the same text, laid out by the text filter
  } cases[] = {{"lp-raw:raw", "raw", "/K", true}, {"lp:text", "text", "/G", false},
               {"lp:text", "text", "/K", false}};
  std::size_t text_jobs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " " + c.size);
    // One envelope to a file: the bytes a printer is to get.
    RunOptions reference;
    reference.args = {c.size};
    reference.keys = "xn";
    const auto expected = run_headless("zodivevi", reference);
    ASSERT_EQ(expected.status, 0) << expected.err;
    ASSERT_FALSE(expected.printed.empty());

    // Two envelopes through the spooler: two jobs.
    RunOptions o;
    o.args = {c.size};
    o.keys = "xjxn";
    o.printer_file = false;
    o.env = server.environment();
    o.env["PCCON_PRINTER"] = c.printer;
    const auto r = run_headless("zodivevi", o);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t before = c.raw ? 0 : text_jobs;
    if (!c.raw) text_jobs += 2;
    const auto jobs = server.wait_for_jobs(c.queue, before + 2);
    ASSERT_EQ(jobs.size(), before + 2) << "the jobs did not all arrive";
    for (std::size_t i = 0; i < 2; ++i) {
      const auto& job = jobs[before + i];
      EXPECT_EQ(job.title, "zodivevi job " + std::to_string(i + 1));
      if (c.raw) EXPECT_EQ(job.bytes, expected.printed);
      else EXPECT_EQ(printed_lines(job.bytes), printed_lines(expected.printed));
    }
  }
}

}  // namespace
