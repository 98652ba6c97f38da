// Frame stack file writer: the "%d\t%d\t%d\n" header line, then zero-padded frames of doubles.
//
// Used by framepack, gradforge_bin, phasecast_bin and transcast_bin.
#pragma once

#include <cstdio>

class FrameStackWriter {
 public:
  // Opens the output: standard output when the operand begins with "-", else the named file
  // created for binary writing; failure ends with "file not open.".
  explicit FrameStackWriter(const char* operand);
  FrameStackWriter(const FrameStackWriter&) = delete;
  FrameStackWriter& operator=(const FrameStackWriter&) = delete;

  void Header(int width, int height, int count);
  // Writes an image of w x h values padded with zeros to width x height (as given to Header),
  // freeing each row as soon as it is written and then the row array.
  void Frame(double** rows, int w, int h);
  // Flushes and closes (standard output stays open); a failed write ends with "file not stored."
  // and removes the file, so that no truncated frame stack stays under its name.
  void Close();

 private:
  std::FILE* file_;
  const char* path_;  // the operand naming the file; null for standard output
  int width_ = 0;
  int height_ = 0;
};
