// Writes the built-in sample stack: a few 16-bit RI projections of a disc, with a name file.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/tiff_build.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage : samplestack DIR/\n");
    return 1;
  }
  const std::string dir = argv[1];
  const int width = 64, height = 8, views = 12;
  std::ofstream names(dir + "/names.txt");
  for (int v = 0; v < views; ++v) {
    TiffImage image;
    image.width = width;
    image.height = height;
    image.bits = 16;
    image.values.resize(static_cast<std::size_t>(width) * height);
    // A disc of radius 16 off the axis by 6 detectors: its path length along each ray.
    const double angle = v * M_PI / views, cx = 6.0 * std::cos(angle);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const double d = x - 31.5 - cx;
        const double path = d * d < 256.0 ? 2.0 * std::sqrt(256.0 - d * d) : 0.0;
        image.values[static_cast<std::size_t>(y) * width + x] =
            std::floor(60000.0 * std::exp(-0.02 * path) + 0.5);
      }
    char name[32];
    std::snprintf(name, sizeof name, "view%02d.tif", v);
    const Bytes bytes = MakeTiff(image);
    std::ofstream(dir + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    names << name << "\n";
  }
  return names ? 0 : 1;
}
