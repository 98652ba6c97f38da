// Frame stack file writer: header line and zero-padded little-endian double frames.
#include "imageio/framestack.h"

#include <cstdlib>
#include <bit>
#include <cstring>

#include "imageio/error.h"
#include "imageio/listfit.h"
#include "imageio/outfile.h"

FrameStackWriter::FrameStackWriter(const char* operand)
    : file_(operand[0] == '-' ? stdout : std::fopen(operand, "wb")),
      path_(operand[0] == '-' ? nullptr : operand) {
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

namespace {

// Writes n zero values from one fixed block of zeros.
void WriteZeros(std::FILE* file, std::size_t n) {
  static const double zeros[1024] = {};
  while (n > 0) {
    const std::size_t k = n < 1024 ? n : 1024;
    std::fwrite(zeros, sizeof(double), k, file);
    n -= k;
  }
}

}  // namespace

void FrameStackWriter::Frame(double** rows, int w, int h) {
  // An image larger than the header's size (its file changed after the list was checked) is
  // cut to it: every frame keeps the size the header announces.
  CutToListSize(rows, &w, &h, width_, height_);
  for (int y = 0; y < h; ++y) {
    std::fwrite(rows[y], sizeof(double), static_cast<std::size_t>(w), file_);
    WriteZeros(file_, static_cast<std::size_t>(width_ - w));
    std::free(rows[y]);
  }
  for (int y = h; y < height_; ++y) WriteZeros(file_, static_cast<std::size_t>(width_));
  std::free(rows);
}

void FrameStackWriter::Close() {
  std::FILE* file = file_;
  file_ = nullptr;
  if (!FinishOutput(file, path_)) Error("file not stored.");
}
