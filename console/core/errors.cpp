/*
 * Turns failure numbers and errno values into readable text, for the exception's message and for
 * reports.
 */
#include "core/errors.h"

#include <cstring>

#include "core/quoting.h"

namespace pccon {

// The base class is built before the members, so detail is still whole here and is moved only
// afterwards; code 53 without detail gives "console error 53".
ConsoleError::ConsoleError(int code, std::string detail)
    : std::runtime_error("console error " + std::to_string(code) +
                         (detail.empty() ? std::string() : ": " + detail)),
      code_(code),
      detail_(std::move(detail)) {}

const char* describe_error(int code) {
  switch (code) {
    case illegal_function_call: return "Illegal function call";
    case device_timeout: return "Device timeout";
    case out_of_paper: return "Out of paper";
    case bad_file_number: return "Bad file number";
    case file_not_found: return "File not found";
    case file_already_open: return "File already open";
    case device_io_error: return "Device I/O error";
    case input_past_end: return "Input past end";
    case bad_file_name: return "Bad file name";
    case too_many_files: return "Too many files";
    case permission_denied: return "Permission denied";
    case path_file_access_error: return "Path/File access error";
    // Codes outside the list, such as 6, end here, so the result is never null.
    default: return "Unprintable error";
  }
}

std::string output_failure(std::string_view setting, std::string_view path, int error_number) {
  std::string message = std::string(setting) + ": cannot write " + quote_value(path);
  // strerror may reuse its buffer on a later call, so its text is copied into the message at once.
  if (error_number != 0) message += std::string(": ") + std::strerror(error_number);
  return message;
}

}  // namespace pccon
