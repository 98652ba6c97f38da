// framepack: packs the images of a stack, zero-padded to the largest size, into one frame stack file.
#include <cstdlib>

#include "imageio/csi_f.h"
#include "imageio/error.h"
#include "imageio/samefile.h"
#include "imageio/framestack.h"
#include "imageio/rif_r.h"

int run(int argc, char** argv) {
  if (argc != 4) Error("usage : framepack RAW/ nameFile file.bin");
  int width = 0, height = 0, count = 0;
  char** paths = CheckSliceImages_Float(argv[1], argv[2], &width, &height, &count, nullptr);
  InputFiles().AddStack(paths, count, argv[2]).CheckStreamOutput(argv[3]);
  FrameStackWriter out(argv[3]);
  out.Header(width, height, count);
  for (int i = 0; i < count; ++i) {
    int w = 0, h = 0;
    double** rows = nullptr;
    ReadImageFile_Raw(paths[i], &w, &h, &rows);
    out.Frame(rows, w, h);
    std::free(paths[i]);
  }
  out.Close();
  std::free(paths);
  return 0;
}
