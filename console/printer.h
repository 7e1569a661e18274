// The first printer: where its bytes go, as PCCON_PRINTER says.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "settings.h"

namespace pccon {

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Sends code-page-437 bytes at once; a fault throws ConsoleError 27, 57 or 24.
  virtual void send(std::string_view bytes) = 0;
  // A run of output has ended: the program waits for a key, or ends.
  virtual void end_of_job() {}
};

// Opens a destination of the printer's bytes; a device may take no bytes for
// `answer_time` before printing fails with error 24.
std::unique_ptr<PrinterPort> open_printer(
    const PrinterDestination& destination,
    std::chrono::milliseconds answer_time = default_printer_answer_time);
// The same for a PCCON_PRINTER value. Throws SettingError for a malformed value.
std::unique_ptr<PrinterPort> open_printer(
    std::string_view setting, std::chrono::milliseconds answer_time = default_printer_answer_time);

// The destination without a setting: the spooler's default queue, looked for when the
// first byte is printed; where there is none, printing fails with error 24 and says how
// to set a destination.
std::unique_ptr<PrinterPort> open_default_printer();

}  // namespace pccon
