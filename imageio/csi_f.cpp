// Slice image list: names from a name file, an inline list or a sorted directory listing, headers checked.
#include "imageio/csi_f.h"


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

// The list of one call: where its inputs come from, the paths built so far and the maxima.
// A failure frees what the call has built (it leaves nothing behind).
struct SliceList {
  explicit SliceList(const SliceListSources& from) : sources(from) {}
  SliceList(const SliceList&) = delete;
  SliceList& operator=(const SliceList&) = delete;
  ~SliceList() {
    if (!paths) return;
    for (int i = 0; i < made; ++i) std::free(paths[i] - (sorting ? dirLen : 0));
    std::free(paths);
  }

  void Alloc(int count) {
    paths = static_cast<char**>(std::malloc(sizeof(char*) * static_cast<std::size_t>(count)));
    if (!paths) ErrorAbout(directory, "no memory for paths.");
    made = 0;
  }

  // Builds the path of one name, checks its TIFF header and takes its size into the maxima.
  void Add(const char* name, std::size_t nameLen) {
    char* path = static_cast<char*>(std::malloc(nameLen + static_cast<std::size_t>(dirLen) + 1));
    if (!path) ErrorAbout(directory, "no memory for path.");
    std::memcpy(path, directory, static_cast<std::size_t>(dirLen));
    std::memcpy(path + dirLen, name, nameLen);
    path[dirLen + nameLen] = '\0';
    paths[made++] = path;
    int w = 0, h = 0;
    const int bits = sources.readHeader(path, &w, &h);
    if (w > nx) nx = w;
    if (h > ny) ny = h;
    if (bits > bps) bps = bits;
  }

  const SliceListSources& sources;
  char directory[kBuffer];  // the directory operand followed by "/"
  int dirLen = 0;           // offset of the listed name inside every path
  int nx = 0, ny = 0, bps = 0;
  char** paths = nullptr;
  int made = 0;             // paths stored so far
  bool sorting = false;     // the paths point at their name parts (during the sort)
};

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
bool GetLine(ByteSource& file, const char* nameFile, std::string* line) {
  line->clear();
  int c = file.Get();
  if (c == ByteSource::kEnd) return false;
  while (c != ByteSource::kEnd && c != '\n') {
    line->push_back(static_cast<char>(c));
    if (line->size() > kBuffer - 2) ErrorAbout(nameFile, "too long line.");
    c = file.Get();
  }
  return true;
}

void FromNameFile(SliceList& g, const char* nameFile) {
  ByteSource file = g.sources.openNameFile(nameFile);
  if (!file.IsOpen()) ErrorAbout(nameFile, "name file not open.");
  std::string line;
  int count = 0;
  std::size_t start;
  while (GetLine(file, nameFile, &line))
    if (FirstWord(line, &start) > 0) ++count;
  if (count == 0) ErrorAbout(nameFile, "no image file name.");
  g.Alloc(count);
  file.Rewind();
  while (g.made < count) {
    if (!GetLine(file, nameFile, &line)) ErrorAbout(nameFile, "missing image file name.");
    const std::size_t len = FirstWord(line, &start);
    if (len > 0) g.Add(line.c_str() + start, len);
  }
}

void FromInlineList(SliceList& g, const char* nameFile) {
  const std::string text(nameFile + 1);
  const std::string& subject = text;
  int count = 0;
  for (std::size_t i = 0, start, len; (len = FirstWord(text, &start, i)) > 0; i = start + len) {
    if (len > kBuffer - 1) ErrorAbout(subject, "too long image file name.");
    ++count;
  }
  if (count == 0) ErrorAbout(subject, "no image file name.");
  g.Alloc(count);
  for (std::size_t i = 0, start, len; g.made < count; i = start + len) {
    len = FirstWord(text, &start, i);
    if (len == 0) ErrorAbout(subject, "missing image file name.");
    g.Add(text.c_str() + start, len);
  }
}

// The comparators see the paths moved on to their name parts (see FromDirectory).
const char* NamePart(const void* element) { return *static_cast<char* const*>(element); }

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

void FromDirectory(SliceList& g, const char* directory, const char* nameFile) {
  const std::unique_ptr<DirectoryListing> dir = g.sources.openDirectory(directory);
  if (!dir) ErrorAbout(directory, "directory not open.");
  auto listed = [](const char* name) { return std::strcmp(name, ".") && std::strcmp(name, ".."); };
  int count = 0;
  while (const char* name = dir->Next())
    if (listed(name)) ++count;
  if (count == 0) ErrorAbout(directory, "no image file name.");
  g.Alloc(count);
  dir->Rewind();
  while (g.made < count) {
    const char* name = dir->Next();
    if (!name) ErrorAbout(directory, "missing image file name.");
    if (listed(name)) g.Add(name, std::strlen(name));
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
    else ErrorAbout(nameFile + 1, "unknown sorting option.");
  }
  // Sorted by their name parts: each path is moved on by dirLen for the sort and back after
  // it, so that the comparators need no state (the order is the one qsort gives the names).
  for (int i = 0; i < count; ++i) g.paths[i] += g.dirLen;
  g.sorting = true;
  std::qsort(g.paths, static_cast<std::size_t>(count), sizeof(char*), compare);
  g.sorting = false;
  for (int i = 0; i < count; ++i) g.paths[i] -= g.dirLen;
}

}  // namespace

char** CheckSliceImages_Float(const char* directory, const char* nameFile, int* maxWidth,
                              int* maxHeight, int* count, int* maxBits) {
  const SliceListSources files{
      [](const char* path) { return ByteSource::OpenFile(path); },
      [](const char* path) { return OpenDirectoryListing(path); },
      [](const char* path, int* w, int* h) { return ReadImageFile_Float(path, w, h, nullptr, nullptr); }};
  return CheckSliceImages_Float(files, directory, nameFile, maxWidth, maxHeight, count, maxBits);
}

char** CheckSliceImages_Float(const SliceListSources& sources, const char* directory,
                              const char* nameFile, int* maxWidth, int* maxHeight, int* count,
                              int* maxBits) {
  SliceList g(sources);
  const std::size_t len = std::strlen(directory);
  if (len > kBuffer - 2) ErrorAbout(directory, "too long directory name.");
  std::memcpy(g.directory, directory, len);
  g.directory[len] = '/';
  g.directory[len + 1] = '\0';
  g.dirLen = static_cast<int>(len + 1);
  if (nameFile[0] != '-')
    FromNameFile(g, nameFile);
  else if (nameFile[1] != '\0' && nameFile[1] != '-')
    FromInlineList(g, nameFile);
  else
    FromDirectory(g, directory, nameFile);
  if (maxWidth) *maxWidth = g.nx;
  if (maxHeight) *maxHeight = g.ny;
  if (count) *count = g.made;
  if (maxBits) *maxBits = g.bps;
  char** paths = g.paths;
  g.paths = nullptr;
  return paths;
}
