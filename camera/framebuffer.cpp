// Frame buffer: one frame of doubles in a single block that grows as the values arrive.
#include "camera/framebuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "imageio/error.h"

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
