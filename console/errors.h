// Numbered failures of console operations, as the PC's runtime numbered them.
#pragma once

#include <stdexcept>
#include <string>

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

// Thrown to leave the program: by the end operation (status 0), by an exhausted key
// script (3) or by the break key (130). Not a ConsoleError, so no trap catches it.
struct ProgramEnded {
  int status;
};

}  // namespace pccon
