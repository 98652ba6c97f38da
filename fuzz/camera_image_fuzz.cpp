// Fuzz target: any camera image file, read in memory, ends as an area of pixels or as one of
// the camera image messages. The input's first 8 bytes give the area (x1, y1, x2, y2, 16-bit
// little-endian, kept inside the image as the programs keep it); the rest is the file.
#include <cstdint>
#include <vector>

#include "camera/camphase.h"
#include "imageio/bytesource.h"
#include "imageio/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  auto get2 = [&](int k) { return static_cast<int>(data[2 * k] | data[2 * k + 1] << 8); };
  int x1 = get2(0), y1 = get2(1), x2 = get2(2), y2 = get2(3);
  ByteSource in = ByteSource::Memory(data + 8, size - 8);
  try {
    int width = 0, height = 0;
    camphase::CheckHeader(in, "q0.img", &width, &height);
    if (width == 0 || height == 0) return 0;
    x1 %= width, x2 %= width, y1 %= height, y2 %= height;
    if (x1 > x2 || y1 > y2) return 0;
    // Areas the header itself makes huge are legitimate allocations, not faults.
    const std::size_t count = static_cast<std::size_t>(x2 - x1 + 1) * static_cast<std::size_t>(y2 - y1 + 1);
    if (count > (1u << 22)) return 0;
    std::vector<std::uint16_t> area(count);
    camphase::ReadArea(in, "q0.img", width, x1, y1, x2, y2, area.data());
  } catch (const Failure&) {
  }
  return 0;
}
