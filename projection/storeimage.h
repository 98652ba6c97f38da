// The end of each image in the per-image programs: statistics line, TIFF file, then the memory freed.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "imageio/outname.h"
#include "imageio/rangescan.h"
#include "imageio/sif_r.h"

// Prints "number min max", stores the first `height` rows of `width` values as
// "outDir/listed name" (the path from nameOffset on) in the deliverable's output form, then
// frees all `allocated` rows from the last to the first, the row array and the path.
inline void StoreImage(int number, const RangeScan& range, const char* outDir, char* path,
                       std::size_t nameOffset, double** rows, int width, int height,
                       int allocated) {
  std::printf("%d\t%lf\t%lf\n", number, range.min, range.max);
  char name[kNameSize];
  JoinName(name, outDir, path + nameOffset);
  StoreImageFile_Raw(name, width, height, range.min, range.max, rows);
  for (int y = allocated - 1; y >= 0; --y) std::free(rows[y]);
  std::free(rows);
  std::free(path);
}
