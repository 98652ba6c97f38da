// View range list: reads the VLR_file lines "ranges left right" / "ranges" into one VLR record per view.
#include "imageio/vlr.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "imageio/bytesource.h"
#include "imageio/error.h"

namespace {

constexpr int kLineSize = 2048;  // a longer line is taken in pieces of 2047 characters

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* SkipSpace(const char* p) {
  while (IsSpace(*p)) ++p;
  return p;
}

// One decimal integer as the formatted input "%d" takes it: white space, an optional sign,
// at least one digit. Values beyond the range of int are held at INT_MIN or INT_MAX.
// Returns false when no integer begins at p.
bool ScanInt(const char*& p, int& value) {
  const char* q = SkipSpace(p);
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (*q < '0' || *q > '9') return false;
  long long v = 0;
  for (; *q >= '0' && *q <= '9'; ++q)
    if (v <= INT_MAX) v = v * 10 + (*q - '0');  // stops growing once past the int range
  if (negative) v = -v;
  value = v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
  p = q;
  return true;
}

// The fields of one line as "%s %d %d" splits it: the word and how many fields were found
// (0 for a blank line, 1 to 3 otherwise).
int SplitLine(const char* line, std::string& word, int& left, int& right) {
  const char* p = SkipSpace(line);
  const char* start = p;
  while (*p && !IsSpace(*p)) ++p;
  if (p == start) return 0;
  word.assign(start, p);
  if (!ScanInt(p, left)) return 1;
  if (!ScanInt(p, right)) return 2;
  return 3;
}

// A number of the range list: a run of digits whose value may not exceed last.
bool ParseNumber(const char*& p, int last, int& value) {
  if (*p < '0' || *p > '9') return false;
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > last) return false;
  }
  value = static_cast<int>(v);
  return true;
}

// The upper end of a range after its hyphen: a number, "$", or nothing (up to the last view).
bool ParseUpper(const char*& p, int last, int& value) {
  if (*p == '$') {
    ++p;
    value = last;
    return true;
  }
  if (*p == ',' || *p == '\0') {
    value = last;
    return true;
  }
  return ParseNumber(p, last, value);
}

// Applies the range list `word` to the records: selects with the margins when `select`,
// deselects otherwise. Items take effect one by one as they are parsed.
void ApplyRangeList(VLR* records, int n, const std::string& word, bool select, int left,
                    int right) {
  const int last = n - 1;
  const char* p = word.c_str();
  for (;;) {
    while (*p == ',') ++p;
    if (*p == '\0') return;
    int a = 0, b = 0;
    if (*p == '$') {
      // With no views at all, "$" names none that exists: refused like a number beyond.
      if (last < 0) ErrorAbout(word, "bad range list.");
      ++p;
      a = b = last;
    } else if (*p == '-') {
      ++p;
      a = 0;
      if (!ParseUpper(p, last, b)) ErrorAbout(word, "bad range list.");
    } else {
      if (!ParseNumber(p, last, a)) ErrorAbout(word, "bad range list.");
      b = a;
      if (*p == '-') {
        ++p;
        if (!ParseUpper(p, last, b) || b < a) ErrorAbout(word, "bad range list.");
      }
    }
    if (*p != ',' && *p != '\0') ErrorAbout(word, "bad range list.");
    for (int v = a; v <= b; ++v) {
      if (select) {
        records[v].selected = 1;
        records[v].left = left;
        records[v].right = right;
      } else {
        records[v].selected = 0;
      }
    }
  }
}

// The records, every one unselected; released on every way out of the caller but success.
std::unique_ptr<VLR, decltype(&std::free)> NewRecords(int n, const char* path) {
  std::unique_ptr<VLR, decltype(&std::free)> records(
      static_cast<VLR*>(std::calloc(n > 0 ? static_cast<std::size_t>(n) : 1, sizeof(VLR))),
      &std::free);
  if (!records) ErrorAbout(path, "no allocatable memory for structure VLR.");
  return records;
}

void ReadLines(VLR* records, int n, ByteSource& file) {
  char line[kLineSize];
  std::string word;
  while (file.GetLine(line, sizeof line)) {
    int left = 0, right = 0;
    const int fields = SplitLine(line, word, left, right);
    if (fields == 1 || fields == 3)
      ApplyRangeList(records, n, word, fields == 3, left, right);
  }
}

}  // namespace

VLR* ViewRangeListWithLeftAndRightMargin(int n, const char* path) {
  // The records first: their failure comes before the open's.
  std::unique_ptr<VLR, decltype(&std::free)> records = NewRecords(n, path);
  ByteSource file = path[0] == '-' ? ByteSource::StandardInput() : ByteSource::OpenFile(path);
  if (!file.IsOpen()) ErrorAbout(path, "file not found.");
  ReadLines(records.get(), n, file);
  return records.release();
}

VLR* ViewRangeListWithLeftAndRightMargin(int n, ByteSource& source, const char* path) {
  std::unique_ptr<VLR, decltype(&std::free)> records = NewRecords(n, path);
  if (!source.IsOpen()) ErrorAbout(path, "file not found.");
  ReadLines(records.get(), n, source);
  return records.release();
}

int SelectedViewRun(const VLR* records, int n, int* first) {
  int lo = 0;
  while (lo < n && !records[lo].selected) ++lo;
  if (lo == n) Error("no view exists.");
  int hi = n - 1;
  while (!records[hi].selected) --hi;
  for (int i = lo; i <= hi; ++i)
    if (!records[i].selected) Error("gap of view exists.");
  if (first) *first = lo;
  return hi - lo + 1;
}
