// Output names: the printf format of a name is checked before any work, then formatted bounded.
#include "imageio/outname.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "imageio/error.h"

// Makes a caller's printf format usable with exactly one int: the check walks each conversion and
// rejects the rest, then both formatting functions write through snprintf under one size limit.
void CheckNameFormat(const char* format) {
  int conversions = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    // The null test comes first because strchr also finds the terminator. "a%d_%d" fails at its
    // second d, when the count reaches 2.
    if (!*p || !std::strchr("diuoxX", *p) || ++conversions > 1)
      Error(std::string(format) + " : bad output name format.");
  }
}

void FormatName(char* buffer, const char* format, int number) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::snprintf(buffer, kNameSize, format, number);
#pragma GCC diagnostic pop
  // snprintf returns the untruncated length without the null, so 2047 fits and 2048 does not.
  if (n < 0 || n >= kNameSize) Error(std::string(format) + " : too long output name.");
}

void JoinName(char* buffer, const char* directory, const char* name) {
  int n = std::snprintf(buffer, kNameSize, "%s/%s", directory, name);
  if (n < 0 || n >= kNameSize)
    Error(std::string(directory) + "/" + name + " : too long file name.");
}
