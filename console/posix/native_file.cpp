// The core's files on a POSIX system.
#include "core/native_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/errors.h"
#include "core/quoting.h"

namespace pccon {

// Either leaves an open descriptor in handle_ or throws; the destructor does not run after a
// throw, so a rejected file is closed here.
NativeFile::NativeFile(const std::string& path, const std::string& shown_name) {
  // Non-blocking, so that a FIFO without a writer cannot hold the open up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // Saved first, since building the message may change errno.
    const int err = errno;
    const std::string why = quote_value(shown_name) + ": " + std::strerror(err);
    switch (err) {
      case ENOENT: case ENOTDIR: case ELOOP: case ENXIO: throw ConsoleError(file_not_found, why);
      case EACCES: case EPERM: throw ConsoleError(permission_denied, why);
      case ENAMETOOLONG: throw ConsoleError(bad_file_name, why);
      default: throw ConsoleError(path_file_access_error, why);
    }
  }
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // A folder, a device or a FIFO is no text file.
    ::close(fd);
    // When fstat itself fails, info is still zeroed, so the message is "no plain file".
    throw ConsoleError(file_not_found, quote_value(shown_name) + ": " +
                                           (S_ISDIR(info.st_mode) ? "it is a folder" : "no plain file"));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle_ = fd;
}

NativeFile::~NativeFile() { ::close(static_cast<int>(handle_)); }

// May return fewer bytes than asked; 0 is the end of the file, -1 a failure with errno set.
std::ptrdiff_t NativeFile::read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
    // Stop signal handlers are installed without SA_RESTART, so a signal can interrupt a read
    // before any byte arrives.
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Without follow_links a dangling link counts as existing; any failure, even a denied folder,
// gives false.
bool native_path_exists(const std::string& path, bool follow_links) {
  struct stat info{};
  return (follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) == 0;
}

// The names come unsorted and include "." and ".."; nullopt means the folder could not be opened.
std::optional<std::vector<std::string>> native_folder_names(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return names;
}

}  // namespace pccon
