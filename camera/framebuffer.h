// Frame buffer: one frame of doubles in a single block that grows as the values arrive.
//
// Used by frameunpack and gridtiff.
#pragma once

#include <cstdint>

#include "imageio/bytesource.h"

// One frame of height rows of width doubles in a single block, with the row pointers that make
// it a FloatImage (row y starts at element y * width). The block grows as values arrive, so
// that a header asking for a large frame costs memory only for the data really there. A
// frame too large to address, or a failed allocation, ends with "memory allocation error.".
class FrameBuffer {
 public:
  FrameBuffer(int width, int height);
  ~FrameBuffer();
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;

  // Room for at least n values (n at most count()); the block may move.
  void Reserve(std::uint64_t n);
  // Reads the whole frame's bytes from `in`, growing the block as they come; false when the
  // input ends first.
  bool Read(ByteSource& in);

  double* values() const { return values_; }
  std::uint64_t capacity() const { return capacity_; }
  // The row pointers of the frame; only once the block holds the whole frame.
  double** rows();
  std::uint64_t count() const { return count_; }  // width * height
  std::uint64_t bytes() const { return count_ * sizeof(double); }

 private:
  int width_, height_;
  std::uint64_t count_;
  std::uint64_t capacity_ = 0;
  double* values_ = nullptr;
  double** rows_ = nullptr;
};
