// Fuzz target: any view range list file ends as records or as the list's one message.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "imageio/error.h"
#include "imageio/vlr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = WriteFuzzInput(data, size);
  if (path.empty()) return 0;
  try {
    VLR* records = ViewRangeListWithLeftAndRightMargin(12, path.c_str());
    std::free(records);
  } catch (const Failure&) {
  }
  return 0;
}
