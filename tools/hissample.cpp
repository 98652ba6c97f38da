// Writes a sample HIS image sequence: two blocks of 16-bit frames with time stamps, comments and saturated pixels.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/im_frame.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage : hissample file.his\n");
    return 1;
  }
  // Block 1 holds frames 0 to 2 and announces another block; block 2 holds frames 3 and 4.
  // Every frame is 32 x 16 pixels, a ramp that rises from frame to frame; frame k has k
  // saturated pixels (65535) in its first row, and frames 0 and 3 carry a comment.
  constexpr int kWidth = 32, kHeight = 16, kFrames = 5;
  std::string bytes;
  for (int k = 0; k < kFrames; ++k) {
    const std::string comment = k == 0 ? "hissample: first block" : k == 3 ? "second block" : "";
    ImFrame f;
    f.comment = static_cast<std::uint16_t>(comment.size());
    f.width = kWidth;
    f.height = kHeight;
    f.time = 0.25 * k;
    if (k == 0) {
      f.count = 3;
      f.more = 1;
    } else if (k == 3) {
      f.count = 2;
    }
    bytes += ImHeader(f) + comment;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        PutPixel(bytes, y == 0 && x < k ? 65535u : static_cast<unsigned>(1000 * k + 10 * y + x));
  }
  std::ofstream out(argv[1], std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "%s : write error.\n", argv[1]);
    return 1;
  }
  return 0;
}
