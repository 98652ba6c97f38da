// SP image program: every selected RI view, converted to XP, summed along its rows into one column.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "imageio/args.h"
#include "imageio/csi_f.h"
#include "imageio/error.h"
#include "imageio/listfit.h"
#include "imageio/samefile.h"
#include "imageio/rangescan.h"
#include "imageio/sif_r.h"
#include "imageio/vlr.h"
#include "projection/viewconvert.h"

#ifndef CONVERTER_XP
#error "build planecast with CONVERTER_XP"
#endif

namespace {

const char kUsage[] = "usage : planecast RI/ nameFile VLR_file {Dr} SP.tif";

}  // namespace

int run(int argc, char** argv) {
  if (argc != 5 && argc != 6) Error(kUsage);
  const char* output = argv[argc - 1];

  int H = 0, n = 0;
  char** paths = CheckSliceImages_Float(argv[1], argv[2], nullptr, &H, &n, nullptr);
  VLR* vlr = ViewRangeListWithLeftAndRightMargin(n, argv[3]);
  const int nUsed = SelectedViewRun(vlr, n);
  InputFiles().AddStack(paths, n, argv[2], argv[3]).CheckOutput(output);

  // H row pointers into one block of H x nUsed doubles; both counts are below 2^31.
  const std::uint64_t values = static_cast<std::uint64_t>(H) * static_cast<std::uint64_t>(nUsed);
  double** SP = static_cast<double**>(std::malloc(sizeof(double*) * static_cast<std::size_t>(H)));
  if (!SP) Error("memory allocation error.");
  double* block = values <= SIZE_MAX / sizeof(double)
                      ? static_cast<double*>(std::malloc(sizeof(double) * values))
                      : nullptr;
  if (!block) Error("memory allocation error.");
  for (int y = 0; y < H; ++y) SP[y] = block + static_cast<std::size_t>(y) * nUsed;

  const double Dr = argc == 6 ? Atof(argv[4]) : 1.0;

  int k = 0;  // the SP column of the next selected view
  const ViewConverter convert;
  ForEachConvertedView(paths, vlr, n, convert, [&](int, double** image, int w, int h) {
    // The list holds the image's header height; rows beyond H (an image that has grown
    // since) have no place in the SP image, while every column of a row is summed.
    CutToListSize(image, &w, &h, w, H);
    for (int y = 0; y < h; ++y) {
      double s = 0.0;
      for (int x = 0; x < w; ++x) s += image[y][x];
      SP[y][k] = s * Dr;
      std::free(image[y]);
    }
    std::free(image);
    for (int y = h; y < H; ++y) SP[y][k] = 0.0;
    ++k;
  });
  std::free(vlr);
  std::free(paths);

  // Mean and population standard deviation of every row; the range scan runs along.
  RangeScan scan;
  const double m = nUsed;
  for (int y = 0; y < H; ++y) {
    double S = 0.0, Q = 0.0;
    for (int c = 0; c < nUsed; ++c) {
      const double value = SP[y][c];
      S += value;
      Q += value * value;
      scan.Add(value);
    }
    const double mean = S / m;
    double variance = Q / m - mean * mean;
    if (variance < 0) variance = 0;
    std::printf("%d\t%lf\t%lf\n", y, mean, std::sqrt(variance));
  }

  StoreImageFile_Raw(output, nUsed, H, scan.min, scan.max, SP);
  std::free(block);
  std::free(SP);
  return 0;
}
