// seqmeans: lists the frames of a HIS sequence with the mean pixel value of 8-, 16- and 32-bit frames.
#include <cstdint>
#include <cstdio>

#include "camera/hiswalk.h"

namespace {

bool MeanLine(HisInput& input, const HisFrame& frame, std::uint32_t index) {
  unsigned bytes = StartPixelFrame(input, frame, index);
  if (bytes == 0) return true;
  if (frame.Pixels() == 0) {
    std::printf("\n");
    return true;
  }
  std::uint64_t sum = 0;  // at most 2^32 pixels below 2^32 each
  input.ReadPixels(bytes, frame.Pixels(), [&](std::uint32_t value) { sum += value; });
  double mean = static_cast<double>(sum) / static_cast<std::uint16_t>(frame.width);
  mean /= static_cast<std::uint16_t>(frame.height);
  std::printf("\t%lf\n", mean);
  return true;
}

}  // namespace

int run(int argc, char** argv) {
  return RunHisLister(argc, argv, "usage : seqmeans HIS_file", MeanLine);
}
