// The shared error routine: every failure of the suite ends as one line on standard error.
#pragma once

#include <string>

// The failure that Error raises. Each deliverable's main catches it, writes `line` and a
// newline to standard error and ends with exit status 1; library tests catch it to check
// the exact message without starting a process.
struct Failure {
  std::string line;  // the complete line, without its newline
};

// Ends the program with `message` as its line on standard error (exit status 1).
// Modules that prefix a subject ("path : message.") format the whole line and pass it here.
[[noreturn]] void Error(const std::string& message);
