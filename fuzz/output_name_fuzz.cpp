// Fuzz target: any output name format is refused by the check or formats to a name within the limit, quickly.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imageio/error.h"
#include "imageio/outname.h"

// The first four bytes are the number (little-endian), the rest the format.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int number = static_cast<int>(std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 |
                                       std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24);
  const std::string format(reinterpret_cast<const char*>(data + 4), size - 4);
  char name[kNameSize];
  try {
    CheckNameFormat(format.c_str());
    FormatName(name, format.c_str(), number);
    if (std::strlen(name) >= kNameSize) std::abort();
  } catch (const Failure&) {
  }
  return 0;
}
