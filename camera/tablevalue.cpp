// Text table values read one at a time, taken and converted as fscanf's "%lf" does.
#include "camera/tablevalue.h"

#include <cstdlib>
#include <string>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsXDigit(int c) { return IsDigit(static_cast<char>(c)) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
int Lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

}  // namespace

bool ReadTableValue(ByteSource& in, double* value) {
  // The characters are taken as fscanf takes them: greedily, as long as they can continue a
  // number, with one character of look-ahead; the text taken is then converted by strtod,
  // which must use at least one character of it.
  int c;
  while (IsSpace(c = in.Peek())) in.Get();
  if (c == ByteSource::kEnd) return false;
  std::string text;
  auto take = [&] {
    text += static_cast<char>(in.Get());
    c = in.Peek();
  };
  // The rest of a word after its first letter; any other character ends the conversion.
  auto word = [&](const char* rest) {
    for (; *rest; ++rest) {
      if (Lower(c) != *rest) return false;
      take();
    }
    return true;
  };
  bool sign = false;
  if (c == '-' || c == '+') {
    take();
    sign = true;
    if (c == ByteSource::kEnd) return false;
  }
  if (Lower(c) == 'n') {
    take();
    if (!word("an")) return false;
  } else if (Lower(c) == 'i') {
    take();
    if (!word("nf")) return false;
    if (Lower(c) == 'i') {
      take();
      if (!word("nity")) return false;
    }
  } else {
    bool hex = false, digit = false, dot = false, exponent = false;
    char exponentChar = 'e';
    if (c == '0') {
      take();
      if (Lower(c) == 'x') {
        take();
        hex = true;
        exponentChar = 'p';
      } else {
        digit = true;
      }
    }
    for (;;) {
      if (c != ByteSource::kEnd && IsDigit(static_cast<char>(c))) {
        take();
        digit = true;
      } else if (!exponent && hex && IsXDigit(c)) {
        take();
        digit = true;
      } else if (exponent && text.back() == exponentChar && (c == '-' || c == '+')) {
        take();
      } else if (digit && !exponent && Lower(c) == exponentChar) {
        in.Get();
        text += exponentChar;
        c = in.Peek();
        exponent = dot = true;
      } else if (!dot && c == '.') {
        take();
        dot = true;
      } else {
        break;
      }
    }
    // Only a sign, or only a sign and "0x", is no number.
    if (text.size() == (sign ? 1u : 0u) || (hex && text.size() == (sign ? 3u : 2u))) return false;
  }
  char* end;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return false;
  *value = v;
  return true;
}
