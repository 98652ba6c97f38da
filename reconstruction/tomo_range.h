// A slice's range scan in parts: each row scanned on its own (by any thread), the parts joined in row order.
//
// Used by tomoforge, tomocast_u16 and tomocast_f64.
#pragma once

#include <cmath>

#include "imageio/rangescan.h"

// The range scan of one row as a part of its image's: NaNs are left out, since in the
// scan of the whole image only its very first value can make the bounds NaN.
inline RangeScan ScanRowPart(const double* row, int width) {
  RangeScan part;
  for (int x = 0; x < width; ++x)
    if (!std::isnan(row[x])) part.Add(row[x]);
  return part;
}

// ScanRows of the image whose first value is `first` and whose rows have the parts
// parts[0 ... height-1]. The whole scan keeps, of all the values that compare equal to its
// minimum (or maximum), the first in row order; so does this join, and a NaN first value
// makes both bounds NaN, as it does there.
inline RangeScan JoinRowParts(double first, const RangeScan* parts, int height) {
  RangeScan range;
  if (std::isnan(first)) {
    range.Add(first);
    return range;
  }
  for (int y = 0; y < height; ++y) {
    const RangeScan& part = parts[y];
    if (!part.started) continue;
    if (!range.started) {
      range = part;
      continue;
    }
    if (range.min > part.min) range.min = part.min;
    if (part.max > range.max) range.max = part.max;
  }
  return range;
}
