// Writes a benchmark RI stack: views of 16-bit projections of an off-centre disc, with a name file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tools/tiff_build.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage : stack_genstack DIR/ views width height\n");
    return 1;
  }
  const std::string dir = argv[1];
  const int views = std::atoi(argv[2]), width = std::atoi(argv[3]), height = std::atoi(argv[4]);
  std::ofstream names(dir + "/names.txt");
  TiffImage image;
  image.width = width;
  image.height = height;
  image.bits = 16;
  image.rowsPerStrip = 8;
  image.values.resize(static_cast<std::size_t>(width) * height);
  const double radius = width / 4.0;
  for (int v = 0; v < views; ++v) {
    // Path length through the disc along each ray, attenuated; the disc circles the axis.
    const double centre = (width - 1) / 2.0 + radius / 2 * std::cos(v * M_PI / views);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const double d = x - centre;
        const double path =
            d * d < radius * radius ? 2.0 * std::sqrt(radius * radius - d * d) : 0.0;
        image.values[static_cast<std::size_t>(y) * width + x] =
            std::floor(60000.0 * std::exp(-0.004 * path * (1.0 + 0.001 * y)) + 0.5);
      }
    char name[32];
    std::snprintf(name, sizeof name, "view%03d.tif", v);
    const Bytes bytes = MakeTiff(image);
    std::ofstream(dir + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    names << name << "\n";
  }
  return names ? 0 : 1;
}
