// The walk through a HIS image sequence shared by the four sequence listers: input, frame headers, block counters, skipping.
//
// Used by seqsaturation, seqmeans, seqtimes and seqcomments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "imageio/bytesource.h"

// Size of the IM frame header that opens every frame.
constexpr std::size_t kHisHeaderSize = 64;

// One IM frame header, its fields with the widths and signedness the listers print them in.
struct HisFrame {
  std::int16_t commentLength = 0;  // bytes of comment text after the header
  std::int16_t width = 0;          // pixels per row
  std::int16_t height = 0;         // rows
  std::uint16_t fileType = 0;      // tested unsigned, printed signed
  std::uint32_t frameCount = 0;    // frames in the block this frame opens (first frame of a block)
  std::uint16_t continuation = 0;  // nonzero: another block follows (first frame of a block)
  double timeStamp = 0;

  // Sizes come from the unsigned values of the 16-bit fields, so that a field which prints
  // negative still moves the input forward, never backwards.
  std::uint64_t CommentBytes() const { return static_cast<std::uint16_t>(commentLength); }
  std::uint64_t Pixels() const {
    return std::uint64_t{static_cast<std::uint16_t>(width)} * static_cast<std::uint16_t>(height);
  }
  std::int16_t PrintedType() const { return static_cast<std::int16_t>(fileType); }
};

// Decodes the 64 little-endian header bytes; false when they do not begin with "IM".
bool ParseHisHeader(const unsigned char* bytes, HisFrame* frame);

// Bits per pixel of a file type (1, 2, 3, 6, 11, 12, 13, 14); 0 for any other value.
int HisBitsPerPixel(std::uint16_t fileType);

// Bits per pixel of the frame's file type; an unknown type ends with "unkonown file type.".
int TestFileType(const HisFrame& frame);

// Bytes of pixel data: (bits × width × height + 7) div 8, rounded up per frame, not per row.
std::uint64_t HisPixelDataSize(int bits, const HisFrame& frame);

// The sequence being walked: a file, standard input or memory. The end flag is raised only by
// a read that came up short, never by a seek, and not by reading exactly up to the end.
class HisInput {
 public:
  // `seekable` false (standard input) makes every skip read and drop its bytes.
  HisInput(ByteSource& source, bool seekable);
  HisInput(const HisInput&) = delete;
  HisInput& operator=(const HisInput&) = delete;

  // Reads up to n bytes; fewer than n raises the end flag.
  std::size_t Read(void* buffer, std::size_t n);

  // Passes over n bytes: one relative seek forward on a file (64-bit offsets), reading and
  // dropping them on standard input or on a named file that cannot seek (a pipe).
  void Skip(std::uint64_t n);

  // Reads `count` pixels of `bytes` bytes (1, 2 or 4) each and calls visit(value) with each
  // little-endian value. Input that ends inside the pixel data stops the reading: bytes it no
  // longer has count as 0, so a cut pixel is never saturated and the pixels after it add nothing.
  template <class Visit>
  void ReadPixels(unsigned bytes, std::uint64_t count, Visit visit);

  bool ended() const { return ended_; }

 private:
  static constexpr std::size_t kChunk = 65536;  // a multiple of every pixel size
  void Drop(std::uint64_t n);

  ByteSource& source_;
  bool seekable_;
  bool ended_ = false;
};

// A lister's work on one frame: called with the header just read and the frame counter's value
// (the frame index, or for the comment lister the ordinal among commented frames). It tests the
// file type, consumes the frame's comment and pixel data from the input and prints its line;
// it returns whether the frame counts.
using HisFrameWork = bool (*)(HisInput& input, const HisFrame& frame, std::uint32_t counter);

// The counters of the summary line.
struct HisTotals {
  std::uint32_t frames = 0;  // frames counted
  std::uint64_t bytes = 0;   // header, comment and pixel bytes of every frame walked
};

// Walks the frames block by block until the counters say the sequence is complete or a read of
// a frame's data came up short. A short header or one without "IM" ends with "header read error.".
HisTotals WalkHisSequence(HisInput& input, HisFrameWork work);

// A lister's whole run: checks the one argument against `usage`, opens the input (an argument
// beginning with "-" is standard input), walks it and prints the summary line on standard error.
int RunHisLister(int argc, char** argv, const char* usage, HisFrameWork work);

// The walk and the summary line of a run over an open source (skips read on standard input).
int ListHisSequence(ByteSource& source, HisFrameWork work);

// The start shared by the pixel-reading listers: tests the file type, skips the comment and
// prints index, width, height and type. For file types 1, 2 and 3 it returns the bytes per pixel
// (1, 2, 4) and leaves the pixels to the caller; for other types it skips the pixel data, ends
// the line and returns 0.
unsigned StartPixelFrame(HisInput& input, const HisFrame& frame, std::uint32_t index);

// Tests the file type and skips comment and pixel data together, as one count of bytes.
void SkipFrameData(HisInput& input, const HisFrame& frame);

template <class Visit>
void HisInput::ReadPixels(unsigned bytes, std::uint64_t count, Visit visit) {
  unsigned char buffer[kChunk];
  std::uint64_t left = count * bytes;
  while (left > 0 && !ended_) {
    std::size_t want = left < kChunk ? static_cast<std::size_t>(left) : kChunk;
    std::size_t got = Read(buffer, want);
    if (got < want) {
      // Complete the last pixel with zeros and stop after it.
      std::size_t whole = (got + bytes - 1) / bytes * bytes;
      std::memset(buffer + got, 0, whole - got);
      want = whole;
    }
    left -= want;
    const unsigned char* p = buffer;
    const unsigned char* end = buffer + want;
    switch (bytes) {
      case 1:
        for (; p < end; ++p) visit(std::uint32_t{p[0]});
        break;
      case 2:
        for (; p < end; p += 2) visit(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8);
        break;
      default:
        for (; p < end; p += 4)
          visit(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                std::uint32_t{p[3]} << 24);
        break;
    }
  }
}
