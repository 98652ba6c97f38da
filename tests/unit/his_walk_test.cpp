// Unit tests of the HIS walk's building blocks: header fields, file types, pixel data size, skipping and pixel reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "camera/hiswalk.h"
#include "imageio/error.h"
#include "tests/unit/his_build.h"

namespace {

enum class Kind { kFile, kPipe, kMemory };

// A source holding `bytes`: a file (a temporary one, already unlinked), the read end of a pipe
// opened by name (it cannot seek), or memory.
ByteSource SourceOf(const std::string& bytes, Kind kind = Kind::kFile) {
  static std::deque<std::string> held;  // the bytes of memory sources outlive them
  if (kind == Kind::kMemory) {
    held.push_back(bytes);
    return ByteSource::Memory(held.back().data(), held.back().size());
  }
  char path[64];
  int fd;
  if (kind == Kind::kPipe) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    EXPECT_LT(bytes.size(), 4096u);  // fits the pipe's buffer
    EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fds[1]);
    fd = fds[0];
    std::snprintf(path, sizeof path, "/dev/fd/%d", fd);
  } else {
    std::snprintf(path, sizeof path, "/tmp/his-walk-XXXXXX");
    fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  ByteSource source = ByteSource::OpenFile(path);
  EXPECT_TRUE(source.IsOpen());
  if (kind == Kind::kFile) unlink(path);
  close(fd);
  return source;
}

TEST(HisWalk, HeaderFields) {
  std::string b = HisHeaderBytes({.comment = 40000, .width = 65535, .height = 3, .type = 0x8001,
                             .count = 0x89ABCDEF, .more = 0xFFFF, .time = -0.125});
  HisFrame f;
  ASSERT_TRUE(ParseHisHeader(reinterpret_cast<const unsigned char*>(b.data()), &f));
  EXPECT_EQ(f.commentLength, -25536);
  EXPECT_EQ(f.CommentBytes(), 40000u);
  EXPECT_EQ(f.width, -1);
  EXPECT_EQ(f.Pixels(), 65535u * 3);
  EXPECT_EQ(f.fileType, 0x8001);
  EXPECT_EQ(f.PrintedType(), -32767);
  EXPECT_EQ(f.frameCount, 0x89ABCDEFu);
  EXPECT_EQ(f.continuation, 0xFFFF);
  EXPECT_EQ(f.timeStamp, -0.125);

  for (int at : {0, 1}) {
    std::string bad = b;
    bad[at] = 'm';
    EXPECT_FALSE(ParseHisHeader(reinterpret_cast<const unsigned char*>(bad.data()), &f)) << at;
  }
}

TEST(HisWalk, FileTypesAndPixelDataSize) {
  const int bits[15] = {0, 8, 16, 32, 0, 0, 12, 0, 0, 0, 0, 24, 48, 96, 36};
  for (std::uint16_t type = 0; type < 15; ++type) EXPECT_EQ(HisBitsPerPixel(type), bits[type]) << type;
  const std::uint16_t undefinedTypes[] = {15, 255, 0x0101, 0xFFFF};
  for (std::uint16_t type : undefinedTypes) EXPECT_EQ(HisBitsPerPixel(type), 0) << type;

  HisFrame unknown;
  unknown.fileType = 5;
  try {
    TestFileType(unknown);
    ADD_FAILURE() << "type 5 accepted";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.line, "unkonown file type.");
  }

  struct Size {
    int bits;
    std::uint16_t width, height;
    std::uint64_t bytes;
  };
  for (const Size& s : std::vector<Size>{{12, 3, 3, 14},  // rounded up per frame, not per row
                                         {12, 1, 3, 5},
                                         {36, 1, 1, 5},
                                         {8, 0, 9, 0},
                                         {16, 65535, 65535, 8589672450u},
                                         {96, 65535, 65535, 51538034700u}}) {
    HisFrame f;
    f.width = static_cast<std::int16_t>(s.width);
    f.height = static_cast<std::int16_t>(s.height);
    EXPECT_EQ(HisPixelDataSize(s.bits, f), s.bytes) << s.bits << " " << s.width << " " << s.height;
  }
}

// The end flag: raised by a short read only; a seek past the end leaves it down, a skip on
// standard input reads and raises it, and a read that stops exactly at the end leaves it down.
TEST(HisWalk, SkipAndEndOfInput) {
  unsigned char b[8];
  for (Kind kind : {Kind::kFile, Kind::kMemory}) {
    ByteSource source = SourceOf("abcdef", kind);
    HisInput file(source, true);
    file.Skip(2);
    EXPECT_EQ(file.Read(b, 4), 4u);
    EXPECT_EQ(std::string(b, b + 4), "cdef");
    EXPECT_FALSE(file.ended());
    file.Skip(100);
    EXPECT_FALSE(file.ended());
    EXPECT_EQ(file.Read(b, 1), 0u);
    EXPECT_TRUE(file.ended());
  }
  for (Kind kind : {Kind::kFile, Kind::kPipe, Kind::kMemory}) {
    ByteSource source = SourceOf("abcdef", kind);
    HisInput input(source, false);
    input.Skip(0);
    input.Skip(5);
    EXPECT_FALSE(input.ended());
    EXPECT_EQ(input.Read(b, 1), 1u);
    EXPECT_EQ(b[0], 'f');
    EXPECT_FALSE(input.ended());
    input.Skip(1);
    EXPECT_TRUE(input.ended());
  }
  // A named file that cannot seek is skipped by reading, also after buffered reads.
  ByteSource pipeSource = SourceOf("IM" + std::string(3000, 'x') + "yz", Kind::kPipe);
  HisInput pipe(pipeSource, true);
  EXPECT_EQ(pipe.Read(b, 2), 2u);
  pipe.Skip(3000);
  EXPECT_EQ(pipe.Read(b, 2), 2u);
  EXPECT_EQ(std::string(b, b + 2), "yz");
  EXPECT_FALSE(pipe.ended());
}

TEST(HisWalk, ReadPixels) {
  struct Case {
    unsigned bytes;
    std::string data;
    std::uint64_t count;
    std::vector<std::uint32_t> values;
    bool ended;
  };
  std::vector<Case> cases = {
      {1, "\x01\xFF\x7F", 3, {1, 255, 127}, false},
      {2, "\x34\x12\xFF\xFF", 2, {0x1234, 0xFFFF}, false},
      {4, "\x78\x56\x34\x12\xFF\xFF\xFF\xFF", 2, {0x12345678, 0xFFFFFFFF}, false},
      // Cut inside the second pixel: the missing bytes are zeros and reading stops there.
      {2, "\xFF\xFF\xFF", 4, {0xFFFF, 0x00FF}, true},
      {4, "\xFF\xFF", 1, {0x0000FFFF}, true},
      {1, "", 5, {}, true},
      {1, "", 0, {}, false},
  };
  for (const Case& c : cases) {
    ByteSource source = SourceOf(c.data);
    HisInput input(source, true);
    std::vector<std::uint32_t> seen;
    input.ReadPixels(c.bytes, c.count, [&](std::uint32_t v) { seen.push_back(v); });
    EXPECT_EQ(seen, c.values) << c.bytes << " " << c.count;
    EXPECT_EQ(input.ended(), c.ended) << c.bytes << " " << c.count;
  }
  // Pixel data larger than one read chunk, ending exactly at the end of the input.
  ByteSource source = SourceOf(std::string(200000, '\x03'));
  HisInput input(source, true);
  std::uint64_t sum = 0, n = 0;
  input.ReadPixels(2, 100000, [&](std::uint32_t v) { sum += v, ++n; });
  EXPECT_EQ(n, 100000u);
  EXPECT_EQ(sum, 100000u * 0x0303);
  EXPECT_FALSE(input.ended());
}

}  // namespace
