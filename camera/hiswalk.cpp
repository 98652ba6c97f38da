// The walk through a HIS image sequence shared by the four sequence listers.
#include "camera/hiswalk.h"

#include <bit>
#include <cstdio>

#include "imageio/error.h"

namespace {

std::uint16_t Get2I(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t Get4I(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

std::uint64_t Get8I(const unsigned char* p) {
  return std::uint64_t{Get4I(p)} | std::uint64_t{Get4I(p + 4)} << 32;
}

}  // namespace

bool ParseHisHeader(const unsigned char* bytes, HisFrame* frame) {
  if (bytes[0] != 'I' || bytes[1] != 'M') return false;
  frame->commentLength = static_cast<std::int16_t>(Get2I(bytes + 2));
  frame->width = static_cast<std::int16_t>(Get2I(bytes + 4));
  frame->height = static_cast<std::int16_t>(Get2I(bytes + 6));
  frame->fileType = Get2I(bytes + 12);
  frame->frameCount = Get4I(bytes + 14);
  frame->continuation = Get2I(bytes + 18);
  frame->timeStamp = std::bit_cast<double>(Get8I(bytes + 22));
  return true;
}

int HisBitsPerPixel(std::uint16_t fileType) {
  switch (fileType) {
    case 1: return 8;
    case 2: return 16;
    case 3: return 32;
    case 6: return 12;
    case 11: return 24;
    case 12: return 48;
    case 13: return 96;
    case 14: return 36;
    default: return 0;
  }
}

int TestFileType(const HisFrame& frame) {
  int bits = HisBitsPerPixel(frame.fileType);
  if (bits == 0) Error("unkonown file type.");
  return bits;
}

std::uint64_t HisPixelDataSize(int bits, const HisFrame& frame) {
  // At most 96 × 65535 × 65535 bits: far inside 64 bits.
  return (static_cast<std::uint64_t>(bits) * frame.Pixels() + 7) / 8;
}

HisInput::HisInput(ByteSource& source, bool seekable) : source_(source), seekable_(seekable) {}

std::size_t HisInput::Read(void* buffer, std::size_t n) {
  std::size_t got = source_.Read(buffer, n);
  if (got < n) ended_ = true;
  return got;
}

void HisInput::Skip(std::uint64_t n) {
  // Steps stay within the signed 64-bit offset; a frame's skip never comes near that.
  constexpr std::uint64_t kStep = std::uint64_t{1} << 62;
  while (n > 0 && seekable_) {
    std::uint64_t step = n < kStep ? n : kStep;
    if (!source_.Skip(step)) {
      seekable_ = false;  // a named pipe or the like: skip by reading from here on
      break;
    }
    n -= step;
  }
  if (n > 0) Drop(n);
}

void HisInput::Drop(std::uint64_t n) {
  if (!ended_ && source_.Discard(n) < n) ended_ = true;
}

HisTotals WalkHisSequence(HisInput& input, HisFrameWork work) {
  HisTotals totals;
  std::uint32_t framesLeft = 0;    // frames of the current block still to come, modulo 2^32
  std::uint16_t continuation = 1;  // a first block is expected
  while (!input.ended() && (framesLeft != 0 || continuation != 0)) {
    unsigned char bytes[kHisHeaderSize];
    HisFrame frame;
    if (input.Read(bytes, kHisHeaderSize) < kHisHeaderSize || !ParseHisHeader(bytes, &frame))
      Error("header read error.");
    bool counted = work(input, frame, totals.frames);
    // The work has tested the file type, so the pixel data size is defined. The frame's total
    // is added whole, not cut to 32 bits, so that frames of 4 GiB and more count in full.
    totals.bytes += kHisHeaderSize + frame.CommentBytes() +
                    HisPixelDataSize(TestFileType(frame), frame);
    if (framesLeft == 0) {
      framesLeft = frame.frameCount;
      continuation = frame.continuation;
    }
    --framesLeft;
    if (counted) ++totals.frames;
  }
  return totals;
}

int RunHisLister(int argc, char** argv, const char* usage, HisFrameWork work) {
  if (argc != 2) Error(usage);
  ByteSource source =
      argv[1][0] == '-' ? ByteSource::StandardInput() : ByteSource::OpenFile(argv[1]);
  if (!source.IsOpen()) Error("file not found.");
  return ListHisSequence(source, work);
}

int ListHisSequence(ByteSource& source, HisFrameWork work) {
  HisTotals totals;
  {
    HisInput input(source, !source.IsStandardInput());
    totals = WalkHisSequence(input, work);
  }
  // The listing is the result: one that did not reach standard output is no success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) Error("output write error.");
  std::fprintf(stderr, "%u\t%llu\n", totals.frames, static_cast<unsigned long long>(totals.bytes));
  return 0;
}

unsigned StartPixelFrame(HisInput& input, const HisFrame& frame, std::uint32_t index) {
  int bits = TestFileType(frame);
  input.Skip(frame.CommentBytes());
  std::printf("%u\t%hd\t%hd\t%hd", index, frame.width, frame.height, frame.PrintedType());
  // Types 1, 2 and 3 (a known type, so not 0) hold one 1-, 2- or 4-byte integer per pixel.
  if (frame.fileType <= 3) return static_cast<unsigned>(bits / 8);
  input.Skip(HisPixelDataSize(bits, frame));
  std::printf("\n");
  return 0;
}

void SkipFrameData(HisInput& input, const HisFrame& frame) {
  int bits = TestFileType(frame);
  input.Skip(frame.CommentBytes() + HisPixelDataSize(bits, frame));
}
