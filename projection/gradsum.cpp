// gradsum: integrates every row of every DPC image of a stack into XP rows and stores them as TIFF.
#include <cstdlib>
#include <cstring>

#include "imageio/args.h"
#include "imageio/csi_f.h"
#include "imageio/error.h"
#include "imageio/samefile.h"
#include "projection/rowint.h"
#include "projection/storeimage.h"

int run(int argc, char** argv) {
  if (argc != 4 && argc != 5) Error("usage : gradsum DPC/ nameFile {Dr} XP/");
  int n = 0, maxW = 0;
  char** paths = CheckSliceImages_Float(argv[1], argv[2], &maxW, nullptr, &n, nullptr);
  // One work row, sized by the widest listed image, serves every row of every image.
  int workW = maxW;
  double* work =
      static_cast<double*>(std::malloc(sizeof(double) * static_cast<std::size_t>(workW)));
  if (!work) Error("memory allocation error.");
  double s = 2.0;
  if (argc == 5) {
    const double dr = Atof(argv[3]);
    s = dr + dr;
  }
  const char* outDir = argv[argc - 1];
  const std::size_t nameOffset = std::strlen(argv[1]) + 1;
  InputFiles().AddStack(paths, n, argv[2]).CheckListedOutputs(outDir, paths, n, nameOffset);
  ConvertEachImage(paths, n, outDir, nameOffset, [&](double** rows, int w, int h) {
    if (w > workW) {
      // The file grew since its header was checked: widen the work row rather than overrun it.
      double* wider = static_cast<double*>(
          std::realloc(work, sizeof(double) * static_cast<std::size_t>(w)));
      if (!wider) Error("memory allocation error.");
      work = wider;
      workW = w;
    }
    for (int y = 0; y < h; ++y) {
      double* row = rows[y];
      IntegrateCentralDifference(row, work, w);
      for (int k = 0; k < w; ++k) row[k] = work[k] * s;
    }
  });
  std::free(work);
  std::free(paths);
  return 0;
}
