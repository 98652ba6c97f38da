// Fuzz target: any log file, read in memory against a camera directory of images numbered
// 0 to 99 (every number but the multiples of 7), ends as log records or as one of the log's
// messages.
#include <cstdint>
#include <string>

#include "camera/camphase.h"
#include "camera/srf.h"
#include "imageio/bytesource.h"
#include "imageio/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const RawFiles raw = [] {
    RawFiles r;
    r.count = 100;
    for (int n = 0; n < r.count; ++n)
      if (n % 7 != 0) {
        std::string name = "q";
        name += std::to_string(n);
        r.images[n] = name += ".img";
      }
    return r;
  }();
  ByteSource log = ByteSource::Memory(data, size);
  try {
    const camphase::LogTable table = camphase::ReadLog(log, raw, [](const char*) {});
    // Each accepted record names an image of the directory, once, with a kind of -1 or +1.
    int m = 0, n = 0;
    for (const camphase::LogRecord& record : table.records) {
      if (!raw.Find(record.number)) __builtin_trap();
      (record.kind < 0 ? m : n) += 1;
    }
    if (m != table.m || n != table.n) __builtin_trap();
  } catch (const Failure&) {
  }
  return 0;
}
