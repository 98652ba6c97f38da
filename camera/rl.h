// Range list of frame indexes ("3", "2-4,7", "8-", "-1", "-") into a table of selection flags,
// and the size line and frame buffer that frameunpack and gridtiff share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "imageio/bytesource.h"

// Clears flags[0..max] and sets those the list names; a bad list ends with "bad range list.".
void RangeList(const char* list, int max, unsigned char* flags);

// The numbers from 0 to max that the list names, as ascending runs [first, last] that neither
// overlap nor touch: memory follows the list, not max. A bad list ends as RangeList does.
std::vector<std::pair<int, int>> RangeRuns(const char* list, int max);

// Reads the first line of `in` (up to 2047 characters, through its newline) and scans it for
// up to three integers: width, height and count (1 when absent). False when no line can be
// read, fewer than two integers are found, or any of the three is not a positive int.
bool ReadSizeLine(ByteSource& in, int* width, int* height, int* count);

// Reads one value of a text table as fscanf's "%lf" reads it, with the same white space, the
// same characters taken and the same value; false where fscanf would not convert one.
bool ReadTableValue(ByteSource& in, double* value);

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

// The input of frameunpack and gridtiff: standard input when the operand begins with "-",
// else the named file opened for binary reading ("file not found." when it cannot be). A
// named file is closed when the object goes, also when the run ends with a message.
class TableInput {
 public:
  explicit TableInput(const char* operand);

  ByteSource& source() { return source_; }
  bool isStandardInput() const { return source_.IsStandardInput(); }

 private:
  ByteSource source_;
};
