// Fuzz target: any byte sequence given to the TIFF reader ends as an image or as one of its messages.
#include <cstdint>
#include <cstdlib>

#include "imageio/bytesource.h"
#include "imageio/error.h"
#include "imageio/rif_f.h"
#include "imageio/rif_r.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The strip-end warnings are collected and dropped: writing them costs more than the read.
  WarningCapture warnings;
  try {
    int w = 0, h = 0;
    ByteSource header = ByteSource::Memory(data, size);
    const int bits = ReadImageFile_Float(header, "fuzz.tif", &w, &h, nullptr, nullptr);
    // Memory follows the data, so a header that claims a huge image over a few bytes fails
    // cheaply and is read. Only an image that the bytes could really deliver at the LZW
    // decoder's largest ratio and that is large is left out: its rows are legitimate
    // allocations, not faults, and the fuzzer should spend its time elsewhere.
    const std::uint64_t pixels = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    const std::uint64_t bytes = (pixels * static_cast<std::uint64_t>(bits == 0 ? 32 : bits) + 7) / 8;
    if (pixels > (1u << 22) && bytes <= 4096 * static_cast<std::uint64_t>(size)) return 0;
    double** rows = nullptr;
    ByteSource image = ByteSource::Memory(data, size);
    ReadImageFile_Raw(image, "fuzz.tif", &w, &h, &rows);
    for (int y = 0; y < h; ++y) std::free(rows[y]);
    std::free(rows);
  } catch (const Failure&) {
  }
  return 0;
}
