// Test tool (not a deliverable): stores an image given as raw doubles in the output form it is linked with.
//
//   output_store_<form> INPUT PATH [MIN MAX]
//
// INPUT ("-": standard input) holds the text line "width height" and then width x height
// little-endian doubles, row by row. The image is stored with StoreImageFile_Raw, with the
// range scan of its values unless MIN and MAX are given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "imageio/error.h"
#include "imageio/rangescan.h"
#include "imageio/sif_r.h"

namespace {

// The image rows, freed however the run ends.
struct Rows {
  double** rows = nullptr;
  int height = 0;
  ~Rows() {
    for (int y = 0; y < height; ++y) std::free(rows[y]);
    std::free(rows);
  }
};

}  // namespace

int run(int argc, char** argv) {
  if (argc != 3 && argc != 5) Error("usage: output_store INPUT PATH [MIN MAX]");
  const bool fromStdin = std::strcmp(argv[1], "-") == 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> input(fromStdin ? nullptr : std::fopen(argv[1], "rb"),
                                                         &std::fclose);
  std::FILE* in = fromStdin ? stdin : input.get();
  if (!in) Error(std::string(argv[1]) + " : cannot open.");
  int width = 0, height = 0;
  if (std::fscanf(in, "%d %d", &width, &height) != 2 || std::fgetc(in) != '\n' || width < 1 || height < 1)
    Error(std::string(argv[1]) + " : bad header.");
  Rows image;
  image.rows = static_cast<double**>(std::calloc(static_cast<std::size_t>(height), sizeof(double*)));
  if (!image.rows) Error("no memory.");
  image.height = height;
  double** rows = image.rows;
  for (int y = 0; y < height; ++y) {
    rows[y] = static_cast<double*>(std::malloc(sizeof(double) * static_cast<std::size_t>(width)));
    if (!rows[y]) Error("no memory.");
    for (int x = 0; x < width; ++x) {
      unsigned char b[8];
      if (std::fread(b, 1, 8, in) != 8) Error(std::string(argv[1]) + " : too few values.");
      std::uint64_t bits = 0;
      for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
      std::memcpy(&rows[y][x], &bits, 8);
    }
  }
  RangeScan scan = ScanRows(rows, width, height);
  if (argc == 5) {
    scan.min = std::strtod(argv[3], nullptr);
    scan.max = std::strtod(argv[4], nullptr);
  }
  StoreImageFile_Raw(argv[2], width, height, scan.min, scan.max, rows);
  return 0;
}
