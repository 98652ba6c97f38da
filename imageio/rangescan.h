// The range scan: an image's minimum and maximum as the statistics lines and writers take them.
//
// Used by all programs but framepack, gradforge_bin, phasecast_bin, transcast_bin, gridtiff and the
// four seq* listers.
#pragma once

// Both bounds start at the first value; each later value lowers the minimum if it is smaller
// and otherwise raises the maximum if it is larger, so a NaN never replaces a bound.
struct RangeScan {
  double min = 0.0;
  double max = 0.0;
  bool started = false;

  void Add(double v) {
    if (!started) {
      min = max = v;
      started = true;
    } else if (min > v) {
      min = v;
    } else if (v > max) {
      max = v;
    }
  }
};

// The range scan of height rows of width values, row by row.
inline RangeScan ScanRows(double* const* rows, int width, int height) {
  RangeScan scan;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) scan.Add(rows[y][x]);
  return scan;
}
