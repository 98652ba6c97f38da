// Text table to TIFF: each frame of a table of numbers becomes a float32 TIFF image.
#include <cstdint>
#include <cstdio>

#include "camera/framebuffer.h"
#include "camera/sizeline.h"
#include "camera/tableinput.h"
#include "camera/tablevalue.h"
#include "imageio/error.h"
#include "imageio/samefile.h"
#include "imageio/outname.h"
#include "imageio/sif_f_fast.h"

namespace {

// Writes each frame of the table in `in` as a TIFF named from `format`; prints the overall range.
// An output name that is one of `inputs` is refused before its frame is stored.
void TableToTiff(ByteSource& in, const char* format, const InputFiles& inputs) {
  int width, height, count;
  if (!ReadSizeLine(in, &width, &height, &count)) Error("bad image size.");
  FrameBuffer frame(width, height);

  // The overall range gathers the range the writer leaves after each frame.
  double low = 0.0, high = 0.0;
  char path[kNameSize];
  for (int k = 0; k < count; ++k) {
    // The block grows with the values of the first frame, so a size line that asks for more
    // than the table holds costs no more memory than the values there are.
    for (std::uint64_t j = 0; j < frame.count(); ++j) {
      if (j == frame.capacity()) frame.Reserve(j + 1);
      if (!ReadTableValue(in, &frame.values()[j])) Error("data read error");
    }
    FormatName(path, format, k);
    inputs.CheckOutput(path);
    StoreImageFile_Float(path, width, height, frame.rows(), SIF_F_desc);
    if (k == 0) {
      low = SIF_F_min;
      high = SIF_F_max;
    } else {
      if (SIF_F_min < low) low = SIF_F_min;
      if (SIF_F_max > high) high = SIF_F_max;
    }
  }
  std::printf("%lf\t%lf\n", low, high);
}

}  // namespace

int run(int argc, char** argv) {
  if (argc != 3) Error("usage : gridtiff image.txt TIFF_format");
  const char* format = argv[2];
  CheckNameFormat(format);
  TableInput input(argv[1]);
  InputFiles inputs;
  inputs.AddOperand(argv[1]);
  TableToTiff(input.source(), format, inputs);
  return 0;
}
