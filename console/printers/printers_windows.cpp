// The printers on Windows: a file, a port (LPT1, COM1, ...) and the Windows spooler, which
// takes each run of output as a raw job of the code-page-437 bytes, named as on other
// systems by the program and the job's number in the run.
#include <windows.h>
#include <winspool.h>

#include <chrono>
#include <optional>
#include <string>

#include "core/cp437.h"
#include "core/errors.h"
#include "printers/printers.h"
#include "core/quoting.h"
#include "core/settings.h"
#include "winsys/wide.h"

namespace pccon {

namespace {

std::string system_message(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = n ? from_wide(std::wstring_view(text, n)) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' '))
    message.pop_back();
  return message;
}

int error_for_write_failure(DWORD code) {
  return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL || code == ERROR_OUT_OF_PAPER
             ? out_of_paper
             : device_io_error;
}

// Writes all of `bytes`; the Windows error of a failed write, 0 when all went out. A
// destination that takes nothing is a time-out (error 24).
DWORD write_all(HANDLE h, std::string_view bytes, const std::string& what) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (!WriteFile(h, bytes.data(), want, &written, nullptr)) return GetLastError();
    if (written == 0) throw ConsoleError(device_timeout, what + ": it takes no bytes");
    bytes.remove_prefix(written);
  }
  return 0;
}

// Appends to a file: the bytes unchanged.
class FilePrinter final : public PrinterPort {
 public:
  explicit FilePrinter(std::string path) : path_(std::move(path)) {}
  ~FilePrinter() override {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  void send(std::string_view bytes) override {
    const std::string what = "printer file " + quote_value(path_);
    if (h_ == INVALID_HANDLE_VALUE) {
      h_ = CreateFileW(to_wide(path_).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h_ == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        throw ConsoleError(error_for_write_failure(code), what + ": " + system_message(code));
      }
    }
    if (const DWORD code = write_all(h_, bytes, what); code != 0)
      throw ConsoleError(error_for_write_failure(code), what + ": " + system_message(code));
  }

 private:
  std::string path_;
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

// A port: LPT1 (or a printer shared there), COM1 ... and any other device name. A port
// that cannot be opened or takes no bytes within the answer time is a time-out.
class DevicePrinter final : public PrinterPort {
 public:
  DevicePrinter(std::string path, std::chrono::milliseconds answer_time)
      : path_(std::move(path)), answer_time_(answer_time) {}
  ~DevicePrinter() override {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  void send(std::string_view bytes) override {
    const std::string what = "printer device " + quote_value(path_);
    if (h_ == INVALID_HANDLE_VALUE) {
      // A bare port name is the device of that name, not a file in the current folder.
      std::string name = path_;
      if (name.find_first_of("\\/:") == std::string::npos) name = "\\\\.\\" + name;
      h_ = CreateFileW(to_wide(name).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h_ == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        throw ConsoleError(code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
                                   code == ERROR_NOT_READY
                               ? device_timeout
                               : device_io_error,
                           what + ": " + system_message(code));
      }
      // A serial port waits no longer than the answer time for its bytes to go out.
      COMMTIMEOUTS timeouts{};
      timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(answer_time_.count());
      SetCommTimeouts(h_, &timeouts);
    }
    if (const DWORD code = write_all(h_, bytes, what); code != 0)
      throw ConsoleError(code == ERROR_SEM_TIMEOUT || code == ERROR_TIMEOUT ||
                                 code == WAIT_TIMEOUT
                             ? device_timeout
                             : error_for_write_failure(code),
                         what + ": " + system_message(code));
  }

 private:
  std::string path_;
  std::chrono::milliseconds answer_time_;
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

constexpr const char* how_to_set =
    "no printer: set PCCON_PRINTER to file:PATH, device:PATH, win or win:NAME";

// The printer that is Windows' default, or none.
std::optional<std::wstring> default_printer_name() {
  DWORD size = 0;
  GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return std::nullopt;
  std::wstring name(size, L'\0');
  if (!GetDefaultPrinterW(name.data(), &size)) return std::nullopt;
  name.resize(size > 0 ? size - 1 : 0);
  return name;
}

// The Windows spooler: one raw job a run of output, of the bytes as the program printed
// them. Without a name it is the default printer, looked for at the first job.
class SpoolerPrinter final : public PrinterPort {
 public:
  SpoolerPrinter(std::optional<std::string> queue, std::string title)
      : queue_(std::move(queue)), title_(std::move(title)) {}
  ~SpoolerPrinter() override {
    try {
      end_of_job();
    } catch (...) {
    }
  }
  void send(std::string_view bytes) override {
    if (!queue_ && !default_name_) {
      default_name_ = default_printer_name();
      if (!default_name_) throw ConsoleError(device_timeout, how_to_set);
    }
    job_.append(bytes);
  }
  void end_of_job() override {
    if (job_.empty()) return;
    const std::string job = std::move(job_);
    job_.clear();
    ++jobs_;
    const std::wstring printer = queue_ ? to_wide(*queue_) : *default_name_;
    const std::string what = "the printer " + quote_value(from_wide(printer));
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), &h, nullptr)) {
      const DWORD code = GetLastError();
      throw ConsoleError(code == ERROR_INVALID_PRINTER_NAME ? device_timeout : device_io_error,
                         what + ": " + system_message(code));
    }
    std::wstring name = to_wide((title_.empty() ? std::string("job") : title_ + " job") + " " +
                                std::to_string(jobs_));
    wchar_t raw[] = L"RAW";
    DOC_INFO_1W info{};
    info.pDocName = name.data();
    info.pDatatype = raw;
    const auto fail = [&](const char* step) {
      const DWORD code = GetLastError();
      ClosePrinter(h);
      throw ConsoleError(device_io_error, what + ": " + step + ": " + system_message(code));
    };
    if (StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&info)) == 0) fail("the job was refused");
    StartPagePrinter(h);
    std::string_view rest = job;
    while (!rest.empty()) {
      DWORD written = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 20));
      if (!WritePrinter(h, const_cast<char*>(rest.data()), want, &written) || written == 0) {
        AbortPrinter(h);
        fail("the job was not taken whole");
      }
      rest.remove_prefix(written);
    }
    EndPagePrinter(h);
    if (!EndDocPrinter(h)) fail("the job did not end");
    ClosePrinter(h);
  }

 private:
  std::optional<std::string> queue_;
  std::optional<std::wstring> default_name_;
  std::string title_;
  std::string job_;
  int jobs_ = 0;
};

}  // namespace

std::unique_ptr<PrinterPort> open_printer(const PrinterDestination& destination,
                                          std::chrono::milliseconds answer_time,
                                          std::string_view program_name) {
  switch (destination.kind) {
    case PrinterDestination::Kind::file: return std::make_unique<FilePrinter>(destination.path);
    case PrinterDestination::Kind::device:
      return std::make_unique<DevicePrinter>(destination.path, answer_time);
    case PrinterDestination::Kind::spooler:
      return std::make_unique<SpoolerPrinter>(destination.queue, std::string(program_name));
  }
  return nullptr;
}

std::unique_ptr<PrinterPort> open_printer(std::string_view setting,
                                          std::chrono::milliseconds answer_time,
                                          std::string_view program_name) {
  return open_printer(parse_printer_destination(setting), answer_time, program_name);
}

std::unique_ptr<PrinterPort> open_default_printer(std::chrono::milliseconds,
                                                  std::string_view program_name) {
  return std::make_unique<SpoolerPrinter>(std::nullopt, std::string(program_name));
}

}  // namespace pccon
