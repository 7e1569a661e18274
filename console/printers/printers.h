// The printers the runner opens: a file, a printer device and the system's spooler.
// They are the only part of the console library that prints for real.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include "core/printer.h"
#include "core/settings.h"

namespace pccon {

// Opens a destination of the printer's bytes. A device, a FIFO and the spooler's lp may
// take no bytes (or not end) for `answer_time` before printing fails with error 24. A
// spooler's jobs are titled with `program_name` and their number in the run.
std::unique_ptr<PrinterPort> open_printer(
    const PrinterDestination& destination,
    std::chrono::milliseconds answer_time = default_printer_answer_time,
    std::string_view program_name = {});
// The same for a PCCON_PRINTER value. Throws SettingError for a malformed value.
std::unique_ptr<PrinterPort> open_printer(
    std::string_view setting, std::chrono::milliseconds answer_time = default_printer_answer_time,
    std::string_view program_name = {});

// The destination without a setting: the spooler's default queue, looked for when the
// first byte is printed; where there is none, printing fails with error 24 and says how
// to set a destination.
std::unique_ptr<PrinterPort> open_default_printer(
    std::chrono::milliseconds answer_time = default_printer_answer_time,
    std::string_view program_name = {});

}  // namespace pccon
