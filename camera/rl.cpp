// Range list of frame indexes into selection flags; size line and frame buffer of stacks and tables.
#include "camera/rl.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imageio/error.h"

namespace {

[[noreturn]] void BadList() { Error("bad range list."); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits at p (at least one) and moves p past them. The value is checked against
// max after every digit, so it never grows beyond max + 9 and cannot overflow.
int Number(const char*& p, int max) {
  long long value = 0;
  for (; IsDigit(*p); ++p) {
    value = value * 10 + (*p - '0');
    if (value > max) BadList();
  }
  return static_cast<int>(value);
}

// Calls item(low, high) for each item of the list, in list order.
template <class Item>
void ParseRangeList(const char* list, int max, Item item) {
  const char* p = list;
  for (;;) {
    if (*p == ',') {  // empty items are skipped
      ++p;
      continue;
    }
    if (*p == '\0') return;
    int low = 0;  // "-M" and "-" start at 0
    if (IsDigit(*p))
      low = Number(p, max);
    else if (*p != '-')
      BadList();
    int high = low;
    if (*p == '-') {
      ++p;
      high = IsDigit(*p) ? Number(p, max) : max;  // "N-" and "-" run up to max
    }
    if (high < low || (*p != ',' && *p != '\0')) BadList();
    item(low, high);
  }
}

}  // namespace

void RangeList(const char* list, int max, unsigned char* flags) {
  std::memset(flags, 0, static_cast<std::size_t>(max) + 1);
  ParseRangeList(list, max, [&](int low, int high) {
    std::memset(flags + low, 1, static_cast<std::size_t>(high - low) + 1);
  });
}

std::vector<std::pair<int, int>> RangeRuns(const char* list, int max) {
  std::vector<std::pair<int, int>> items;
  ParseRangeList(list, max, [&](int low, int high) { items.emplace_back(low, high); });
  std::sort(items.begin(), items.end());
  std::vector<std::pair<int, int>> runs;
  for (const auto& [low, high] : items) {
    // Runs that overlap or touch become one (in 64 bits: high may be INT_MAX).
    if (!runs.empty() && static_cast<long long>(runs.back().second) + 1 >= low)
      runs.back().second = std::max(runs.back().second, high);
    else
      runs.emplace_back(low, high);
  }
  return runs;
}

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

namespace {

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

FrameBuffer::FrameBuffer(int width, int height)
    : width_(width),
      height_(height),
      count_(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height)) {
  if (count_ > SIZE_MAX / sizeof(double)) Error("memory allocation error.");
}

FrameBuffer::~FrameBuffer() {
  std::free(rows_);
  std::free(values_);
}

void FrameBuffer::Reserve(std::uint64_t n) {
  if (n <= capacity_) return;
  // Doubling from a small start: a growing frame is copied less than once on average.
  constexpr std::uint64_t kStart = 1 << 16;
  std::uint64_t grown = std::max({n, kStart, 2 * capacity_});
  if (grown > count_) grown = count_;
  void* block = std::realloc(values_, static_cast<std::size_t>(grown) * sizeof(double));
  if (!block) Error("memory allocation error.");
  values_ = static_cast<double*>(block);
  capacity_ = grown;
}

bool FrameBuffer::Read(ByteSource& in) {
  // A source that knows its size and holds the whole frame gets the whole block at once.
  std::uint64_t left;
  if (capacity_ < count_ && in.Remaining(&left) && left >= bytes()) Reserve(count_);
  std::uint64_t got = 0;  // bytes
  while (got < bytes()) {
    Reserve(std::min(count_, 2 * capacity_ + 1));
    const std::uint64_t room = capacity_ * sizeof(double) - got;
    const std::size_t n = in.Read(reinterpret_cast<char*>(values_) + got,
                                  static_cast<std::size_t>(room));
    got += n;
    if (n < room) return false;
  }
  return true;
}

double** FrameBuffer::rows() {
  if (!rows_) {
    rows_ = static_cast<double**>(std::malloc(static_cast<std::size_t>(height_) * sizeof(double*)));
    if (!rows_) Error("memory allocation error.");
    for (int y = 0; y < height_; ++y) rows_[y] = values_ + static_cast<std::size_t>(y) * width_;
  }
  return rows_;
}

TableInput::TableInput(const char* operand)
    : source_(operand[0] == '-' ? ByteSource::StandardInput() : ByteSource::OpenFile(operand)) {
  if (!source_.IsOpen()) Error("file not found.");
}
