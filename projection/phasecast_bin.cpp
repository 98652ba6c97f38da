// Frame stack conversion programs: the selected views, converted, as the frames of one stack file.
//
// Variants: CONVERTER_RR (gradforge_bin, GRADFORGE with Dp / SDD), CONVERTER_XP
// (phasecast_bin) and CONVERTER_XT (transcast_bin); the two RI variants differ only in the
// PHASECAST form they link.
#include <cstdlib>

#include "imageio/args.h"
#include "imageio/csi_f.h"
#include "imageio/error.h"
#include "imageio/samefile.h"
#include "imageio/framestack.h"
#include "imageio/vlr.h"
#include "projection/viewconvert.h"

#if defined(CONVERTER_RR) + defined(CONVERTER_XP) + defined(CONVERTER_XT) != 1
#error "build the frame stack module with exactly one of CONVERTER_RR, CONVERTER_XP and CONVERTER_XT"
#endif

#ifdef CONVERTER_RR
static const char kUsage[] = "usage : gradforge_bin RR/ nameFile VLR_file SDD {-}Dp DPC.bin";
static const int kArguments = 6;
#else
#ifdef CONVERTER_XP
static const char kUsage[] = "usage : phasecast_bin RI/ nameFile VLR_file XP.bin";
#else
static const char kUsage[] = "usage : transcast_bin RI/ nameFile VLR_file XT.bin";
#endif
static const int kArguments = 4;
#endif

int run(int argc, char** argv) {
  if (argc != kArguments + 1) Error(kUsage);

  int maxW = 0, maxH = 0, n = 0;
  char** paths = CheckSliceImages_Float(argv[1], argv[2], &maxW, &maxH, &n, nullptr);
  VLR* vlr = ViewRangeListWithLeftAndRightMargin(n, argv[3]);

  InputFiles().AddStack(paths, n, argv[2], argv[3]).CheckStreamOutput(argv[kArguments]);
  FrameStackWriter output(argv[kArguments]);
  int frames = 0;
  for (int v = 0; v < n; ++v) frames += vlr[v].selected ? 1 : 0;
  output.Header(maxW, maxH, frames);

  ViewConverter convert;
#ifdef CONVERTER_RR
  convert.factor = RefractionFactor(argv[4], argv[5], DpBound::kRefused);
#endif

  // The header announced maxW x maxH frames from the list's image headers; the writer cuts
  // an image that has grown since to that size.
  ForEachConvertedView(paths, vlr, n, convert,
                       [&](int, double** image, int w, int h) { output.Frame(image, w, h); });
  output.Close();
  std::free(vlr);
  std::free(paths);
  return 0;
}
