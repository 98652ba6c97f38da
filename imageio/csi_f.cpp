// Slice image list: names from a name file, an inline list or a sorted directory listing, headers checked.
#include "imageio/csi_f.h"

#include <dirent.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imageio/decimal.h"
#include "imageio/error.h"
#include "imageio/rif_f.h"

namespace {

constexpr int kBuffer = 2048;  // every text of the module fits in 2048 bytes

// State of the current call; the sort comparators read the directory length from here.
struct SliceList {
  char directory[kBuffer];  // the directory operand followed by "/"
  int dirLen = 0;           // offset of the listed name inside every path
  int nx = 0, ny = 0, bps = 0;
  char** paths = nullptr;
  int made = 0;             // paths stored so far
};
SliceList g;

[[noreturn]] void Fail(const std::string& subject, const char* message) {
  Error(subject + " : " + message + ".");
}

// Frees what the call has built so far (a failure leaves nothing behind).
struct Cleanup {
  bool armed = true;
  ~Cleanup() {
    if (!armed || !g.paths) return;
    for (int i = 0; i < g.made; ++i) std::free(g.paths[i]);
    std::free(g.paths);
    g.paths = nullptr;
  }
};

void Alloc(int count) {
  g.paths = static_cast<char**>(std::malloc(sizeof(char*) * static_cast<std::size_t>(count)));
  if (!g.paths) Fail(g.directory, "no memory for paths");
  g.made = 0;
}

// Builds the path of one name, checks its TIFF header and takes its size into the maxima.
void Add(const char* name, std::size_t nameLen) {
  char* path = static_cast<char*>(std::malloc(nameLen + static_cast<std::size_t>(g.dirLen) + 1));
  if (!path) Fail(g.directory, "no memory for path");
  std::memcpy(path, g.directory, static_cast<std::size_t>(g.dirLen));
  std::memcpy(path + g.dirLen, name, nameLen);
  path[g.dirLen + nameLen] = '\0';
  g.paths[g.made++] = path;
  int w = 0, h = 0;
  const int bits = ReadImageFile_Float(path, &w, &h, nullptr, nullptr);
  if (w > g.nx) g.nx = w;
  if (h > g.ny) g.ny = h;
  if (bits > g.bps) g.bps = bits;
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The first word of text from offset `from` on: its start and length (0 when the rest is blank).
std::size_t FirstWord(const std::string& text, std::size_t* start, std::size_t from = 0) {
  std::size_t i = from;
  while (i < text.size() && IsSpace(text[i])) ++i;
  std::size_t j = i;
  while (j < text.size() && !IsSpace(text[j])) ++j;
  *start = i;
  return j - i;
}

// Reads one line of a name file without its newline; false at the end of the file.
// Lines of more than 2046 characters stop the program.
bool GetLine(std::FILE* file, const char* nameFile, std::string* line) {
  line->clear();
  int c = std::getc(file);
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    line->push_back(static_cast<char>(c));
    if (line->size() > kBuffer - 2) Fail(nameFile, "too long line");
    c = std::getc(file);
  }
  return true;
}

void FromNameFile(const char* nameFile) {
  std::FILE* file = std::fopen(nameFile, "r");
  if (!file) Fail(nameFile, "name file not open");
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{file};
  std::string line;
  int count = 0;
  std::size_t start;
  while (GetLine(file, nameFile, &line))
    if (FirstWord(line, &start) > 0) ++count;
  if (count == 0) Fail(nameFile, "no image file name");
  Alloc(count);
  std::rewind(file);
  while (g.made < count) {
    if (!GetLine(file, nameFile, &line)) Fail(nameFile, "missing image file name");
    const std::size_t len = FirstWord(line, &start);
    if (len > 0) Add(line.c_str() + start, len);
  }
}

void FromInlineList(const char* nameFile) {
  const std::string text(nameFile + 1);
  const std::string& subject = text;
  int count = 0;
  for (std::size_t i = 0, start, len; (len = FirstWord(text, &start, i)) > 0; i = start + len) {
    if (len > kBuffer - 1) Fail(subject, "too long image file name");
    ++count;
  }
  if (count == 0) Fail(subject, "no image file name");
  Alloc(count);
  for (std::size_t i = 0, start, len; g.made < count; i = start + len) {
    len = FirstWord(text, &start, i);
    if (len == 0) Fail(subject, "missing image file name");
    Add(text.c_str() + start, len);
  }
}

// Names of a directory listing are compared from offset dirLen of each path.
const char* NamePart(const void* element) { return *static_cast<char* const*>(element) + g.dirLen; }

// Ascending order by the first number in a name; names without a number come first, by name.
int NumberOrder(const char* a, const char* b) {
  auto number = [](const char* s, double* v) {
    while (*s && !(*s == '+' || *s == '-' || (*s >= '0' && *s <= '9'))) ++s;
    return *s && ReadDecimalPrefix(s, v);
  };
  double va = 0, vb = 0;
  const bool ha = number(a, &va), hb = number(b, &vb);
  if (ha && hb) return va > vb ? 1 : va < vb ? -1 : 0;
  if (ha) return 1;
  if (hb) return -1;
  return std::strcmp(a, b);
}

int Normal(const void* a, const void* b) { return std::strcmp(NamePart(a), NamePart(b)); }
int Reverse(const void* a, const void* b) { return std::strcmp(NamePart(b), NamePart(a)); }
int Ascending(const void* a, const void* b) { return NumberOrder(NamePart(a), NamePart(b)); }
int Descending(const void* a, const void* b) { return NumberOrder(NamePart(b), NamePart(a)); }

void FromDirectory(const char* directory, const char* nameFile) {
  DIR* dir = opendir(directory);
  if (!dir) Fail(directory, "directory not open");
  struct Closer {
    DIR* d;
    ~Closer() { closedir(d); }
  } closer{dir};
  auto listed = [](const dirent* e) { return std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."); };
  int count = 0;
  while (const dirent* e = readdir(dir))
    if (listed(e)) ++count;
  if (count == 0) Fail(directory, "no image file name");
  Alloc(count);
  rewinddir(dir);
  while (g.made < count) {
    const dirent* e = readdir(dir);
    if (!e) Fail(directory, "missing image file name");
    if (listed(e)) Add(e->d_name, std::strlen(e->d_name));
  }
  // Only the second to fourth characters of the operand choose the order.
  int (*compare)(const void*, const void*) = nullptr;
  if (nameFile[1] == '\0') {
    compare = Normal;
  } else {
    const char c2 = nameFile[2], c3 = c2 ? nameFile[3] : '\0';
    if (c2 == 'r' && c3 == '\0') compare = Reverse;
    else if (c2 == 'n' && c3 == '\0') compare = Ascending;
    else if ((c2 == 'n' && c3 == 'r') || (c2 == 'r' && c3 == 'n')) compare = Descending;
    else Fail(nameFile + 1, "unknown sorting option");
  }
  std::qsort(g.paths, static_cast<std::size_t>(count), sizeof(char*), compare);
}

}  // namespace

char** CheckSliceImages_Float(const char* directory, const char* nameFile, int* maxWidth,
                              int* maxHeight, int* count, int* maxBits) {
  const std::size_t len = std::strlen(directory);
  if (len > kBuffer - 2) Fail(directory, "too long directory name");
  std::memcpy(g.directory, directory, len);
  g.directory[len] = '/';
  g.directory[len + 1] = '\0';
  g.dirLen = static_cast<int>(len + 1);
  g.nx = g.ny = g.bps = 0;
  g.paths = nullptr;
  g.made = 0;
  Cleanup cleanup;
  if (nameFile[0] != '-')
    FromNameFile(nameFile);
  else if (nameFile[1] != '\0' && nameFile[1] != '-')
    FromInlineList(nameFile);
  else
    FromDirectory(directory, nameFile);
  cleanup.armed = false;
  if (maxWidth) *maxWidth = g.nx;
  if (maxHeight) *maxHeight = g.ny;
  if (count) *count = g.made;
  if (maxBits) *maxBits = g.bps;
  char** paths = g.paths;
  g.paths = nullptr;
  return paths;
}
