// Margin baseline shared by GRADFORGE and PHASECAST: case choice, margin means, the row walk.
//
// Used by gradforge_*, phasecast_*, transcast_bin, planecast, sinocast_*, sinoforge_*, tomocast_*
// and tomoforge (through GRADFORGE and PHASECAST).
#pragma once

#include <cstdint>

namespace margin {

// Mean of row[from..to-1] over all its columns, summing only the values above 0: zeros,
// negative values and NaN add nothing but still count in the divisor. An empty set gives
// 0 / 0, a NaN, which counts as not positive.
inline double Mean(const double* row, int from, int to) {
  double sum = 0.0;
  for (int x = from; x < to; ++x)
    if (row[x] > 0) sum = sum + row[x];
  return sum / static_cast<double>(to - from);
}

// Converts every row against its margin baseline. `convert` supplies the two rules:
// Constant(v, b) for a constant baseline and Linear(v, b) for a point of the linear one.
// The margins are not both 0 here (the callers handle that case themselves).
template <class Convert>
void ConvertRows(int w, int h, double** rows, int left, int right, const Convert& convert) {
  if (w <= 0 || h <= 0) return;
  // Each margin as the unsigned bit pattern of its int, summed without overflow: a negative
  // margin counts as 2^32 plus its value and so always chooses the whole-row case.
  const std::uint64_t sum = static_cast<std::uint64_t>(static_cast<std::uint32_t>(left)) +
                            static_cast<std::uint32_t>(right);
  if (sum >= static_cast<std::uint64_t>(w)) {
    for (int y = 0; y < h; ++y) {
      double* row = rows[y];
      const double b = Mean(row, 0, w);
      if (b > 0)
        for (int x = 0; x < w; ++x) row[x] = convert.Constant(row[x], b);
      else
        for (int x = 0; x < w; ++x) row[x] = 0.0;
    }
    return;
  }
  // Margin case: 0 <= left, 0 <= right, left + right < w. The centre columns of the margins
  // and the line's spacing are the same for every row.
  const double xL = (left - 1) * 0.5;
  const double xR = w - (right + 1) * 0.5;
  const double d = xR - xL;
  for (int y = 0; y < h; ++y) {
    double* row = rows[y];
    const double mL = Mean(row, 0, left);
    const double mR = Mean(row, w - right, w);
    if (mL > 0 && mR > 0) {
      // The line through (xL, mL) and (xR, mR), walked one addition per column.
      const double qL = mL / d;
      const double qR = mR / d;
      const double s = qR - qL;
      double b = xR * qL - xL * qR;
      for (int x = 0; x < w; ++x) {
        row[x] = convert.Linear(row[x], b);
        b = b + s;
      }
    } else if (mL > 0 || mR > 0) {
      const double b = mL > 0 ? mL : mR;
      for (int x = 0; x < w; ++x) row[x] = convert.Constant(row[x], b);
    } else {
      for (int x = 0; x < w; ++x) row[x] = 0.0;
    }
  }
}

}  // namespace margin
