// phasecast_gif: the selected views of an RI stack as XP, block-averaged, in one grey GIF file.
#include <cstdio>
#include <cstdlib>

#include "imageio/args.h"
#include "imageio/csi_f.h"
#include "imageio/error.h"
#include "imageio/listfit.h"
#include "imageio/samefile.h"
#include "imageio/outfile.h"
#include "imageio/rangescan.h"
#include "imageio/sgif.h"
#include "imageio/vlr.h"
#include "projection/blockmean.h"
#include "projection/viewconvert.h"

#ifndef CONVERTER_XP
#error "build phasecast_gif with CONVERTER_XP"
#endif

namespace {

constexpr int kGifSizeLimit = 65535;  // the GIF's position and size fields hold 16 bits

// Blocks of size `block` that cover `size` pixels, in 64 bits so that nothing overflows.
long long Blocks(int size, int block) { return (static_cast<long long>(size) + block - 1) / block; }

// The grey code of one block mean: the range from lo to hi maps to 0..255, rounded to the
// nearest, values outside it to 0 or 255, NaN to 0. A result outside 0..255, which only
// rounding in v * scale + offset can give, is clamped rather than converted out of range.
unsigned char GreyCode(double v, double lo, double hi, double scale, double offset) {
  if (v < lo) return 0;
  if (v > hi) return 255;
  const double c = v * scale + offset;
  if (!(c >= 0.0)) return 0;
  if (c >= 256.0) return 255;
  return static_cast<unsigned char>(static_cast<int>(c));
}

}  // namespace

int run(int argc, char** argv) {
  if (argc != 6 && argc != 7 && argc != 9)
    Error("usage : phasecast_gif RI/ nameFile VLR_file Bx By {{min max} XP.gif}");
  int maxWidth = 0, maxHeight = 0, count = 0;
  char** paths = CheckSliceImages_Float(argv[1], argv[2], &maxWidth, &maxHeight, &count, nullptr);
  VLR* vlr = ViewRangeListWithLeftAndRightMargin(count, argv[3]);
  const int bx = AtoiClamped(argv[4]);
  if (bx <= 0) Error("bad block size.");
  const int by = AtoiClamped(argv[5]);
  if (by <= 0) Error("bad block size.");

  const bool gif = argc != 6;
  const bool fixedRange = argc == 9;
  double min = 0.0, max = 0.0, scale = 0.0, offset = 0.0;
  if (fixedRange) {
    min = Atof(argv[6]);
    max = Atof(argv[7]);
    if (min >= max) Error("bad value range.");
    scale = 255.0 / (max - min);
    offset = 0.5 - min * scale;
  }

  std::FILE* out = nullptr;
  const char* outName = argv[argc - 1];
  const bool toStdout = outName[0] == '-';
  if (gif) {
    const long long screenWidth = Blocks(maxWidth, bx), screenHeight = Blocks(maxHeight, by);
    if (screenWidth > kGifSizeLimit || screenHeight > kGifSizeLimit)
      Error("image too large for GIF (above 65535).");
    InputFiles().AddStack(paths, count, argv[2], argv[3]).CheckStreamOutput(outName);
    out = toStdout ? stdout : std::fopen(outName, "wb");
    if (!out) Error("file not open.");
    InitStoreGIF(out, static_cast<int>(screenWidth), static_cast<int>(screenHeight), StoreGIF_Gray,
                 StoreGIF_Gray, StoreGIF_Gray);
  }

  const ViewConverter convert;
  ForEachConvertedView(paths, vlr, count, convert, [&](int i, double** rows, int w, int h) {
    int nbx = 0, nby = 0;
    // The screen was sized from the list's image headers; an image that has grown since is
    // cut to that size, so that its blocks stay within the screen.
    CutToListSize(rows, &w, &h, maxWidth, maxHeight);
    BlockAverage(w, h, rows, bx, by, &nbx, &nby);
    if (!fixedRange) {
      const RangeScan range = ScanRows(rows, nbx, nby);
      min = range.min;
      max = range.max;
    }
    if (!gif) {
      std::printf("%d\t%lf\t%lf\n", i, min, max);
    } else {
      if (!fixedRange) {
        scale = min >= max ? 1.0 : 255.0 / (max - min);
        offset = 0.5 - scale * min;
      }
      // The byte rows handed to the GIF writer: each image row's own buffer.
      unsigned char** codes =
          static_cast<unsigned char**>(std::malloc(static_cast<std::size_t>(nby) * sizeof(unsigned char*)));
      if (!codes) Error("memory allocation error.");
      // Byte k of a row lies within value k / 8 <= k, which has been read by then.
      for (int j = 0; j < nby; ++j) {
        unsigned char* bytes = reinterpret_cast<unsigned char*>(rows[j]);
        for (int k = 0; k < nbx; ++k) bytes[k] = GreyCode(rows[j][k], min, max, scale, offset);
        codes[j] = bytes;
      }
      StoreGIF(out, 0, 0, nbx, nby, nullptr, nullptr, nullptr, codes);
      std::free(codes);
    }
    for (int y = 0; y < h; ++y) std::free(rows[y]);
    std::free(rows);
  });

  if (gif) {
    TermStoreGIF(out);
    if (!FinishOutput(out, toStdout ? nullptr : outName)) Error("file not stored.");
  }
  std::free(vlr);
  std::free(paths);
  return 0;
}
