// Test tool: writes a GIF stream of grey-table or RGB images from raw pixel files, for peer decoders.
// usage: gif_tool out.gif screenWidth screenHeight {gray|rgb width height pixels.raw}...
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "imageio/sgif.h"

// Packs raw pixel files into one GIF stream, one image for each group of four arguments.
// InitStoreGIF must come first and TermStoreGIF last, with the images stored between them in
// argument order. Grey pixels go to StoreGIF as rows pointing into the file's bytes, RGB pixels
// are first split into three planes for StoreGIF_RGB. The exit status is 2 for a wrong argument
// count and 1 when a file fails.
int main(int argc, char** argv) {
  if (argc < 4 || (argc - 4) % 4 != 0) {
    std::fputs("usage: gif_tool out.gif screenWidth screenHeight {gray|rgb width height pixels.raw}...\n", stderr);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  InitStoreGIF(out, std::atoi(argv[2]), std::atoi(argv[3]), StoreGIF_Gray, StoreGIF_Gray, StoreGIF_Gray);
  for (int i = 4; i < argc; i += 4) {
    const bool rgb = argv[i][0] == 'r';
    const int w = std::atoi(argv[i + 1]), h = std::atoi(argv[i + 2]);
    // The file must hold at least this many bytes: 4 x 2 pixels need 8 as grey and 24 as RGB.
    const std::size_t n = static_cast<std::size_t>(w) * h * (rgb ? 3 : 1);
    std::vector<unsigned char> raw(n);
    std::FILE* in = std::fopen(argv[i + 3], "rb");
    if (!in || std::fread(raw.data(), 1, n, in) != n) return 1;
    std::fclose(in);
    if (rgb) {
      std::vector<unsigned char> plane[3];
      std::vector<unsigned char*> rows[3];
      for (int p = 0; p < 3; ++p) {
        plane[p].resize(n / 3);
        // Pixel k has its samples at 3k to 3k + 2, so green of pixel 2 comes from raw[7].
        for (std::size_t k = 0; k < n / 3; ++k) plane[p][k] = raw[3 * k + p];
        for (int y = 0; y < h; ++y) rows[p].push_back(plane[p].data() + static_cast<std::size_t>(y) * w);
      }
      StoreGIF_RGB(out, 0, 0, w, h, rows[0].data(), rows[1].data(), rows[2].data());
    } else {
      std::vector<unsigned char*> rows;
      for (int y = 0; y < h; ++y) rows.push_back(raw.data() + static_cast<std::size_t>(y) * w);
      StoreGIF(out, 0, 0, w, h, nullptr, nullptr, nullptr, rows.data());
    }
  }
  TermStoreGIF(out);
  return std::fclose(out) == 0 ? 0 : 1;
}
