// Fuzz target: any byte sequence, walked in memory by each of the four HIS listers, ends with
// the summary line or one of their messages.
#include <cstdint>
#include <cstdio>

#include "camera/hiswalk.h"
#include "imageio/bytesource.h"
#include "imageio/error.h"

// The listers' per-frame work lives in their program modules; they are compiled here, each
// under its own name for `run`, so that one input reaches all four.
#define run seqmeans_run
#include "camera/seqmeans.cpp"
#undef run
#define run seqsaturation_run
#include "camera/seqsaturation.cpp"
#undef run
#define run seqtimes_run
#include "camera/seqtimes.cpp"
#undef run
#define run seqcomments_run
#include "camera/seqcomments.cpp"
#undef run

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The listers' lines are not what is tested: keep them out of the fuzzer's log.
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (HisFrameWork work : {MeanLine, SaturationLine, TimeLine, CommentLine}) {
    ByteSource source = ByteSource::Memory(data, size);
    try {
      ListHisSequence(source, work);
    } catch (const Failure&) {
    }
  }
  // As standard input, where every skip reads.
  ByteSource source = ByteSource::Memory(data, size);
  HisInput input(source, false);
  try {
    WalkHisSequence(input, TimeLine);
  } catch (const Failure&) {
  }
  std::fflush(stdout);
  return 0;
}
