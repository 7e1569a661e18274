#include "testkit/virtual_server.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <stdexcept>

#include "testkit/child_process.h"

namespace pccon::testing {

namespace {
constexpr const char* xvfb = "/usr/bin/Xvfb";
}  // namespace

VirtualServer::VirtualServer() {
  if (::access(xvfb, X_OK) != 0) return;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return;
  ::fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);  // the server gets the write end only
  SpawnOptions o;
  // Xvfb picks a free display number and writes it to the descriptor once it takes clients.
  o.args = {"-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", "1280x1024x24",
            "-nolisten", "tcp"};
  o.env = current_environment();
  try {
    pid_ = spawn_program(xvfb, o);
  } catch (const std::runtime_error&) {
    pid_ = -1;
  }
  ::close(pipe_fds[1]);
  std::string number;
  char ch = 0;
  while (pid_ > 0 && ::read(pipe_fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
  ::close(pipe_fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

VirtualServer::~VirtualServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    wait_child(pid_);
  }
}

}  // namespace pccon::testing
