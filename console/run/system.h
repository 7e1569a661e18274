// What the runner and the core ask of the operating system beyond standard C++: one
// implementation for POSIX systems (posix/) and one for Windows (winsys/), chosen by the
// build.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pccon {

struct HeadlessOptions;

// Readies the process before anything is opened: standard input, output and error are
// open (a closed one gets the null device, so that no file takes its place), and a reader
// of the output that goes away gives an error instead of ending the program.
void prepare_process();
// The program's arguments after its name, in UTF-8 as the system gave them (Windows: from
// its wide-character command line, whatever the code page).
std::vector<std::string> program_arguments(int argc, char** argv);
// The environment as NAME=VALUE entries in UTF-8, null-terminated.
char** environment_entries();
// Whether standard input and output are both a terminal (Windows: a console).
bool standard_streams_are_terminal();
// Whether text written to standard output is read as UTF-8 (the locale's character set; a
// Windows console or a redirection is UTF-8).
bool standard_output_takes_utf8();
// Writes all of `text` to standard output; false (errno set) when it cannot.
bool write_standard_output(std::string_view text);
// Opens a key-script file before the program starts into `options`: a plain file is handed
// on open, anything else is read whole. A folder, a file that cannot be read or one longer
// than 64 MiB throws SettingError.
void open_key_script_file(const std::string& path, HeadlessOptions& options);
// The folder the running program's executable lies in; empty where it cannot be told.
std::string executable_folder();

}  // namespace pccon
