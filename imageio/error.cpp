// The shared error routine: raises the Failure that the program's main turns into exit status 1.
#include "imageio/error.h"

#include <cstdio>

// Throws instead of exiting, so destructors up the stack still free what the failed call had
// built.
void Error(const std::string& message) { throw Failure{message}; }

void ErrorAbout(const std::string& subject, const std::string& message) {
  Error(subject + " : " + message);
}

namespace {
// The innermost live capture of this thread; null sends warnings to standard error.
thread_local WarningCapture* activeCapture = nullptr;
}  // namespace

void Warning(const std::string& line) {
  if (activeCapture) {
    activeCapture->lines_.push_back(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

// Captures must end in reverse order on their own thread, since each restores the one it hid.
WarningCapture::WarningCapture() : previous_(activeCapture) { activeCapture = this; }

// Lines not taken by now are dropped, not written.
WarningCapture::~WarningCapture() { activeCapture = previous_; }

std::vector<std::string> WarningCapture::Take() {
  std::vector<std::string> lines;
  lines.swap(lines_);
  return lines;
}

// Bypasses any active capture, unlike Warning.
void WriteWarnings(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
}
