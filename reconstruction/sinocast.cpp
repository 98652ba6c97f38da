// Sinogram programs: one sinogram per layer from the converted rows of the selected views.
//
// Built for RI input (CONVERTER_XP: sinocast, PHASECAST in its XP form) and for RR input
// (CONVERTER_RR: sinoforge, GRADFORGE with Dp / SDD and, given Dr, the central-difference
// integration of every gathered row). The TIFF output form is the one the deliverable links.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "imageio/args.h"
#include "imageio/csi_f.h"
#include "imageio/error.h"
#include "imageio/listfit.h"
#include "imageio/samefile.h"
#include "imageio/outname.h"
#include "imageio/rangescan.h"
#include "imageio/sif_r.h"
#include "imageio/vlr.h"
#include "projection/viewconvert.h"

#if defined(CONVERTER_RR) + defined(CONVERTER_XP) != 1 || defined(CONVERTER_XT)
#error "build the sinogram module with exactly one of CONVERTER_RR and CONVERTER_XP"
#endif

#ifdef CONVERTER_RR
#include "projection/rowint.h"
#endif

namespace {

#ifdef CONVERTER_RR
const char kUsage[] =
    "usage : sinoforge RR/ nameFile VLR_file {layer1 layer2} SDD {-}Dp {Dr} SG_format";
#else
const char kUsage[] = "usage : sinocast RI/ nameFile VLR_file {layer1 layer2} SG_format";
#endif

}  // namespace

int run(int argc, char** argv) {
  const int count = argc - 1;
#ifdef CONVERTER_RR
  if (count < 6 || count > 9) Error(kUsage);
  const bool withLayers = count >= 8;
  const bool withDr = count == 7 || count == 9;
#else
  if (count != 4 && count != 6) Error(kUsage);
  const bool withLayers = count == 6;
#endif
  const char* sgFormat = argv[count];

  int Nr = 0, H = 0, n = 0;
  char** paths = CheckSliceImages_Float(argv[1], argv[2], &Nr, &H, &n, nullptr);
  VLR* vlr = ViewRangeListWithLeftAndRightMargin(n, argv[3]);

  const int nUsed = SelectedViewRun(vlr, n);

  const LayerRange layers = ReadLayerRange(withLayers ? argv + 4 : nullptr, H);
  const int layer1 = layers.first, layer2 = layers.last;
  const int Nl = layer2 - layer1 + 1;

  // Layer pointers, row pointers (row i of layer l is row l * nUsed + i) and one value block.
  // Nl, nUsed and Nr are each below 2^31, so the row count cannot overflow 64 bits; a value
  // count beyond what can be addressed is an allocation that fails.
  const std::uint64_t rows = static_cast<std::uint64_t>(Nl) * static_cast<std::uint64_t>(nUsed);
  const bool addressable = rows <= SIZE_MAX / sizeof(double) / static_cast<std::uint64_t>(Nr);
  double*** SG =
      static_cast<double***>(std::malloc(sizeof(double**) * static_cast<std::size_t>(Nl)));
  if (!SG) Error("memory allocation error.");
  double** rowPointers =
      addressable ? static_cast<double**>(std::malloc(sizeof(double*) * rows)) : nullptr;
  if (!rowPointers) Error("memory allocation error.");
  double* block =
      static_cast<double*>(std::malloc(sizeof(double) * rows * static_cast<std::size_t>(Nr)));
  if (!block) Error("memory allocation error.");
  for (std::size_t r = 0; r < rows; ++r) rowPointers[r] = block + r * static_cast<std::size_t>(Nr);
  for (int l = 0; l < Nl; ++l) SG[l] = rowPointers + static_cast<std::size_t>(l) * nUsed;

  // Only the rows of the layer range are converted.
  ViewConverter convert;
  convert.Only(layers);
#ifdef CONVERTER_RR
  const int at = withLayers ? 6 : 4;
  convert.factor = RefractionFactor(argv[at], argv[at + 1], DpBound::kRefused);
  if (withDr) {
    const double Dr = Atof(argv[count - 1]);
    if (Dr < 1e-9) Error("bad interval of detectors.");
    convert.factor = (convert.factor * Dr) * 2;
  }
#endif

  // Every output name is checked before the first view is read, so a format or a name that
  // cannot be used never costs the whole view pass.
  char name[kNameSize];
  CheckNameFormat(sgFormat);
  for (int l = 0; l < Nl; ++l) FormatName(name, sgFormat, layer1 + l);
  InputFiles().AddStack(paths, n, argv[2], argv[3])
      .CheckOutputs(sgFormat, layer1, layer1 + Nl - 1);

  int i = 0;  // ordinal of the view among the selected ones: its row in every sinogram
  ForEachConvertedView(paths, vlr, n, convert, [&](int, double** image, int w, int h) {
    // The list holds the image's header size; an image that has grown since cannot
    // reach beyond the Nr columns of a sinogram row.
    CutToListSize(image, &w, &h, Nr, H);
    const int cols = w;
    for (int y = 0; y < h; ++y) {
      if (layer1 <= y && y <= layer2) {
        double* target = SG[y - layer1][i];
#ifdef CONVERTER_RR
        if (withDr) {
          IntegrateCentralDifference(image[y], target, cols);
        } else {
          for (int x = 0; x < cols; ++x) target[x] = image[y][x];
        }
#else
        for (int x = 0; x < cols; ++x) target[x] = image[y][x];
#endif
        for (int x = cols; x < Nr; ++x) target[x] = 0.0;
      }
      std::free(image[y]);
    }
    std::free(image);
    for (int y = h > layer1 ? h : layer1; y <= layer2; ++y)
      for (int x = 0; x < Nr; ++x) SG[y - layer1][i][x] = 0.0;
    ++i;
  });
  std::free(vlr);
  std::free(paths);

  for (int l = 0; l < Nl; ++l) {
    const RangeScan scan = ScanRows(SG[l], Nr, nUsed);
    std::printf("%d\t%lf\t%lf\n", layer1 + l, scan.min, scan.max);
    FormatName(name, sgFormat, layer1 + l);
    StoreImageFile_Raw(name, Nr, nUsed, scan.min, scan.max, SG[l]);
  }

  std::free(block);
  std::free(rowPointers);
  std::free(SG);
  return 0;
}
