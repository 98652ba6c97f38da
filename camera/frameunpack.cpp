// Frame stack unpacker: writes the frames that a range list selects as float32 TIFF images.
#include <sys/types.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "camera/rl.h"
#include "imageio/error.h"
#include "imageio/outname.h"
#include "imageio/rangescan.h"
#include "imageio/sif_r.h"

// Frames are little-endian doubles read straight into memory, and skipped with 64-bit
// positioning so that frames of 2 GiB and more pass too.
static_assert(sizeof(double) == 8 && std::endian::native == std::endian::little);
static_assert(sizeof(off_t) >= 8);

namespace {

[[noreturn]] void DataError(const char* what, int frame) {
  Error("binary data " + std::string(what) + " error at " + std::to_string(frame) + ".");
}

struct FreeFlags {
  void operator()(unsigned char* p) const { std::free(p); }
};

}  // namespace

int run(int argc, char** argv) {
  if (argc != 4) Error("usage : frameunpack file.bin rangeList RAW_format");
  const char* format = argv[3];
  CheckNameFormat(format);

  const bool fromStdin = argv[1][0] == '-';
  // A named input is closed when the run ends, also when it ends with a message.
  const std::unique_ptr<std::FILE, CloseFile> file(fromStdin ? nullptr : std::fopen(argv[1], "rb"));
  std::FILE* in = fromStdin ? stdin : file.get();
  if (!in) Error("file not found.");
  int width, height, count;
  if (!ReadSizeLine(in, &width, &height, &count)) Error("bad binary data size.");

  // Entries 0 to count - 1 select frames; the bound count itself is accepted and names none.
  std::unique_ptr<unsigned char[], FreeFlags> flags(
      static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(count) + 1)));
  if (!flags) Error("memory allocation error.");
  FrameBuffer frame(width, height);
  RangeList(argv[2], count, flags.get());

  char path[kNameSize];
  for (int i = 0; i < count; ++i) {
    if (flags[i]) {
      if (std::fread(frame.values(), 1, frame.bytes(), in) != frame.bytes()) DataError("read", i);
      RangeScan range = ScanRows(frame.rows(), width, height);
      std::printf("%d\t%lf\t%lf\n", i, range.min, range.max);
      FormatName(path, format, i);
      StoreImageFile_Raw(path, width, height, range.min, range.max, frame.rows());
    } else if (fromStdin ? std::fread(frame.values(), 1, frame.bytes(), in) != frame.bytes()
                         : fseeko(in, static_cast<off_t>(frame.bytes()), SEEK_CUR) != 0) {
      DataError("skip", i);
    }
  }
  return 0;
}
