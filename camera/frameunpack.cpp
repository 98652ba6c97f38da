// Frame stack unpacker: writes the frames that a range list selects as float32 TIFF images.
#include <sys/types.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "camera/rl.h"
#include "imageio/error.h"
#include "imageio/samefile.h"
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

// Passes over `frames` frames of `bytes` bytes each on a file, from frame index `first` on.
// One seek covers a whole run of frames, so that a frame count far beyond the file's end costs
// no time; when that seek fails, the run is passed one frame at a time to name the frame
// whose skip fails, as frame by frame skipping would.
void SkipFrames(std::FILE* in, std::uint64_t bytes, int first, int frames) {
  const std::uint64_t most = std::max<std::uint64_t>(1, INT64_MAX / bytes);  // frames per seek
  while (frames > 0) {
    const int n = static_cast<int>(std::min(static_cast<std::uint64_t>(frames), most));
    if (fseeko(in, static_cast<off_t>(n * bytes), SEEK_CUR) != 0)
      for (int i = first; i < first + n; ++i)
        if (fseeko(in, static_cast<off_t>(bytes), SEEK_CUR) != 0) DataError("skip", i);
    first += n;
    frames -= n;
  }
}

struct FreeFlags {
  void operator()(unsigned char* p) const { std::free(p); }
};

}  // namespace

int run(int argc, char** argv) {
  if (argc != 4) Error("usage : frameunpack file.bin rangeList RAW_format");
  const char* format = argv[3];
  CheckNameFormat(format);

  const TableInput input(argv[1]);
  std::FILE* in = input.get();
  int width, height, count;
  if (!ReadSizeLine(in, &width, &height, &count)) Error("bad binary data size.");

  // Entries 0 to count - 1 select frames; the bound count itself is accepted and names none.
  std::unique_ptr<unsigned char[], FreeFlags> flags(
      static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(count) + 1)));
  if (!flags) Error("memory allocation error.");
  FrameBuffer frame(width, height);
  RangeList(argv[2], count, flags.get());

  InputFiles inputs;
  inputs.AddOperand(argv[1]);
  char path[kNameSize];
  int pending = 0;  // frames of a file passed over whose seek is still to be made
  for (int i = 0; i < count; ++i) {
    if (flags[i]) {
      if (pending > 0) SkipFrames(in, frame.bytes(), i - pending, pending);
      pending = 0;
      if (std::fread(frame.values(), 1, frame.bytes(), in) != frame.bytes()) DataError("read", i);
      RangeScan range = ScanRows(frame.rows(), width, height);
      std::printf("%d\t%lf\t%lf\n", i, range.min, range.max);
      FormatName(path, format, i);
      inputs.CheckOutput(path);
      StoreImageFile_Raw(path, width, height, range.min, range.max, frame.rows());
    } else if (!input.isStandardInput()) {
      ++pending;
    } else if (std::fread(frame.values(), 1, frame.bytes(), in) != frame.bytes()) {
      DataError("skip", i);
    }
  }
  if (pending > 0) SkipFrames(in, frame.bytes(), count - pending, pending);
  return 0;
}
