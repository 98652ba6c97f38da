// Decimal number prefixes: an optional sign, digits with an optional point, an optional exponent.
//
// Used by every program that reads TIFF images: all but camphase_*, camtrans_*, frameunpack,
// gridtiff and the four seq* listers (through the slice image list and the TIFF reader's value
// form).
#pragma once

#include <cstdlib>
#include <string>

// Reads the longest decimal floating-point prefix of s (no "inf", "nan" or hexadecimal forms,
// which the general library conversions would also take). Returns false when s does not begin
// with such a number; otherwise stores the value (as strtod rounds it) and the end.
inline bool ReadDecimalPrefix(const char* s, double* value, const char** end = nullptr) {
  const char* p = s;
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  while (*p >= '0' && *p <= '9') ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p, ++digits;
  }
  if (digits == 0) return false;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (*q >= '0' && *q <= '9') {
      while (*q >= '0' && *q <= '9') ++q;
      p = q;
    }
  }
  *value = std::strtod(std::string(s, p).c_str(), nullptr);
  if (end) *end = p;
  return true;
}
