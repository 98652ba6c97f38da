// Size line of frame stacks and text tables: width, height and frame count on the first line.
#include "camera/sizeline.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

bool ReadSizeLine(ByteSource& in, int* width, int* height, int* count) {
  char line[2048];
  if (!in.GetLine(line, sizeof line)) return false;
  long value[3] = {0, 0, 1};
  int found = 0;
  const char* p = line;
  while (found < 3) {
    char* end;
    errno = 0;
    long v = std::strtol(p, &end, 10);
    if (end == p) break;  // the first text that is no integer ends the scan
    // A number beyond int is no size at all; keep it as 0 so that it is refused below.
    value[found++] = errno == ERANGE || v > INT_MAX ? 0 : v;
    p = end;
  }
  if (found < 2 || value[0] <= 0 || value[1] <= 0 || value[2] <= 0) return false;
  *width = static_cast<int>(value[0]);
  *height = static_cast<int>(value[1]);
  *count = static_cast<int>(value[2]);
  return true;
}
