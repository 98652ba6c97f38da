// Block averaging in place: each bx x by block of the image becomes its mean, edge blocks partial.
#include "projection/blockmean.h"

#include <algorithm>

void BlockAverage(int width, int height, double** rows, int bx, int by, int* nbx, int* nby) {
  // Ceilings without overflow: a block at or above the image size gives one block.
  const int nx = width / bx + (width % bx != 0);
  const int ny = height / by + (height % by != 0);
  if (bx == 1 && by == 1) {
    // One-pixel blocks: the mean (0.0 + v) / (1.0 * 1.0) is 0.0 + v exactly (a -0.0 becomes
    // +0.0, everything else stays), so the loop reduces to one addition per value.
    for (int y = 0; y < height; ++y) {
      double* row = rows[y];
      for (int x = 0; x < width; ++x) row[x] = 0.0 + row[x];
    }
    *nbx = width;
    *nby = height;
    return;
  }
  // Output (j, k) reads rows from j * by >= j and columns from k * bx >= k, and outputs are
  // written in row and column order, so no value is overwritten before its block is summed.
  for (int j = 0; j < ny; ++j) {
    const long long y0 = static_cast<long long>(j) * by;
    const long long y1 = std::min<long long>(y0 + by, height);
    for (int k = 0; k < nx; ++k) {
      const long long x0 = static_cast<long long>(k) * bx;
      const long long x1 = std::min<long long>(x0 + bx, width);
      double sum = 0.0;
      for (long long y = y0; y < y1; ++y) {
        const double* row = rows[y];
        for (long long x = x0; x < x1; ++x) sum = sum + row[x];
      }
      const double count = static_cast<double>(x1 - x0) * static_cast<double>(y1 - y0);
      rows[j][k] = sum / count;
    }
  }
  *nbx = nx;
  *nby = ny;
}
