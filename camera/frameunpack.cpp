// Frame stack unpacker: writes the frames that a range list selects as float32 TIFF images.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "camera/framebuffer.h"
#include "camera/rl.h"
#include "camera/sizeline.h"
#include "camera/tableinput.h"
#include "imageio/error.h"
#include "imageio/samefile.h"
#include "imageio/outname.h"
#include "imageio/rangescan.h"
#include "imageio/sif_r.h"

// Frames are little-endian doubles read straight into memory, and skipped with 64-bit
// positions so that frames of 2 GiB and more pass too.
static_assert(sizeof(double) == 8 && std::endian::native == std::endian::little);

namespace {

[[noreturn]] void DataError(const char* what, int frame) {
  Error("binary data " + std::string(what) + " error at " + std::to_string(frame) + ".");
}

// Passes over `frames` frames of `bytes` bytes each on a file, from frame index `first` on.
// One seek covers a whole run of frames, so that a frame count far beyond the file's end costs
// no time; when that seek fails, the run is passed one frame at a time to name the frame
// whose skip fails, as frame by frame skipping would.
void SkipFrames(ByteSource& in, std::uint64_t bytes, int first, int frames) {
  const std::uint64_t most = std::max<std::uint64_t>(1, INT64_MAX / bytes);  // frames per seek
  while (frames > 0) {
    const int n = static_cast<int>(std::min(static_cast<std::uint64_t>(frames), most));
    if (!in.Skip(n * bytes))
      for (int i = first; i < first + n; ++i)
        if (!in.Skip(bytes)) DataError("skip", i);
    first += n;
    frames -= n;
  }
}

// Reads and drops `frames` frames of `bytes` bytes each from standard input, from frame index
// `first` on; one that comes short ends with the skip message and its index.
void DropFrames(ByteSource& in, std::uint64_t bytes, int first, int frames) {
  for (int i = first; i < first + frames; ++i)
    if (in.Discard(bytes) != bytes) DataError("skip", i);
}

// Writes the frames of the stack in `in` that `list` selects, under names from `format`; an
// output name that is one of `inputs` is refused before its frame is stored.
void UnpackFrames(ByteSource& in, const char* list, const char* format, const InputFiles& inputs) {
  int width, height, count;
  if (!ReadSizeLine(in, &width, &height, &count)) Error("bad binary data size.");

  // Nothing the header asks for is allocated before the data arrives: the frame block grows
  // as the first frame read fills it, and the selection is kept as runs of indexes.
  FrameBuffer frame(width, height);
  // The bound count itself is accepted and names no frame.
  const std::vector<std::pair<int, int>> runs = RangeRuns(list, count);

  // Frames that are not selected are passed over: on a file by seeking (a run of them in one
  // seek), on standard input by reading them.
  auto pass = [&](int first, int frames) {
    if (frames <= 0) return;
    if (in.IsStandardInput())
      DropFrames(in, frame.bytes(), first, frames);
    else
      SkipFrames(in, frame.bytes(), first, frames);
  };
  char path[kNameSize];
  int next = 0;  // the first frame not yet read or passed
  for (const auto& [low, high] : runs) {
    if (low >= count) break;
    pass(next, low - next);
    const int last = std::min(high, count - 1);
    for (int i = low; i <= last; ++i) {
      if (!frame.Read(in)) DataError("read", i);
      RangeScan range = ScanRows(frame.rows(), width, height);
      std::printf("%d\t%lf\t%lf\n", i, range.min, range.max);
      FormatName(path, format, i);
      inputs.CheckOutput(path);
      StoreImageFile_Raw(path, width, height, range.min, range.max, frame.rows());
    }
    next = last + 1;
  }
  pass(next, count - next);
}

}  // namespace

int run(int argc, char** argv) {
  if (argc != 4) Error("usage : frameunpack file.bin rangeList RAW_format");
  const char* format = argv[3];
  CheckNameFormat(format);
  TableInput input(argv[1]);
  InputFiles inputs;
  inputs.AddOperand(argv[1]);
  UnpackFrames(input.source(), argv[2], format, inputs);
  return 0;
}
