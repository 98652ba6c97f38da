// Range list of frame indexes ("3", "2-4,7", "8-", "-1", "-") into selection flags or runs.
#include "camera/rl.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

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
