// The end of each image in the per-image programs: statistics line, TIFF file, then the memory freed;
// and the whole image loop of the programs that convert every listed image in place.
//
// Used by gradforge_u8, gradforge_f64, phasecast_u16, phasecast_f64, gradsum_* and phasediff_*.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "imageio/outname.h"
#include "imageio/rangescan.h"
#include "imageio/rif_r.h"
#include "imageio/sif_r.h"

// Prints "number min max", stores the first `height` rows of `width` values as
// "outDir/listed name" (the path from nameOffset on) in the deliverable's output form, then
// frees all `allocated` rows from the last to the first and the row array.
inline void StoreImage(int number, const RangeScan& range, const char* outDir, const char* path,
                       std::size_t nameOffset, double** rows, int width, int height,
                       int allocated) {
  std::printf("%d\t%lf\t%lf\n", number, range.min, range.max);
  char name[kNameSize];
  JoinName(name, outDir, path + nameOffset);
  StoreImageFile_Raw(name, width, height, range.min, range.max, rows);
  for (int y = allocated - 1; y >= 0; --y) std::free(rows[y]);
  std::free(rows);
}

// Reads each of the n listed images, converts it in place with convert(rows, width, height),
// then prints its statistics line and stores it with StoreImage, and frees its path. Used by
// gradsum and phasediff.
template <class Convert>
void ConvertEachImage(char** paths, int n, const char* outDir, std::size_t nameOffset,
                      Convert convert) {
  for (int i = 0; i < n; ++i) {
    int w = 0, h = 0;
    double** rows = nullptr;
    ReadImageFile_Raw(paths[i], &w, &h, &rows);
    convert(rows, w, h);
    StoreImage(i, ScanRows(rows, w, h), outDir, paths[i], nameOffset, rows, w, h, h);
    std::free(paths[i]);
  }
}
