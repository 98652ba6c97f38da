// Fuzz target: any frame stack file, unpacked in memory, ends as frames or as one of the
// unpacker's messages. The last byte of the input picks the range list.
#include <cstdint>
#include <cstdio>

#include "imageio/bytesource.h"
#include "imageio/error.h"

// The unpacker's reading lives in its program module, compiled here with `run` renamed.
#define run frameunpack_run
#include "camera/frameunpack.cpp"
#undef run

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The statistics lines are not what is tested: keep them out of the fuzzer's log.
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Every frame, frames passed before and between selected ones, and a bound that names none.
  static const char* const kLists[] = {"-", "1,3-", "0", "2-2,,5", ""};
  const char* list = size > 0 ? kLists[data[size - 1] % 5] : "-";
  ByteSource source = ByteSource::Memory(data, size);
  try {
    UnpackFrames(source, list, "/dev/null", InputFiles());
  } catch (const Failure&) {
  }
  std::fflush(stdout);
  return 0;
}
