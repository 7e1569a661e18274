// The core's files on Windows: names through the wide-character API (the file system
// matches them ignoring case itself).
#include "core/native_file.h"

#include <windows.h>

#include "core/errors.h"
#include "core/quoting.h"
#include "winsys/wide.h"

namespace pccon {

// Opens the file for reading or throws a ConsoleError. The messages carry `shown_name`, while
// `path` is what is opened.
NativeFile::NativeFile(const std::string& path, const std::string& shown_name) {
  const std::wstring name = to_wide(path);
  // Sharing reads and writes lets a file open that another program is still writing, as long as
  // that program shares reading.
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const auto why = [&](const char* reason) { return quote_value(shown_name) + ": " + reason; };
  if (h == INVALID_HANDLE_VALUE) {
    switch (GetLastError()) {
      case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_BAD_NETPATH:
      case ERROR_BAD_NET_NAME: case ERROR_INVALID_DRIVE:
        throw ConsoleError(file_not_found, why("No such file or directory"));
      case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION: {
        // A folder cannot be opened as a file: it is no text file.
        const DWORD attributes = GetFileAttributesW(name.c_str());
        // Windows reports a folder as access denied, just like a file without permission, so the
        // attributes tell the two apart.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
          throw ConsoleError(file_not_found, why("it is a folder"));
        throw ConsoleError(permission_denied, why("Permission denied"));
      }
      case ERROR_INVALID_NAME: case ERROR_FILENAME_EXCED_RANGE: case ERROR_BAD_PATHNAME:
        throw ConsoleError(bad_file_name, why("File name too long or not allowed"));
      default: throw ConsoleError(path_file_access_error, why("the file cannot be opened"));
    }
  }
  // The handle is closed by hand before the throw, because a constructor that throws never reaches
  // the destructor.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    // A device (CON, NUL, a port) or a pipe is no text file.
    CloseHandle(h);
    throw ConsoleError(file_not_found, why("no plain file"));
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
}

NativeFile::~NativeFile() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

// Returns the bytes read, 0 at the end of the file and -1 on failure.
std::ptrdiff_t NativeFile::read(char* buffer, std::size_t size) {
  DWORD got = 0;
  // ReadFile counts in 32 bits: uncapped, a size of 2^32 would become 0 and look like the end of
  // the file. Callers may thus get less than they asked for.
  const DWORD want = size > 1u << 30 ? 1u << 30 : static_cast<DWORD>(size);
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, want, &got, nullptr)) return -1;
  return static_cast<std::ptrdiff_t>(got);
}

bool native_path_exists(const std::string& path, bool) {
  // Files and folders both count; a lookup that fails for whatever reason counts as absent.
  return GetFileAttributesW(to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::vector<std::string>> native_folder_names(const std::string& folder) {
  // An empty folder name means the current one; "DATA" becomes "DATA\*".
  const std::wstring pattern = to_wide(folder.empty() ? std::string(".\\*") : folder + "\\*");
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(pattern.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<std::string> names;
  // FindFirstFileW has already delivered the first entry, hence the test at the end. Nothing is
  // filtered, so "." and ".." are listed where Windows reports them.
  do {
    names.push_back(from_wide(found.cFileName));
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return names;
}

}  // namespace pccon
