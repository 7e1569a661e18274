#include "virtual_server.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "pty_process.h"
#include "testkit/child_process.h"

namespace pccon::bench {

VirtualServer::VirtualServer() {
  if (::access("/usr/bin/Xvfb", X_OK) != 0) return;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return;
  ::fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);  // the server gets the write end only
  testing::SpawnOptions o;
  // Xvfb picks a free display number and writes it to the descriptor once it takes clients.
  o.args = {"-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", "1280x1024x24",
            "-nolisten", "tcp"};
  o.env = testing::current_environment();
  try {
    pid_ = testing::spawn_program("/usr/bin/Xvfb", o);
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
    testing::wait_child(pid_);
  }
}

bool VirtualServer::run(const std::string& tool, const std::vector<std::string>& args) const {
  return spawn_and_wait(tool, args, {{"DISPLAY", display_}}).status == 0;
}

bool VirtualServer::wait_for_window(const std::string& name) const {
  return run("/usr/bin/xdotool", {"search", "--sync", "--name", name});
}

bool VirtualServer::type_into(const std::string& name, const std::string& key) const {
  return run("/usr/bin/xdotool", {"search", "--name", name, "windowfocus", "--sync", "key", key});
}

std::string VirtualServer::screenshot() const {
  const std::string file = "/tmp/pccon-bench-screen-" + std::to_string(::getpid()) + ".png";
  if (!run("/usr/bin/import", {"-window", "root", file})) return {};
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::remove(file.c_str());
  return bytes;
}

}  // namespace pccon::bench
