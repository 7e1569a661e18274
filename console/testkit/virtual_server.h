// An Xvfb server of a test's or a benchmark's own, on a display number it picks itself
// (-displayfd), at 1280 x 1024; stopped with the object.
#pragma once

#include <sys/types.h>

#include <string>

namespace pccon::testing {

class VirtualServer {
 public:
  VirtualServer();
  ~VirtualServer();
  VirtualServer(const VirtualServer&) = delete;
  VirtualServer& operator=(const VirtualServer&) = delete;

  // False when Xvfb is missing or did not start.
  bool ready() const { return !display_.empty(); }
  // ":N", for DISPLAY; empty when not ready.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace pccon::testing
