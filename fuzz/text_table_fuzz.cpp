// Fuzz target: any text table, read in memory, ends as TIFF frames or as one of gridtiff's
// messages.
#include <cstdint>
#include <cstdio>

#include "imageio/bytesource.h"
#include "imageio/error.h"

// The table reading lives in the program module, compiled here with `run` renamed.
#define run gridtiff_run
#include "camera/gridtiff.cpp"
#undef run

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The range line is not what is tested: keep it out of the fuzzer's log.
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteSource source = ByteSource::Memory(data, size);
  try {
    TableToTiff(source, "/dev/null", InputFiles());
  } catch (const Failure&) {
  }
  std::fflush(stdout);
  return 0;
}
