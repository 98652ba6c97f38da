// Readers of the numbers on the programs' command lines, each named for the conversion rule it keeps.
#include "imageio/args.h"

#include <climits>
#include <cstdlib>

int AtoiClamped(const char* text) {
  // strtol is atoi's conversion with a defined result on overflow (LONG_MIN or LONG_MAX).
  const long v = std::strtol(text, nullptr, 10);
  return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

double Atof(const char* text) { return std::strtod(text, nullptr); }
