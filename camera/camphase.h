// Camera programs' internals: camera image files, log records, their order and the conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "camera/srf.h"
#include "imageio/bytesource.h"

namespace camphase {

// One accepted log line, kept in the table at its image number.
struct LogRecord {
  int number;     // sequence number of the camera image
  double first;   // first log value: the position along which I0 images are interpolated
  double second;  // second log value: orders the outputs
  int kind;       // -1 I0 image, +1 I image, 0 no log line for this number
};

// Checks the header of the camera image in `in` (named `path` in the messages) and leaves the
// source at the first pixel, with the width and (when height is not null) the height.
void CheckHeader(ByteSource& in, const char* path, int* width, int* height);

// Opens a camera image file, checks its header and returns the source at the first pixel,
// with the width and (when height is not null) the height.
ByteSource Open(const char* path, int* width, int* height);

// Reads columns x1..x2 of rows y1..y2 (inside an image of that width) packed row after row
// into buffer, from a source that stands at the image's first pixel.
void ReadArea(ByteSource& in, const char* path, int width, int x1, int y1, int x2, int y2,
              std::uint16_t* buffer);

// Opens the camera image at path and reads columns x1..x2 of rows y1..y2 (inside the image).
void Read(const char* path, int x1, int y1, int x2, int y2, std::uint16_t* buffer);

// The accepted lines of a log, in log order, with the number of I0 (m) and I (n) images.
struct LogTable {
  std::vector<LogRecord> records;
  int m = 0;
  int n = 0;
};

// Reads the log: every line that scans to four values names an I0 (flag 0) or I (flag 1)
// image of the scan, whose name `check` is given (the programs check its header and size
// there). Faults end with the log line up to the flag as the subject.
LogTable ReadLog(ByteSource& log, const RawFiles& raw,
                 const std::function<void(const char* name)>& check);

// Sort order: I0 records by first log value, then unfilled records, then I records by
// second log value.
int Compare(const LogRecord& a, const LogRecord& b);

// The lower index i of the I0 pair that brackets first log value x among the m >= 2 sorted
// values a: the largest k from 1 to m - 2 with a[k] <= x, else 0.
int BracketIndex(const double* a, int m, double x);

// The output image of one I image with first log value x: count pixels of the I area, the
// dark area and the m sorted I0 areas R with first log values a. XP (ln(r / s)) unless
// transmission, then XT (s / r); 0 wherever r or s is not positive.
void ConvertImage(bool transmission, const std::uint16_t* const* R, const double* a, int m,
                  double x, const std::uint16_t* dark, const std::uint16_t* image,
                  std::size_t count, double* out);

}  // namespace camphase
