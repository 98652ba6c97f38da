// Frame stack file writer: header line and zero-padded little-endian double frames.
#include "imageio/framestack.h"

#include <cstdlib>
#include <bit>
#include <cstring>
#include <iterator>

#include "imageio/error.h"

FrameStackWriter::FrameStackWriter(const char* operand)
    : file_(operand[0] == '-' ? stdout : std::fopen(operand, "wb")), toStdout_(operand[0] == '-') {
  if (!file_) Error("file not open.");
}

void FrameStackWriter::Header(int width, int height, int count) {
  width_ = width;
  height_ = height;
  std::fprintf(file_, "%d\t%d\t%d\n", width, height, count);
}

// Doubles go out least significant byte first; this build's hosts are little-endian,
// so a row is written as it lies in memory.
static_assert(sizeof(double) == 8 && std::endian::native == std::endian::little);

// Writes n zero values from one fixed block: padding needs no allocation, however wide the
// header's frames are.
static void WriteZeros(std::FILE* file, std::size_t n) {
  static const double kZeros[8192] = {};
  for (std::size_t k; n > 0; n -= k) {
    k = n < std::size(kZeros) ? n : std::size(kZeros);
    std::fwrite(kZeros, sizeof(double), k, file);
  }
}

void FrameStackWriter::Frame(double** rows, int w, int h) {
  // An image larger than the header's size (its file changed after the list was checked) is
  // cut to it: every frame keeps the size the header announces.
  const int cw = w < width_ ? w : width_, ch = h < height_ ? h : height_;
  for (int y = 0; y < h; ++y) {
    if (y < ch) {
      std::fwrite(rows[y], sizeof(double), static_cast<std::size_t>(cw), file_);
      WriteZeros(file_, static_cast<std::size_t>(width_ - cw));
    }
    std::free(rows[y]);
  }
  for (int y = ch; y < height_; ++y) WriteZeros(file_, static_cast<std::size_t>(width_));
  std::free(rows);
}

void FrameStackWriter::Close() {
  bool failed = std::fflush(file_) != 0 || std::ferror(file_);
  if (!toStdout_) failed = std::fclose(file_) != 0 || failed;
  file_ = nullptr;
  if (failed) Error("file not stored.");
}
