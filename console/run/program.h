// Running a program of the suite: settings, display, key script, snapshots, sound and
// printer are set up here; the program body only uses the Console.
#pragma once

#include <functional>

#include "core/console.h"

namespace pccon {

using ProgramBody = std::function<void(Console&)>;

// The exit status of a run that an unexpected exception ended (after the terminal was
// given back and the outputs finished), with a message instead of an abort.
inline constexpr int internal_fault_status = 125;

// Runs the body and returns the exit status: 0 at its end, the error code of an
// untrapped failure, 3 for an exhausted key script, 2 for a malformed script or
// setting or an output that could not be written, 1 when no display could be had, 130
// after the break key, internal_fault_status after an unexpected exception.
int run_program(int argc, char** argv, const char* name, const ProgramBody& body);

// The command tail: the arguments joined by one blank each, leading blanks removed, with
// the system's bytes unchanged.
std::string make_native_command_tail(int argc, char** argv);
// The same as code-page-437 text, as well as the code page can show it.
Text make_command_tail(int argc, char** argv);

}  // namespace pccon
