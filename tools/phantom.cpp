// Writes RI or RR projection stacks of the analytic phantom as float32 TIFF, with name file and view range list beside them.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imageio/error.h"
#include "imageio/outname.h"
#include "imageio/rangescan.h"
#include "imageio/sif_r.h"
#include "reconstruction/tomo_fbp.h"
#include "reconstruction/tomo_phantom.h"

namespace {

// Simulates a parallel-beam scan of the analytic phantom and stores one float image per view
// angle. For each view, Run fills a shared pixel block from PhantomProjection, scans its value
// range and stores it under a numbered name. The name file and the view range list follow only
// after the last image. A Failure raised on the way ends in main as a line on standard error and
// status 1.
constexpr const char* kUsage = "usage : phantom RI|RR DIR/ width height views";
constexpr double kOpenBeam = 1000.0;  // RI: intensity without the object
constexpr double kBaseline = 100.0;   // RR: value without refraction
constexpr double kDpcScale = 100.0;   // RR: SDD / Dp of the stack (tomoforge SDD 1, Dp 0.01)

int Run(int argc, char** argv) {
  if (argc != 6) Error(kUsage);
  const std::string kind = argv[1];
  const bool ri = kind == "RI";
  if (!ri && kind != "RR") Error(kUsage);
  const char* dir = argv[2];
  const int width = std::atoi(argv[3]), height = std::atoi(argv[4]), views = std::atoi(argv[5]);
  if (width < 16 || height < 1 || views < 1 || width > 65536 || height > 65536)
    Error("bad phantom size.");
  const PhantomGeometry g = PhantomFor(width);
  std::vector<double> block(static_cast<std::size_t>(width) * height);
  std::vector<double*> rows(height);
  char name[kNameSize], path[kNameSize];
  std::string names;
  for (int v = 0; v < views; ++v) {
    const double theta = v * kPi / views;
    for (int y = 0; y < height; ++y) {
      rows[y] = block.data() + static_cast<std::size_t>(y) * width;
      for (int x = 0; x < width; ++x) {
        const double u = x - g.Or;
        rows[y][x] = ri ? kOpenBeam * std::exp(-PhantomProjection(g, y, theta, u))
                        : kBaseline + kDpcScale * (PhantomProjection(g, y, theta, u + 0.5) -
                                                   PhantomProjection(g, y, theta, u - 0.5));
      }
    }
    const RangeScan range = ScanRows(rows.data(), width, height);
    FormatName(name, "view%04d.tif", v);
    JoinName(path, dir, name);
    StoreImageFile_Raw(path, width, height, range.min, range.max, rows.data());
    names += std::string(name) + "\n";
  }
  // The name file and the view range list go beside the image directory, named after it
  // (RI/ gives RI.names.txt and RI.vlr.txt), so that the directory holds only the images and
  // its listing forms ("-", "--n", ...) list the stack.
  std::string base = dir;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string vlr = "- " + std::to_string(g.margin) + " " + std::to_string(g.margin) + "\n";
  for (const auto& [file, text] : {std::pair{".names.txt", names}, std::pair{".vlr.txt", vlr}}) {
    std::snprintf(path, sizeof path, "%s%s", base.c_str(), file);
    std::FILE* out = std::fopen(path, "w");
    if (!out) ErrorAbout(path, "file not open.");
    const bool written = std::fputs(text.c_str(), out) >= 0;
    if (std::fclose(out) != 0 || !written) ErrorAbout(path, "write error.");
  }
  std::printf("%s stack: %d views of %d x %d, rotation axis %g, margins %d; "
              "%s.names.txt, %s.vlr.txt\n",
              kind.c_str(), views, width, height, g.Or, g.margin, base.c_str(), base.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "%s\n", failure.line.c_str());
    return 1;
  }
}
