// End-to-end tests of gridtiff: table layouts, refused first lines, read errors, ranges, names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/unpack_support.h"
#include "tests/support/run.h"

namespace {

// Runs gridtiff to its end and returns its status, output and error text. The input is what the
// program finds on standard input; it matters when the file is "-" and is empty if left out.
RunResult Grid(const std::string& file, const std::string& format, const std::string& input = "") {
  return RunProgram({Bin("gridtiff"), file, format}, "", input);
}

TEST(GridtiffTest, ValuesInAnyLayout) {
  const std::vector<double> six = {1.5, -2, 3e2, 0.1, 4, 5.25};
  // Only the first line has a fixed role. After it, values are parted by blanks, tabs or line ends
  // of either kind, wherever these fall, and the last value needs no line end. Text after the
  // numbers of the first line and after the last value is passed over.
  const std::string layouts[] = {
      "3 2\n1.5 -2 3e2 0.1 4 5.25\n",
      "3 2\n1.5\n-2\n3e2\n0.1\n4\n5.25\n",
      "3\t2\n  1.5 -2\n\n3e2 0.1 4\t5.25",
      "3 2\r\n1.5 -2 3e2\r\n0.1 4 5.25\r\n",
      "3 2 1 comment\n1.5 -2 3e2\n0.1 4 5.25 and values after the last are ignored\n",
  };
  for (const std::string& table : layouts) {
    SCOPED_TRACE(table);
    TempDir dir;
    dir.Write("t.txt", table);
    RunResult r = Grid(dir / "t.txt", dir / "img%d.tif");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, Range(-2, 300) + "\n");
    Tiff t = ReadTiff(dir / "img0.tif");
    EXPECT_EQ(t.error, "");
    EXPECT_EQ(t.width, 3);
    EXPECT_EQ(t.height, 2);
    // The TIFF holds single precision, so 0.1 comes back rounded and the expected values are
    // rounded the same way.
    EXPECT_EQ(t.values, AsFloat(six));
    EXPECT_EQ(t.description, Range(-2, 300));
    // The table and one TIFF: a first line without a frame count means one frame, as does a count
    // of 1.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
  }
}

TEST(GridtiffTest, FramesAndTheOverallRange) {
  TempDir dir;
  // Ranges 0..1 and -2..0.5: the final line holds -2 and 1.
  const std::string table = "3 2 2\n0 1 0.5 0.25 0.75 1\n-2 0.5 0 0 0 -1\n";
  dir.Write("t.txt", table);
  RunResult r = Grid(dir / "t.txt", dir / "f%02d.tif");
  EXPECT_EQ(r.status, 0) << r.err;
  // Unlike the descriptions, which hold the range of their own frame, standard output gets a
  // single line for all frames.
  EXPECT_EQ(r.out, "-2.000000\t1.000000\n");
  Tiff t0 = ReadTiff(dir / "f00.tif"), t1 = ReadTiff(dir / "f01.tif");
  EXPECT_EQ(t0.values, (std::vector<double>{0, 1, 0.5, 0.25, 0.75, 1}));
  EXPECT_EQ(t0.description, "0.000000\t1.000000");
  EXPECT_EQ(t1.values, (std::vector<double>{-2, 0.5, 0, 0, 0, -1}));
  EXPECT_EQ(t1.description, "-2.000000\t0.500000");

  // Standard input, and "-" as the name: both TIFFs on standard output, then the final line.
  RunResult s = Grid("-", "-", table);
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.out, dir.Read("f00.tif") + dir.Read("f01.tif") + "-2.000000\t1.000000\n");

  // A name without a conversion: each frame replaces the one before.
  r = Grid(dir / "t.txt", dir / "same.tif");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("same.tif"), dir.Read("f01.tif"));

  // A constant frame: a description of two equal numbers, shown twice on the final line.
  dir.Write("c.txt", "2 2\n2.5 2.5 2.5 2.5\n");
  r = Grid(dir / "c.txt", dir / "c.tif");
  EXPECT_EQ(r.out, "2.500000\t2.500000\n");
  EXPECT_EQ(ReadTiff(dir / "c.tif").description, "2.500000\t2.500000");
}

TEST(GridtiffTest, RefusedFirstLines) {
  TempDir dir;
  // Too few numbers, a zero or negative size, a frame count of 0, and text before the numbers. The
  // last case has a good size on the second line: blank lines are skipped among the values but not
  // before the size.
  for (const std::string first : {"3", "0 2", "3 -2", "3 2 0", "size 3 2", "", "\n3 2"}) {
    // The empty case stays a file without any line; the others get six values, so the data cannot
    // be the cause of the error.
    dir.Write("t.txt", first + (first.empty() ? "" : "\n1 2 3 4 5 6\n"));
    RunResult r = Grid(dir / "t.txt", dir / "f%d.tif");
    EXPECT_EQ(r.status, 1) << '"' << first << '"';
    EXPECT_EQ(r.err, "bad image size.\n") << '"' << first << '"';
    EXPECT_EQ(r.out, "");
  }
}

TEST(GridtiffTest, DataReadErrorAfterTheEarlierFrames) {
  // Three frames of six values are announced. The first list ends after three values of frame 1,
  // and the second has a word as the second value of that frame, so both fail with frame 0 already
  // stored.
  for (const std::string values : {"1 2 3 4 5 6 7 8 9", "1 2 3 4 5 6 7 x 9 10 11 12"}) {
    SCOPED_TRACE(values);
    TempDir dir;
    dir.Write("t.txt", "3 2 3\n" + values + "\n");
    RunResult r = Grid(dir / "t.txt", dir / "f%d.tif");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "data read error\n");
    EXPECT_EQ(r.out, "");  // no final line
    EXPECT_EQ(ReadTiff(dir / "f0.tif").values, (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(dir.Exists("f1.tif"));
  }
}

TEST(GridtiffTest, MemoryFollowsTheValuesNotTheSizeLine) {
  // A size line that asks for 2^29 rows of one value holds three: in about 300 MB of address
  // space (unlimited under the sanitizers) it ends with the read message, as with more memory.
  TempDir dir;
  dir.Write("t.txt", "1 536870912\n1 2 3\n");
  std::vector<std::string> argv = {Bin("gridtiff"), dir / "t.txt", dir / "g%d.tif"};
#if !defined(__SANITIZE_ADDRESS__)
  argv.insert(argv.begin(), {"/bin/sh", "-c", "ulimit -v 300000 && exec \"$0\" \"$@\""});
#endif
  RunResult r = RunProgram(argv);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "data read error\n");
  // A table larger than the block's first size, in two frames, is read whole.
  std::string table = "300 300 2\n";
  for (int i = 0; i < 2 * 300 * 300; ++i) table += std::to_string(i % 1000) + " ";
  dir.Write("t.txt", table);
  r = Grid(dir / "t.txt", dir / "g%d.tif");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Range(0, 999) + "\n");
  const Tiff second = ReadTiff(dir / "g1.tif");
  ASSERT_EQ(second.values.size(), 90000u);
  EXPECT_EQ(second.values[89999], (2 * 90000 - 1) % 1000);
}

TEST(GridtiffTest, Failures) {
  TempDir dir;
  dir.Write("t.txt", "1 1\n7\n");
  const std::string usage = "usage : gridtiff image.txt TIFF_format\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{dir / "t.txt"}, usage},
      {{dir / "t.txt", "a", "b"}, usage},
      {{dir / "none.txt", "f%s"}, "f%s : bad output name format.\n"},
      {{dir / "t.txt", "%*d"}, "%*d : bad output name format.\n"},
      {{dir / "none.txt", "f%d"}, "file not found.\n"},
      {{dir / "t.txt", dir / "%02048d"}, dir / "%02048d : too long output name.\n"},
      {{dir / "t.txt", dir / "no/such/f.tif"}, dir / "no/such/f.tif : file not stored.\n"},
  };
  for (const Case& c : cases) ExpectFailure("gridtiff", c.args, c.err);
  RunResult full = RunToFullDisk("gridtiff", {dir / "t.txt", dir / "f%d.tif"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "output write error.\n");
  full = RunToFullDisk("gridtiff", {dir / "t.txt", "-"});
  EXPECT_EQ(full.err, "- : file not stored.\n");

  dir.Write("huge.txt", "2147483647 2147483647\n");
  RunResult r = Grid(dir / "huge.txt", dir / "f%d.tif");
  EXPECT_EQ(r.err, "memory allocation error.\n");
}

}  // namespace
