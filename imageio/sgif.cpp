// GIF87a writer: header with the logical screen, images coded with variable-length LZW, trailer.
#include "imageio/sgif.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "imageio/error.h"

unsigned char StoreGIF_Gray[256] = {
#define SGIF_ROW(r)                                                                     \
  r + 0, r + 1, r + 2, r + 3, r + 4, r + 5, r + 6, r + 7, r + 8, r + 9, r + 10, r + 11, \
      r + 12, r + 13, r + 14, r + 15
    SGIF_ROW(0),   SGIF_ROW(16),  SGIF_ROW(32),  SGIF_ROW(48),  SGIF_ROW(64),  SGIF_ROW(80),
    SGIF_ROW(96),  SGIF_ROW(112), SGIF_ROW(128), SGIF_ROW(144), SGIF_ROW(160), SGIF_ROW(176),
    SGIF_ROW(192), SGIF_ROW(208), SGIF_ROW(224), SGIF_ROW(240),
#undef SGIF_ROW
};

namespace {

// Codes of an image with minimum code size 8.
constexpr int kClear = 256;
constexpr int kEnd = 257;
constexpr int kFirstFree = 258;
constexpr int kCodeLimit = 4096;  // one past the largest 12-bit code
constexpr int kNoPrefix = 4096;

void Put16(std::FILE* file, int value) {
  std::fputc(value & 0xFF, file);
  std::fputc((value >> 8) & 0xFF, file);
}

void PutTable(std::FILE* file, const unsigned char* red, const unsigned char* green,
              const unsigned char* blue) {
  for (int i = 0; i < 256; ++i) {
    std::fputc(red[i], file);
    std::fputc(green[i], file);
    std::fputc(blue[i], file);
  }
}

void PutDescriptor(std::FILE* file, int left, int top, int width, int height, bool table) {
  std::fputc(0x2C, file);
  Put16(file, left);
  Put16(file, top);
  Put16(file, width);
  Put16(file, height);
  std::fputc(table ? 0x87 : 0x07, file);
}

// The RGB work area: colour cells over all 2^24 colours, the colour lists and the box records.
constexpr std::size_t kColours = std::size_t{1} << 24;

struct Box {
  std::uint32_t count;  // pixels of the box's colours; 0 marks a free record
  std::uint32_t first;  // first list entry of the box
  std::uint32_t end;    // one past its last list entry
  std::uint8_t edge;    // cube edge, a power of two from 2 to 128; 0 for a single colour
  std::uint8_t r, g, b; // lower corner of the cube
};
static_assert(sizeof(Box) == 16);

constexpr std::size_t kWorkArea = kColours * 4 + kColours * 3 + 256 * sizeof(Box);
static_assert(kWorkArea == 117444608);

struct WorkArea {
  std::uint32_t* cells;  // pixel count per colour, then the colour's table index
  unsigned char* list[3];  // red, green and blue of each distinct colour
  Box* boxes;
  int count;  // boxes in use
};

WorkArea Area(unsigned char* lut) {
  WorkArea a;
  a.cells = reinterpret_cast<std::uint32_t*>(lut);
  a.list[0] = lut + kColours * 4;
  a.list[1] = a.list[0] + kColours;
  a.list[2] = a.list[1] + kColours;
  a.boxes = reinterpret_cast<Box*>(a.list[2] + kColours);
  a.count = 0;
  return a;
}

// Puts the entries of [first, end) whose primary p lies below the threshold before the others;
// returns the boundary. The three lists move together.
std::uint32_t Partition(WorkArea& a, int p, std::uint32_t first, std::uint32_t end, int threshold) {
  unsigned char* v = a.list[p];
  std::uint32_t bound = first;
  while (bound < end && v[bound] < threshold) ++bound;
  for (std::uint32_t i = bound + 1; i < end; ++i) {
    if (v[i] < threshold) {
      for (unsigned char* l : a.list) std::swap(l[i], l[bound]);
      ++bound;
    }
  }
  return bound;
}

void AddBox(WorkArea& a, std::uint32_t first, std::uint32_t end, int half, int r, int g, int b) {
  if (first == end) return;
  int k = 0;
  while (a.boxes[k].count != 0) ++k;
  Box& box = a.boxes[k];
  std::uint32_t count = 0;
  for (std::uint32_t i = first; i < end; ++i)
    count += a.cells[(a.list[0][i] << 16) | (a.list[1][i] << 8) | a.list[2][i]];
  box.count = count;
  box.first = first;
  box.end = end;
  box.edge = static_cast<std::uint8_t>(end - first == 1 ? 0 : half);
  box.r = static_cast<std::uint8_t>(r);
  box.g = static_cast<std::uint8_t>(g);
  box.b = static_cast<std::uint8_t>(b);
  ++a.count;
}

// Splits the stretch [first, end) of the cube at corner (r0, g0, b0) into its octants.
void Split(WorkArea& a, std::uint32_t first, std::uint32_t end, int r0, int g0, int b0, int h) {
  const int rt = r0 + h, gt = g0 + h, bt = b0 + h;
  const std::uint32_t r[3] = {first, Partition(a, 0, first, end, rt), end};
  for (int ri = 0; ri < 2; ++ri) {
    const std::uint32_t g[3] = {r[ri], Partition(a, 1, r[ri], r[ri + 1], gt), r[ri + 1]};
    for (int gi = 0; gi < 2; ++gi) {
      const std::uint32_t mid = Partition(a, 2, g[gi], g[gi + 1], bt);
      const int rc = ri ? rt : r0, gc = gi ? gt : g0;
      AddBox(a, g[gi], mid, h, rc, gc, b0);
      AddBox(a, mid, g[gi + 1], h, rc, gc, bt);
    }
  }
}

// Reduces the n distinct colours to 250..256 boxes, the most populous box split first.
void ReduceColours(WorkArea& a, std::uint32_t n) {
  for (int k = 0; k < 256; ++k) a.boxes[k].count = 0;
  a.count = 0;
  Split(a, 0, n, 0, 0, 0, 128);
  while (a.count <= 249) {
    int best = -1;
    for (int k = 0; k < 256; ++k) {
      const Box& box = a.boxes[k];
      if (box.count != 0 && box.edge >= 2 && (best < 0 || box.count > a.boxes[best].count))
        best = k;
    }
    const Box chosen = a.boxes[best];
    a.boxes[best].count = 0;
    --a.count;
    Split(a, chosen.first, chosen.end, chosen.r, chosen.g, chosen.b, chosen.edge / 2);
  }
}

// Fills the table with the pixel-weighted mean of each box and maps its colours to its index.
void BoxColours(WorkArea& a, unsigned char table[3][256]) {
  int k = 0;
  for (int i = 0; i < 256; ++i) {
    const Box& box = a.boxes[i];
    if (box.count == 0) continue;
    const double total = box.count;
    double sum[3] = {0.0, 0.0, 0.0};
    for (std::uint32_t e = box.first; e < box.end; ++e) {
      const std::uint32_t key = (a.list[0][e] << 16) | (a.list[1][e] << 8) | a.list[2][e];
      const double weight = a.cells[key] / total;
      for (int p = 0; p < 3; ++p) sum[p] += a.list[p][e] * weight;
    }
    for (int p = 0; p < 3; ++p) table[p][k] = static_cast<unsigned char>(sum[p] + 0.5);
    for (std::uint32_t e = box.first; e < box.end; ++e)
      a.cells[(a.list[0][e] << 16) | (a.list[1][e] << 8) | a.list[2][e]] =
          static_cast<std::uint32_t>(k);
    ++k;
  }
}

}  // namespace

void GifWriter::Coder::Put(int code) {
  buf |= static_cast<std::uint32_t>(code) << num;
  num += len;
  while (num > 7) {
    block[++block[0]] = static_cast<unsigned char>(buf);
    buf >>= 8;
    num -= 8;
    if (block[0] == 255) {
      std::fwrite(block, 1, 256, file);
      block[0] = 0;
    }
  }
}

void GifWriter::Coder::Reset() {
  std::memset(str, 0, sizeof str);
  len = 9;
  ent = kFirstFree;
  roof = 512;
}

void GifWriter::Coder::Begin(std::FILE* out) {
  file = out;
  buf = 0;
  num = 0;
  block[0] = 0;
  len = 9;
  Put(kClear);
  Reset();
  head = kNoPrefix;
}

void GifWriter::Coder::Add(unsigned c) {
  if (head == kNoPrefix) {
    head = static_cast<int>(c);
    return;
  }
  const std::uint32_t key = ((static_cast<std::uint32_t>(head) << 8) | c) << 12;
  int cell = head ^ static_cast<int>(c << 5);
  const int step = cell == 0 ? kCells - 1 : cell;
  while (str[cell] != 0) {
    if ((str[cell] & 0xFFFFF000u) == key) {
      head = static_cast<int>(str[cell] & 0xFFFu);
      return;
    }
    cell += step;
    if (cell >= kCells) cell -= kCells;
  }
  Put(head);
  if (ent == kCodeLimit) {
    Put(kClear);  // the table is full: start afresh rather than go on without new strings
    Reset();
  } else {
    str[cell] = key | static_cast<std::uint32_t>(ent);
    if (ent == roof) {
      ++len;
      roof = 2 * ent;
    }
    ++ent;
  }
  head = static_cast<int>(c);
}

void GifWriter::Coder::End() {
  if (head != kNoPrefix) {
    Put(head);
    // The decoder enters a string for this last code; its next code may reach the roof.
    if (ent == roof && len < 12) ++len;
  }
  Put(kEnd);
  if (num > 0) {
    block[++block[0]] = static_cast<unsigned char>(buf);
    if (block[0] == 255) {
      std::fwrite(block, 1, 256, file);
      block[0] = 0;
    }
  }
  if (block[0] > 0) std::fwrite(block, 1, static_cast<std::size_t>(block[0]) + 1, file);
  std::fputc(0, file);
}

void GifWriter::Header(std::FILE* file, int width, int height, const unsigned char* red,
                       const unsigned char* green, const unsigned char* blue) {
  const bool table = red && green && blue;
  std::fputs("GIF87a", file);
  Put16(file, width);
  Put16(file, height);
  std::fputc(table ? 0xF7 : 0x77, file);
  std::fputc(0, file);  // background colour index
  std::fputc(0, file);  // no pixel aspect ratio
  if (table) PutTable(file, red, green, blue);
}

void GifWriter::Image(std::FILE* file, int left, int top, int width, int height,
                      const unsigned char* red, const unsigned char* green,
                      const unsigned char* blue, unsigned char** rows) {
  const bool table = red && green && blue;
  PutDescriptor(file, left, top, width, height, table);
  if (table) PutTable(file, red, green, blue);
  std::fputc(8, file);  // minimum code size
  coder_.Begin(file);
  for (int y = 0; y < height && width > 0; ++y) {
    const unsigned char* row = rows[y];
    for (int x = 0; x < width; ++x) coder_.Add(row[x]);
  }
  coder_.End();
}

void GifWriter::ImageRGB(std::FILE* file, int left, int top, int width, int height,
                         unsigned char** red, unsigned char** green, unsigned char** blue) {
  if (!lut_) {
    lut_.reset(static_cast<unsigned char*>(std::malloc(kWorkArea)));
    if (!lut_) Error("look-up-table memory allocation error.");
  }
  WorkArea a = Area(lut_.get());
  PutDescriptor(file, left, top, width, height, true);

  std::memset(a.cells, 0, kColours * sizeof(std::uint32_t));
  std::uint32_t n = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t key = (red[y][x] << 16) | (green[y][x] << 8) | blue[y][x];
      if (a.cells[key]++ == 0) {
        a.list[0][n] = red[y][x];
        a.list[1][n] = green[y][x];
        a.list[2][n] = blue[y][x];
        ++n;
      }
    }
  }

  unsigned char table[3][256] = {};
  if (n <= 256) {
    for (std::uint32_t k = 0; k < n; ++k) {
      for (int p = 0; p < 3; ++p) table[p][k] = a.list[p][k];
      a.cells[(a.list[0][k] << 16) | (a.list[1][k] << 8) | a.list[2][k]] = k;
    }
  } else {
    ReduceColours(a, n);
    BoxColours(a, table);
  }
  PutTable(file, table[0], table[1], table[2]);

  std::fputc(8, file);  // minimum code size
  coder_.Begin(file);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      coder_.Add(a.cells[(red[y][x] << 16) | (green[y][x] << 8) | blue[y][x]]);
  coder_.End();
}

void GifWriter::Trailer(std::FILE* file) {
  lut_.reset();
  std::fputc(0x3B, file);
}

namespace {
// The writer behind the calls the programs make.
constinit GifWriter theWriter;
}  // namespace

void InitStoreGIF(std::FILE* file, int width, int height, const unsigned char* red,
                  const unsigned char* green, const unsigned char* blue) {
  theWriter.Header(file, width, height, red, green, blue);
}

void StoreGIF(std::FILE* file, int left, int top, int width, int height,
              const unsigned char* red, const unsigned char* green, const unsigned char* blue,
              unsigned char** rows) {
  theWriter.Image(file, left, top, width, height, red, green, blue, rows);
}

void StoreGIF_RGB(std::FILE* file, int left, int top, int width, int height,
                  unsigned char** red, unsigned char** green, unsigned char** blue) {
  theWriter.ImageRGB(file, left, top, width, height, red, green, blue);
}

void TermStoreGIF(std::FILE* file) { theWriter.Trailer(file); }
