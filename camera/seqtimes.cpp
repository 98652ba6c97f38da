// seqtimes: lists the frames of a HIS sequence with their time stamps.
#include <cstdint>
#include <cstdio>

#include "camera/hiswalk.h"

namespace {

// The line comes before the file type test, so a frame of unknown type is still listed.
bool TimeLine(HisInput& input, const HisFrame& frame, std::uint32_t index) {
  std::printf("%u\t%lf\t%hd\t%hd\t%hd\n", index, frame.timeStamp, frame.width, frame.height,
              frame.PrintedType());
  SkipFrameData(input, frame);
  return true;
}

}  // namespace

int run(int argc, char** argv) {
  return RunHisLister(argc, argv, "usage : seqtimes HIS_file", TimeLine);
}
