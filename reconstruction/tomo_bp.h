// Blocked back projection: a block of filtered views added into one tile of slice pixels at a time.
//
// Used by tomoforge, tomocast_u16 and tomocast_f64.
#pragma once

#include <cstddef>
#include <vector>

// One filtered view of a block: its table (Nr + 1 rows of Nl values, detector-major; row Nr
// repeats row 0) and the sine and cosine of its angle.
struct BlockView {
  const double* Q = nullptr;
  double sn = 0.0, cs = 0.0;
};

// A rectangle of slice pixels, rows y0 ... y1-1 and columns x0 ... x1-1.
struct PixelTile {
  int y0, y1, x0, x1;
};

// How the back projection is blocked: views per block and the side of a square tile.
struct BlockPlan {
  int views = 1;
  int tile = 32;
};

// Views per block and tile side for slices of side n and nl layers from nr detectors: a
// block's filtered rows under a tile fit in half the second-level cache beside the tile, and
// the two blocks of filtered rows in flight (2 * views * (nr + 1) * nl doubles) take no more
// than half the memory of the accumulators (n * n * nl * accBytes) or 64 MiB, whichever is
// more. forcedViews > 0 takes that block size instead (still at most nUsed).
BlockPlan ChooseBlockPlan(int n, int nr, int nl, std::size_t accBytes, int nUsed,
                          int forcedViews);

// The tiles of side `side` that hold pixels of the inscribed circle of radius r, row by row.
std::vector<PixelTile> CircleTiles(int r, int side);

// Adds the views[0 ... count-1], in this order, into the accumulators of the tile's pixels
// inside the circle: for every pixel and view the detector position
// t = (X * cos + Or) + Y * sin (X = x - r, Y = r - y) truncated toward zero gives index and
// fraction, and every layer's accumulator becomes acc + (q0 * (1 - fraction) + q1 * fraction),
// formed in double and stored back in the accumulator type: the same operations, in the
// same order per accumulator, as adding the views one by one. `acc` is the block of
// n * n * nl accumulators, pixel after pixel, row by row. A view whose sine or cosine is not
// a finite number adds NaN to every pixel.
void BackProjectTile(float* acc, int n, int r, int nl, double Or, const BlockView* views,
                     int count, const PixelTile& tile);
void BackProjectTile(double* acc, int n, int r, int nl, double Or, const BlockView* views,
                     int count, const PixelTile& tile);
