// A CUPS server of a test's own: cupsd started with a configuration folder of its own,
// listening on a port of its own, with queues on a file backend the test provides, which
// keeps each job's bytes and title; stopped at the end. Programs reach it through
// environment(). Needs Debian's cups (cupsd, its drivers), cups-client (lp, lpadmin) and,
// for text queues, cups-filters' text-only driver; available() says whether they are there.
//
//   PrintServer server(folder);
//   server.add_queue("raw", "");                 // a raw queue
//   server.add_queue("text", "CP437");           // a text queue and its PrinterEncoding
//   ... print with server.environment() ...
//   const auto jobs = server.wait_for_jobs("raw", 2);
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "testkit/child_process.h"

namespace pccon::testing {

class PrintServer {
 public:
  static bool available();
  explicit PrintServer(const std::string& folder);
  ~PrintServer();
  PrintServer(const PrintServer&) = delete;
  PrintServer& operator=(const PrintServer&) = delete;

  // A queue on the file backend: raw where `encoding` is empty, else a queue of the generic
  // text-only printer with that PrinterEncoding. Throws when lpadmin fails.
  void add_queue(const std::string& name, const std::string& encoding);
  // What a program needs to print through this server (CUPS_SERVER).
  Environment environment() const;

  struct Job {
    std::string title;
    std::string bytes;  // as the backend got them, after the queue's filters
  };
  // The first `count` jobs that reached the queue's backend, in the order of their ids;
  // fewer when they have not all come within 30 seconds.
  std::vector<Job> wait_for_jobs(const std::string& queue, std::size_t count) const;

 private:
  std::string folder_;
  int port_ = 0;
  pid_t server_ = -1;
};

}  // namespace pccon::testing
