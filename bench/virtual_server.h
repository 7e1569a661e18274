// A virtual X server (Xvfb) of a benchmark's own, on a display number it picks itself, and
// the X tools the window benchmarks drive it with (xdotool, ImageMagick's import).
#pragma once

#include <string>
#include <vector>

#include "testkit/virtual_server.h"

namespace pccon::bench {

class VirtualServer {
 public:
  // False when Xvfb is missing or did not start.
  bool ready() const { return server_.ready(); }
  const std::string& display() const { return server_.display(); }
  // Runs an X tool against it; true when it succeeded.
  bool run(const std::string& tool, const std::vector<std::string>& args) const;
  // Waits until a window named `name` is mapped (xdotool search --sync).
  bool wait_for_window(const std::string& name) const;
  // Types `key` into the window named `name`.
  bool type_into(const std::string& name, const std::string& key) const;
  // The whole screen as a PNG file's bytes; empty when it could not be taken.
  std::string screenshot() const;

 private:
  testing::VirtualServer server_;
};

}  // namespace pccon::bench
