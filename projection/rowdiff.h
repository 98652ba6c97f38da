// Central difference of one row in place: (next - previous) / d, zero beyond both ends.
//
// Used by phasediff_*.
#pragma once

// Column k becomes (row[k + 1] - row[k - 1]) / d with row[-1] = row[w] = 0, using the value
// column k - 1 held before it was replaced.
inline void DifferenceRow(double* row, int w, double d) {
  double prev = 0.0;
  for (int k = 0; k < w; ++k) {
    const double next = k < w - 1 ? row[k + 1] : 0.0;
    const double cur = row[k];
    row[k] = (next - prev) / d;
    prev = cur;
  }
}
