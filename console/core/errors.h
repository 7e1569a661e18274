// Numbered failures of console operations, as the PC's runtime numbered them.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace pccon {

enum ErrorCode : int {
  illegal_function_call = 5,
  device_timeout = 24,
  out_of_paper = 27,
  bad_file_number = 52,
  file_not_found = 53,
  file_already_open = 55,
  device_io_error = 57,
  input_past_end = 62,
  bad_file_name = 64,
  too_many_files = 67,
  permission_denied = 70,
  path_file_access_error = 75,
};

// A console operation failed. Programs either trap it and go on, or let it end the run.
class ConsoleError : public std::runtime_error {
 public:
  explicit ConsoleError(int code, std::string detail = {});
  int code() const { return code_; }
  const std::string& detail() const { return detail_; }

 private:
  int code_;
  std::string detail_;
};

// Short English description of an error code, for the report on standard error.
const char* describe_error(int code);

// Writing one of the run's outputs (the snapshot dump, the pictures, the tone log, the
// recording) failed: the run ends with status 2 and this message, which names the
// output, the path and the reason.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "SETTING: cannot write \"PATH\": reason" with the path quoted safely; the reason from
// `error_number` (an errno value) where it is not 0.
std::string output_failure(std::string_view setting, std::string_view path, int error_number);

// Thrown to leave the program: by the end operation (status 0), by an exhausted key
// script (3) or by the break key (130). Not a ConsoleError, so no trap catches it.
struct ProgramEnded {
  int status;
};

}  // namespace pccon
