// Output names: the printf format of a name is checked before any work, then formatted bounded.
#include "imageio/outname.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "imageio/error.h"

namespace {

// Reads a run of digits; true when its value alone reaches kNameSize (no name can hold that
// many characters: the width pads to it, the precision gives at least that many digits).
bool TooManyFor(const char*& p) {
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (v < kNameSize) v = v * 10 + (*p - '0');
  return v >= kNameSize;
}

}  // namespace

void CheckNameFormat(const char* format) {
  int conversions = 0;
  bool tooLong = false;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    if (TooManyFor(p)) tooLong = true;
    if (*p == '.') {
      ++p;
      if (TooManyFor(p)) tooLong = true;
    }
    if (!*p || !std::strchr("diuoxX", *p) || ++conversions > 1)
      ErrorAbout(format, "bad output name format.");
  }
  // Refused at once, before the formatter would pad for seconds only to find it too long.
  if (tooLong) ErrorAbout(format, "too long output name.");
}

void FormatName(char* buffer, const char* format, int number) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::snprintf(buffer, kNameSize, format, number);
#pragma GCC diagnostic pop
  if (n < 0 || n >= kNameSize) ErrorAbout(format, "too long output name.");
}

void JoinName(char* buffer, const char* directory, const char* name) {
  int n = std::snprintf(buffer, kNameSize, "%s/%s", directory, name);
  if (n < 0 || n >= kNameSize)
    ErrorAbout(std::string(directory) + "/" + name, "too long file name.");
}
