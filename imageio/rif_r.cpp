// TIFF reader, value form: maps integer samples onto the range or the offset and scale of the description.
#include "imageio/rif_r.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "imageio/bytesource.h"
#include "imageio/decimal.h"
#include "imageio/rif_f.h"

namespace {

// Whether a description word reads as one decimal number (text after the number is ignored).
bool WordValue(const std::string& word, double* value) { return ReadDecimalPrefix(word.c_str(), value); }

// Up to eight words of the description; eight also stands for more than eight.
std::vector<std::string> Words(const char* text) {
  std::vector<std::string> words;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p && words.size() < 8) {
    while (*p && std::isspace(*p)) ++p;
    if (!*p) break;
    const unsigned char* start = p;
    while (*p && !std::isspace(*p)) ++p;
    words.emplace_back(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
  }
  return words;
}

// Scale and offset stated by the description for samples of `bits` bits, if it states them.
bool Mapping(const char* description, int bits, double* scale, double* offset) {
  const std::vector<std::string> words = Words(description);
  const std::size_t k = words.size();
  double a, b;
  if (k < 2 || !WordValue(words[k - 2], &a) || !WordValue(words[k - 1], &b)) return false;
  if (k == 2 || k == 6) {
    if (a >= b) return false;  // minimum not below maximum (a NaN bound is taken as it comes)
    const double top = bits == 32 ? 4294967295.0 : static_cast<double>((1ull << bits) - 1);
    *scale = (b - a) / top;
    *offset = a;
    return true;
  }
  if (k == 3 || k == 4 || k == 8) {
    if (b <= 0) return false;
    *offset = a;
    *scale = b;
    return true;
  }
  return false;
}

}  // namespace

void ReadImageFile_Raw(const char* path, int* width, int* height, double*** image) {
  ByteSource source = ByteSource::OpenFile(path);
  ReadImageFile_Raw(source, path, width, height, image);
}

void ReadImageFile_Raw(ByteSource& source, const char* path, int* width, int* height,
                       double*** image) {
  char* description = nullptr;
  const int bits = ReadImageFile_Float(source, path, width, height, image, &description);
  double scale, offset;
  if (bits != 0 && description && Mapping(description, bits, &scale, &offset)) {
    double** rows = *image;
    for (int y = 0; y < *height; ++y)
      for (int x = 0; x < *width; ++x) rows[y][x] = rows[y][x] * scale + offset;
  }
  std::free(description);
}
