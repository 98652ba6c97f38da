// The shared error routine: every failure of the suite ends as one line on standard error.
//
// Used by every program.
#pragma once

#include <string>
#include <vector>

// The failure that Error raises. Each deliverable's main catches it, writes `line` and a
// newline to standard error and ends with exit status 1; library tests catch it to check
// the exact message without starting a process.
struct Failure {
  std::string line;  // the complete line, without its newline
};

// Ends the program with `message` as its line on standard error (exit status 1).
[[noreturn]] void Error(const std::string& message);

// Ends the program with the line "subject : message", the subject being the file, directory,
// word or log line at fault. `message` is given complete, with its final period.
[[noreturn]] void ErrorAbout(const std::string& subject, const std::string& message);

// Writes a warning line (given without its newline) to standard error, or into the
// WarningCapture that is active on the calling thread.
void Warning(const std::string& line);

// While alive, collects the warning lines of its thread instead of writing them, so that a
// worker reading ahead can hand its warnings over to be written in the order a sequential
// run would write them. Captures nest; each thread has its own.
class WarningCapture {
 public:
  WarningCapture();
  ~WarningCapture();
  WarningCapture(const WarningCapture&) = delete;
  WarningCapture& operator=(const WarningCapture&) = delete;

  // The lines collected so far, handed over and cleared.
  std::vector<std::string> Take();

 private:
  friend void Warning(const std::string& line);
  std::vector<std::string> lines_;
  WarningCapture* previous_;  // the capture this one hides while it is alive
};

// Writes captured warning lines to standard error, each with its newline.
void WriteWarnings(const std::vector<std::string>& lines);
