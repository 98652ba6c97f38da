// gradforge / phasecast: converts each selected view of a stack, block-averages it and stores it as TIFF.
//
// Built with CONVERTER_RR: RR views to DPC images with GRADFORGE and the factor Dp / SDD.
// Built with CONVERTER_XP: RI views to XP images with PHASECAST.
#include <cstdlib>
#include <cstring>

#include "imageio/args.h"
#include "imageio/csi_f.h"
#include "imageio/error.h"
#include "imageio/samefile.h"
#include "imageio/rangescan.h"
#include "imageio/vlr.h"
#include "projection/blockmean.h"
#include "projection/storeimage.h"
#include "projection/viewconvert.h"

#if defined(CONVERTER_RR) + defined(CONVERTER_XP) != 1 || defined(CONVERTER_XT)
#error "build phasecast_raw with exactly one of CONVERTER_RR and CONVERTER_XP"
#endif

int run(int argc, char** argv) {
#ifdef CONVERTER_RR
  if (argc != 9) Error("usage : gradforge RR/ nameFile VLR_file Bx By SDD {-}Dp DPC/");
#else
  if (argc != 7) Error("usage : phasecast RI/ nameFile VLR_file Bx By XP/");
#endif
  int n = 0;
  char** paths = CheckSliceImages_Float(argv[1], argv[2], nullptr, nullptr, &n, nullptr);
  VLR* views = ViewRangeListWithLeftAndRightMargin(n, argv[3]);
  const int bx = AtoiClamped(argv[4]);
  if (bx <= 0) Error("bad block size.");
  const int by = AtoiClamped(argv[5]);
  if (by <= 0) Error("bad block size.");
  ViewConverter convert;
#ifdef CONVERTER_RR
  convert.factor = RefractionFactor(argv[6], argv[7], DpBound::kRefused);
#endif
  const char* outDir = argv[argc - 1];
  // Every path is the input directory, "/" and the name as listed.
  const std::size_t nameOffset = std::strlen(argv[1]) + 1;
  InputFiles().AddStack(paths, n, argv[2], argv[3])
      .CheckListedOutputs(outDir, paths, n, nameOffset, views);
  ForEachConvertedView(paths, views, n, convert, [&](int i, double** rows, int w, int h) {
    int nbx = 0, nby = 0;
    BlockAverage(w, h, rows, bx, by, &nbx, &nby);
    StoreImage(i, ScanRows(rows, nbx, nby), outDir, paths[i], nameOffset, rows, nbx, nby, h);
  });
  std::free(views);
  std::free(paths);
  return 0;
}
