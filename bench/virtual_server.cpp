/*
 * Drives the X tools by running each as a child process with DISPLAY set to the virtual server,
 * and takes exit status 0 as success.
 */
#include "virtual_server.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "pty_process.h"
#include "testkit/child_process.h"

namespace pccon::bench {

bool VirtualServer::run(const std::string& tool, const std::vector<std::string>& args) const {
  return spawn_and_wait(tool, args, {{"DISPLAY", display()}}).status == 0;
}

bool VirtualServer::wait_for_window(const std::string& name) const {
  return run("/usr/bin/xdotool", {"search", "--sync", "--name", name});
}

bool VirtualServer::type_into(const std::string& name, const std::string& key) const {
  // This search does not wait for the window to appear, so call wait_for_window first.
  return run("/usr/bin/xdotool", {"search", "--name", name, "windowfocus", "--sync", "key", key});
}

std::string VirtualServer::screenshot() const {
  // The process id keeps benchmarks that run at once apart.
  const std::string file = "/tmp/pccon-bench-screen-" + std::to_string(::getpid()) + ".png";
  if (!run("/usr/bin/import", {"-window", "root", file})) return {};
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::remove(file.c_str());
  return bytes;
}

}  // namespace pccon::bench
