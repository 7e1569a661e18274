// A file of the system opened for reading, as the core's text files use it: one
// implementation for POSIX systems (posix/) and one for Windows (winsys/, through the
// wide-character API).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pccon {

class NativeFile {
 public:
  // Opens `path` (UTF-8) for reading without waiting on it; only a plain file is opened.
  // Throws ConsoleError: file not found (also for a folder, a device, a FIFO), permission
  // denied, bad file name or path/file access error, its detail `shown_name` (quoted) and
  // the system's reason.
  NativeFile(const std::string& path, const std::string& shown_name);
  ~NativeFile();
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;

  // Reads up to `size` bytes: their count, 0 at the end, negative on a failure.
  std::ptrdiff_t read(char* buffer, std::size_t size);

 private:
  std::intptr_t handle_;
};

// Whether something of that name is there. A link counts whether or not it leads on,
// unless `follow_links`: then only one that leads to something.
bool native_path_exists(const std::string& path, bool follow_links = false);
// The names in `folder` (empty: the current one); none when it cannot be read.
std::optional<std::vector<std::string>> native_folder_names(const std::string& folder);

}  // namespace pccon
