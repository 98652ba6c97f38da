// Fuzz target: any byte sequence given to the TIFF reader ends as an image or as one of its messages.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "imageio/error.h"
#include "imageio/rif_f.h"
#include "imageio/rif_r.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = WriteFuzzInput(data, size);
  if (path.empty()) return 0;
  try {
    int w = 0, h = 0;
    ReadImageFile_Float(path.c_str(), &w, &h, nullptr, nullptr);
    // Images the header itself asks to be huge are legitimate allocations, not faults: keep
    // the fuzzer to sizes it can hold many of.
    if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > (1u << 22)) return 0;
    double** rows = nullptr;
    ReadImageFile_Raw(path.c_str(), &w, &h, &rows);
    for (int y = 0; y < h; ++y) std::free(rows[y]);
    std::free(rows);
  } catch (const Failure&) {
  }
  return 0;
}
