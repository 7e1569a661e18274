// The runner's system services on Windows.
#include "run/system.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "headless/headless_display.h"
#include "core/quoting.h"
#include "core/settings.h"
#include "winsys/wide.h"

namespace pccon {

namespace {

constexpr std::size_t longest_key_script = 64u << 20;

bool is_console(DWORD which) {
  DWORD mode = 0;
  HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

}  // namespace

void prepare_process() {
  // Files are bytes: no line end becomes CR LF on the way, in the snapshots, the tone log
  // and the printed files as on any other system.
  _fmode = _O_BINARY;
  for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
  // A program started without standard streams (from Explorer) gets the null device for
  // them, so that no file opened later takes their place.
  const struct {
    FILE* stream;
    const char* mode;
  } streams[] = {{stdin, "rb"}, {stdout, "wb"}, {stderr, "wb"}};
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1) continue;
    if (!std::freopen("NUL", streams[fd].mode, streams[fd].stream)) continue;
  }
  // Message boxes of the system for faults it finds itself are of no use to a user here.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::vector<std::string> program_arguments(int, char**) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (!wide) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(from_wide(wide[i]));
  LocalFree(wide);
  return arguments;
}

char** environment_entries() {
  static std::vector<std::string> entries;
  static std::vector<char*> pointers;
  entries.clear();
  pointers.clear();
  if (LPWCH block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1) {
      if (*entry == L'=') continue;  // the shell's per-drive folders (=C:=C:\...)
      entries.push_back(from_wide(entry));
    }
    FreeEnvironmentStringsW(block);
  }
  for (std::string& entry : entries) pointers.push_back(entry.data());
  pointers.push_back(nullptr);
  return pointers.data();
}

bool standard_streams_are_terminal() {
  if (!is_console(STD_INPUT_HANDLE) || !is_console(STD_OUTPUT_HANDLE)) return false;
  // A console window that Windows opened for this program alone (started from Explorer or
  // a shortcut) is no terminal the user chose: the window display takes its place.
  DWORD processes[2];
  const HWND console = GetConsoleWindow();
  return !(console && IsWindowVisible(console) && GetConsoleProcessList(processes, 2) == 1);
}

bool standard_output_takes_utf8() { return true; }

bool write_standard_output(std::string_view text) {
  std::fflush(stdout);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)) {
    // A console shows the characters whatever its code page.
    std::wstring wide = to_wide(text);
    std::wstring crlf;
    for (wchar_t c : wide) {
      if (c == L'\n') crlf += L'\r';
      crlf += c;
    }
    DWORD written = 0;
    if (!WriteConsoleW(out, crlf.data(), static_cast<DWORD>(crlf.size()), &written, nullptr)) {
      errno = EIO;
      return false;
    }
    return true;
  }
  while (!text.empty()) {
    const int n = _write(1, text.data(), static_cast<unsigned>(text.size()));
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void open_key_script_file(const std::string& path, HeadlessOptions& options) {
  const auto refuse = [&](const std::string& why) {
    throw SettingError("PCCON_KEYS_FILE: cannot read " + quote_value(path) + ": " + why);
  };
  const std::wstring name = to_wide(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    refuse("it is a folder");
  const int fd = _wopen(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) refuse(std::strerror(errno));
  struct _stat64 st{};
  if (_fstat64(fd, &st) != 0) {
    _close(fd);
    refuse(std::strerror(errno));
  }
  if ((st.st_mode & _S_IFMT) == _S_IFREG) {
    if (static_cast<std::uint64_t>(st.st_size) > longest_key_script) {
      _close(fd);
      refuse("it is longer than 64 MiB");
    }
    options.script_fd = fd;
    options.script_name = path;
    return;
  }
  std::string script;
  char buffer[65536];
  for (;;) {
    const int n = _read(fd, buffer, sizeof buffer);
    if (n < 0) {
      _close(fd);
      refuse(std::strerror(errno));
    }
    if (n == 0) break;
    if (script.size() + static_cast<std::size_t>(n) > longest_key_script) {
      _close(fd);
      refuse("it is longer than 64 MiB");
    }
    script.append(buffer, static_cast<std::size_t>(n));
  }
  _close(fd);
  options.script = std::move(script);
}

std::string executable_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::string{} : from_wide(path.substr(0, slash));
}

}  // namespace pccon
