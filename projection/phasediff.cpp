// phasediff: takes the central difference of every row of every XP image of a stack, stored as TIFF.
#include <cstdlib>
#include <cstring>

#include "imageio/args.h"
#include "imageio/csi_f.h"
#include "imageio/error.h"
#include "imageio/samefile.h"
#include "projection/rowdiff.h"
#include "projection/storeimage.h"

int run(int argc, char** argv) {
  if (argc != 4 && argc != 5) Error("usage : phasediff XP/ nameFile {Dr} DPC/");
  int n = 0;
  char** paths = CheckSliceImages_Float(argv[1], argv[2], nullptr, nullptr, &n, nullptr);
  // The neighbours of a column lie two columns apart, so without Dr the divisor is 2: a row 1, 4,
  // 9 becomes 2, 4, -2.
  double d = 2.0;
  if (argc == 5) {
    const double dr = Atof(argv[3]);
    d = dr + dr;
    if (d <= 0) Error("bad interval of detectors.");
  }
  const char* outDir = argv[argc - 1];
  // Skips the directory and its slash, leaving the listed name that StoreImage joins to outDir.
  const std::size_t nameOffset = std::strlen(argv[1]) + 1;
  InputFiles().AddStack(paths, n, argv[2]).CheckListedOutputs(outDir, paths, n, nameOffset);
  ConvertEachImage(paths, n, outDir, nameOffset, [d](double** rows, int w, int h) {
    for (int y = 0; y < h; ++y) DifferenceRow(rows[y], w, d);
  });
  // ConvertEachImage has already freed each path string, so only the pointer array is left.
  std::free(paths);
  return 0;
}
