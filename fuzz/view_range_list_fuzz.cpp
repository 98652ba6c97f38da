// Fuzz target: any view range list ends as records or as the list's one message, for lists of 0 to 255 views.
#include <cstdint>
#include <cstdlib>

#include "imageio/bytesource.h"
#include "imageio/error.h"
#include "imageio/vlr.h"

// The first byte is the number of views, the rest the list's lines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int n = data[0];
  ByteSource lines = ByteSource::Memory(data + 1, size - 1);
  try {
    VLR* records = ViewRangeListWithLeftAndRightMargin(n, lines, "list.vlr");
    // Every record must be defined (the sanitizers see a write outside them).
    int selected = 0;
    for (int i = 0; i < n; ++i) selected += records[i].selected;
    if (selected > n) std::abort();
    std::free(records);
  } catch (const Failure&) {
  }
  return 0;
}
