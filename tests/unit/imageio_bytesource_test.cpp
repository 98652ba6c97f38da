// Byte source: a file, memory and a pipe give the same bytes, lines, seeks and end-of-file results.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imageio/bytesource.h"
#include "tests/support/run.h"

namespace {

// Offsets used below: newlines at 2, 9 and 10, "last" at 11 to 14, a NUL at 15 and 'z' at 16, 17
// bytes in all. The explicit lengths matter because the NUL is data: reading it must give 0, which
// differs from the end value -1.
const std::string kData = std::string("ab\ncdefgh\n\nlast", 15) + std::string(1, '\0') + "z";

// One run of every kind of read and positioning over a source, as a transcript.
std::string Transcript(ByteSource& in) {
  std::string t;
  auto note = [&t](const std::string& s) { t += s + "|"; };
  std::uint64_t n = 0;
  note(in.Size(&n) ? "size " + std::to_string(n) : "no size");
  const int peeked = in.Peek(), first = in.Get(), second = in.Get();
  note(std::to_string(peeked) + " " + std::to_string(first) + " " + std::to_string(second));
  // Room for four bytes and the NUL, so "cdefgh\n" comes back in two pieces, "cdef" and "gh\n".
  char line[5];
  // fgets rules: up to and including the newline, at most size - 1 bytes per piece.
  for (int i = 0; i < 3; ++i) note(in.GetLine(line, sizeof line) ? std::string("line ") + line : "no line");
  // Size 1 has room for the NUL alone: the call succeeds with an empty string and takes no byte,
  // so the block read still starts at offset 10.
  note(in.GetLine(line, 1) ? std::string("one '") + line + "'" : "no line");
  char block[8];
  const std::size_t got = in.Read(block, 3);
  note("read " + std::string(block, got));
  note(in.Remaining(&n) ? "left " + std::to_string(n) : "no left");
  note(in.Skip(2) ? "skip" : "no skip");
  note("get " + std::to_string(in.Get()));
  note(in.Seek(1) ? "seek" : "no seek");
  note("get " + std::to_string(in.Get()));
  note(in.Seek(1000) ? "far seek" : "no far seek");
  note("at far " + std::to_string(in.Get()));
  note(in.Remaining(&n) ? "left " + std::to_string(n) : "no left");
  note(in.Seek(std::uint64_t{1} << 63) ? "huge seek" : "no huge seek");
  note(in.Seek(12) ? "back" : "no back");
  // From offset 12 this passes the 5 bytes left; on a pipe the refused seek leaves the position at
  // 16, so it passes 1.
  note("discard " + std::to_string(in.Discard(100)));
  const int last = in.Get();
  const std::size_t rest = in.Read(block, 8);
  note("end " + std::to_string(last) + " " + std::to_string(rest) + " " +
       (in.GetLine(line, sizeof line) ? "line" : "no line"));
  return t;
}

TEST(ByteSource, FileAndMemoryAgree) {
  TempDir dir;
  dir.Write("f", kData);
  ByteSource file = ByteSource::OpenFile((dir / "f").c_str());
  ASSERT_TRUE(file.IsOpen());
  ByteSource memory = ByteSource::Memory(kData.data(), kData.size());
  const std::string expected =
      "size 17|97 97 98|line \n|line cdef|line gh\n|one ''|read \nla|left 4|skip|get 0|seek|"
      "get 98|far seek|at far -1|left 0|no huge seek|back|discard 5|end -1 0 no line|";
  EXPECT_EQ(Transcript(file), expected);
  EXPECT_EQ(Transcript(memory), expected);
  EXPECT_FALSE(memory.Failed());
  EXPECT_FALSE(ByteSource::OpenFile((dir / "none").c_str()).IsOpen());
}

TEST(ByteSource, PipeCannotSeekButDiscards) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], kData.data(), kData.size()), static_cast<ssize_t>(kData.size()));
  // Without this close the pipe would not reach end of file, and the discard of 100 bytes would
  // block.
  close(fds[1]);
  ByteSource pipe = ByteSource::OpenFile(("/dev/fd/" + std::to_string(fds[0])).c_str());
  close(fds[0]);
  ASSERT_TRUE(pipe.IsOpen());
  // A refused skip or seek moves nothing: the block read stops at offset 13, and the next single
  // reads give 's' (115), 't' (116) and the NUL.
  EXPECT_EQ(Transcript(pipe),
            "no size|97 97 98|line \n|line cdef|line gh\n|one ''|read \nla|no left|no skip|"
            "get 115|no seek|get 116|no far seek|at far 0|no left|no huge seek|no back|"
            "discard 1|end -1 0 no line|");
}

TEST(ByteSource, EmptyMemory) {
  ByteSource empty = ByteSource::Memory(nullptr, 0);
  // Starts at 1, so the 0 expected below must have been written by Remaining.
  std::uint64_t n = 1;
  EXPECT_TRUE(empty.IsOpen());
  EXPECT_EQ(empty.Get(), ByteSource::kEnd);
  EXPECT_TRUE(empty.Remaining(&n));
  EXPECT_EQ(n, 0u);
  // Skip succeeds even past the end, while Discard counts the bytes it really passed.
  EXPECT_TRUE(empty.Skip(10));
  EXPECT_EQ(empty.Discard(10), 0u);
  ByteSource moved = std::move(empty);
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_FALSE(empty.IsOpen());
}

}  // namespace
