// seqsaturation: lists the frames of a HIS sequence with the saturated pixel count of 8-, 16- and 32-bit frames.
#include <cstdint>
#include <cstdio>

#include "camera/hiswalk.h"

namespace {

// A pixel is saturated when every one of its bytes is 0xFF.
bool SaturationLine(HisInput& input, const HisFrame& frame, std::uint32_t index) {
  unsigned bytes = StartPixelFrame(input, frame, index);
  if (bytes == 0) return true;
  const std::uint32_t full = bytes == 4 ? 0xFFFFFFFFu : (1u << 8 * bytes) - 1;
  std::uint32_t saturated = 0;  // at most 65535 × 65535 pixels
  input.ReadPixels(bytes, frame.Pixels(), [&](std::uint32_t value) { saturated += value == full; });
  std::printf("\t%u\n", saturated);
  return true;
}

}  // namespace

int run(int argc, char** argv) {
  return RunHisLister(argc, argv, "usage : seqsaturation HIS_file", SaturationLine);
}
