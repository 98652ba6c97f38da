// End-to-end tests of frameunpack: range lists, header lines, short files, names and streams.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e/unpack_support.h"
#include "tests/support/run.h"

namespace {

// Frame k of a 2 x 1 stack holds k and k + 0.5, so every output shows which frame it is.
std::vector<double> Frames(int count) {
  std::vector<double> v;
  for (int k = 0; k < count; ++k) v.insert(v.end(), {double(k), k + 0.5});
  return v;
}

std::string Stack(int count, int frames) {
  return StackBytes("2\t1\t" + std::to_string(count) + "\n", Frames(frames));
}

// f<k>.tif, the name the tests give frame k.
std::string Name(int k) {
  std::string name = "f";
  name += std::to_string(k);
  return name += ".tif";
}

std::string StatLine(int k) { return std::to_string(k) + "\t" + Range(k, k + 0.5) + "\n"; }

std::set<std::string> Files(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.insert(e.path().filename().string());
  return names;
}

RunResult Unpack(const std::string& file, const std::string& list, const std::string& format,
                 const std::string& input = "") {
  return RunProgram({Bin("frameunpack"), file, list, format}, "", input);
}

TEST(FrameunpackTest, RangeListsSelectFramesOfATenFrameFile) {
  struct Case {
    const char* list;
    std::vector<int> frames;
    bool bad = false;
  };
  const Case cases[] = {
      {"3", {3}},
      {"2-4,7", {2, 3, 4, 7}},
      {"8-", {8, 9}},
      {"-1", {0, 1}},
      {"-", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {",,3,,5,", {3, 5}},
      {"5,2-6", {2, 3, 4, 5, 6}},
      {"", {}},
      {",", {}},
      {"10", {}},
      {"11", {}, true},
      {"4-2", {}, true},
      {"1 ,2", {}, true},
      {"1-2-3", {}, true},
      {"--", {}, true},
      {"a", {}, true},
      {"$", {}, true},
      {"1-$", {}, true},
  };
  TempDir in;
  in.Write("s.bin", Stack(10, 10));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("list \"") + c.list + "\"");
    TempDir out;
    RunResult r = Unpack(in / "s.bin", c.list, out / "f%d.tif");
    EXPECT_EQ(r.status, c.bad ? 1 : 0);
    EXPECT_EQ(r.err, c.bad ? "bad range list.\n" : "");
    std::string lines;
    std::set<std::string> names;
    for (int k : c.frames) {
      lines += StatLine(k);
      names.insert(Name(k));
      Tiff t = ReadTiff(out / Name(k));
      EXPECT_EQ(t.error, "");
      EXPECT_EQ(t.values, (std::vector<double>{double(k), k + 0.5}));
    }
    EXPECT_EQ(r.out, lines);
    EXPECT_EQ(Files(out), names);
  }
}

TEST(FrameunpackTest, HeaderLines) {
  std::vector<double> values;
  for (int i = 0; i < 64 * 32 * 3; ++i) values.push_back(i * 0.25 - 100);
  const std::vector<double> frame0(values.begin(), values.begin() + 64 * 32);
  const std::vector<double> frame2(values.end() - 64 * 32, values.end());
  TempDir dir;

  // Two numbers: one frame; tabs, blanks and text after the numbers are all accepted.
  for (const std::string header : {"64\t32\n", "64 32\n", "64 32 1 any text\n"}) {
    dir.Write("one.bin", StackBytes(header, frame0));
    RunResult r = Unpack(dir / "one.bin", "-", dir / "one%d.tif");
    EXPECT_EQ(r.status, 0) << header << r.err;
    EXPECT_EQ(r.out, "0\t" + Range(-100, frame0.back()) + "\n");
    Tiff t = ReadTiff(dir / "one0.tif");
    EXPECT_EQ(t.width, 64);
    EXPECT_EQ(t.height, 32);
    EXPECT_EQ(t.values, frame0);
    EXPECT_EQ(t.description, Range(-100, frame0.back()));
  }

  dir.Write("three.bin", StackBytes("64\t32\t3\n", values));
  RunResult r = Unpack(dir / "three.bin", "2", dir / "three%d.tif");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadTiff(dir / "three2.tif").values, frame2);

  for (const std::string bad : {"64 32 0\n", "0 32 5\n", "64\n", "64 -32\n", "width height\n", ""}) {
    dir.Write("bad.bin", StackBytes(bad, frame0));
    r = Unpack(dir / "bad.bin", "-", dir / "bad%d.tif");
    EXPECT_EQ(r.status, 1) << '"' << bad << '"';
    EXPECT_EQ(r.err, "bad binary data size.\n") << '"' << bad << '"';
    EXPECT_EQ(r.out, "");
  }
}

TEST(FrameunpackTest, StatisticsLineAndNameCarryTheFrameIndex) {
  TempDir dir;
  // Frame 1 holds values that single precision rounds; the line keeps the doubles read.
  const std::vector<double> values = {5, 6, 7, 8, 0.1, -2.75, 1e-7, 3};
  dir.Write("s.bin", StackBytes("2\t2\t2\n", values));
  RunResult r = Unpack(dir / "s.bin", "1", dir / "frame%03d.tif");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\t-2.750000\t3.000000\n");
  Tiff t = ReadTiff(dir / "frame001.tif");
  EXPECT_EQ(t.values, AsFloat({0.1, -2.75, 1e-7, 3}));
  EXPECT_EQ(t.description, "-2.750000\t3.000000");

  // The first value starts both bounds; a NaN later changes neither.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  dir.Write("nan.bin", StackBytes("3\t1\n", {2, nan, 1}));
  r = Unpack(dir / "nan.bin", "0", dir / "nan.tif");
  EXPECT_EQ(r.out, "0\t1.000000\t2.000000\n");
}

TEST(FrameunpackTest, FileEndingInsideASelectedFrame) {
  TempDir dir;
  std::string bytes = Stack(4, 3);
  dir.Write("s.bin", bytes.substr(0, bytes.size() - 4));  // frame 2 lacks half a value
  for (const std::string list : {"-", "0,2-"}) {
    TempDir out;
    RunResult r = Unpack(dir / "s.bin", list, out / "f%d.tif");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "binary data read error at 2.\n");
    EXPECT_EQ(r.out, list == "-" ? StatLine(0) + StatLine(1) : StatLine(0));
    EXPECT_EQ(ReadTiff(out / "f0.tif").values, (std::vector<double>{0, 0.5}));
    EXPECT_FALSE(out.Exists("f2.tif"));
  }
}

TEST(FrameunpackTest, FileEndingAfterTheLastSelectedFrame) {
  TempDir dir;
  const std::string bytes = Stack(5, 2);  // announces five frames, holds two
  dir.Write("s.bin", bytes);
  // From a file the missing frames are skipped by seeking, which succeeds past the end.
  RunResult r = Unpack(dir / "s.bin", "0-1", dir / "f%d.tif");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, StatLine(0) + StatLine(1));

  // On standard input they must be read, and the first missing one fails.
  TempDir out;
  r = Unpack("-", "0-1", out / "f%d.tif", bytes);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "binary data skip error at 2.\n");
  EXPECT_EQ(r.out, StatLine(0) + StatLine(1));
  EXPECT_EQ(ReadTiff(out / "f1.tif").values, (std::vector<double>{1, 1.5}));
  EXPECT_EQ(dir.Read("f1.tif"), out.Read("f1.tif"));

  // A skipped frame in the middle of standard input is read and dropped.
  TempDir mid;
  r = Unpack("-x", "1,4", mid / "f%d.tif", Stack(5, 5));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, StatLine(1) + StatLine(4));
  EXPECT_EQ(ReadTiff(mid / "f4.tif").values, (std::vector<double>{4, 4.5}));
}

TEST(FrameunpackTest, FramesOf2GiBAreSkippedBySeeking) {
  // 16384 x 16384 doubles are 2^31 bytes a frame: skipping three moves 6 GiB past the header.
  TempDir dir;
  dir.Write("big.bin", "16384\t16384\t3\n");
  RunResult r = Unpack(dir / "big.bin", "3", dir / "f%d.tif");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(FrameunpackTest, FramesFarBeyondTheEndOfAFileCostNoTime) {
  // A 15-byte file that announces 10^8 frames: passed over frame by frame it would take minutes.
  TempDir dir;
  dir.Write("s.bin", "1 1 100000000\n");
  for (const auto& [list, err, status] :
       {std::tuple{"", "", 0}, std::tuple{"99999999", "binary data read error at 99999999.\n", 1}}) {
    RunResult r = RunProgram({"/usr/bin/timeout", "10", Bin("frameunpack"), dir / "s.bin", list,
                              dir / "f%d.tif"});
    EXPECT_EQ(r.status, status) << '"' << list << '"';
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.out, "");
  }
}

// Runs a deliverable in an address space of about 300 MB (beyond what the sanitizers need,
// so there it runs unlimited).
RunResult RunSmall(const std::vector<std::string>& args, const std::string& input = "") {
#if defined(__SANITIZE_ADDRESS__)
  return RunProgram(args, "", input);
#else
  std::vector<std::string> argv = {"/bin/sh", "-c", "ulimit -v 300000 && exec \"$0\" \"$@\""};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, "", input);
#endif
}

TEST(FrameunpackTest, MemoryFollowsTheDataNotTheHeader) {
  // Headers of a few bytes that ask for a 4 GiB frame, a 4 GiB row table or 2^31 - 1 frames
  // end with the message their missing data leads to, in a small address space.
  TempDir dir;
  const struct {
    std::string header, list, err;
  } cases[] = {
      {"1 536870912\n", "0", "binary data read error at 0.\n"},
      {"536870912 1\n", "-", "binary data read error at 0.\n"},
      {"1 1 2147483647\n", "0", "binary data read error at 0.\n"},
      {"1 1 2147483647\n", "2147483646", "binary data read error at 2147483646.\n"},
      {"1 1 2147483647\n", "", ""},
      {"1 1 2147483647\n", "x", "bad range list.\n"},
  };
  for (const auto& c : cases) {
    dir.Write("s.bin", c.header);
    RunResult r = RunSmall({Bin("frameunpack"), dir / "s.bin", c.list, dir / "f%d.tif"});
    EXPECT_EQ(r.err, c.err) << c.header << c.list;
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
  }
  // On standard input a passed frame is read: the first one missing is named.
  RunResult r = RunSmall({Bin("frameunpack"), "-", "", dir / "f%d.tif"}, "1 1 2147483647\n");
  EXPECT_EQ(r.err, "binary data skip error at 0.\n");
  r = RunSmall({Bin("frameunpack"), "-", "3", dir / "f%d.tif"}, "1 536870912 9\n");
  EXPECT_EQ(r.err, "binary data skip error at 0.\n");
}

TEST(FrameunpackTest, FramesLargerThanTheFirstBlockReadWhole) {
  // 300 x 300 values pass the block's first size: from a file and from standard input, the
  // selected frames arrive whole and in place, also after a passed frame.
  const int n = 300 * 300;
  std::vector<double> values;
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < n; ++i) values.push_back(k + i * 1e-3);
  TempDir dir;
  const std::string bytes = StackBytes("300 300 3\n", values);
  dir.Write("s.bin", bytes);
  for (const std::string& input : {dir / "s.bin", std::string("-")}) {
    RunResult r = RunProgram({Bin("frameunpack"), input, "0,2", dir / "f%d.tif"}, "",
                             input == "-" ? bytes : "");
    ASSERT_EQ(r.status, 0) << r.err;
    for (int k : {0, 2}) {
      const std::vector<double> frame(values.begin() + k * n, values.begin() + (k + 1) * n);
      EXPECT_EQ(ReadTiff(dir / Name(k)).values, AsFloat(frame)) << input << " frame " << k;
    }
  }
}

TEST(FrameunpackTest, NamesWithoutAConversionAndStandardOutput) {
  TempDir dir;
  dir.Write("s.bin", Stack(4, 4));
  RunResult r = Unpack(dir / "s.bin", "1,3", dir / "same.tif");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Files(dir), (std::set<std::string>{"s.bin", "same.tif"}));
  EXPECT_EQ(ReadTiff(dir / "same.tif").values, (std::vector<double>{3, 3.5}));

  // "-" sends each TIFF to standard output right after its statistics line; "%%" is a plain "%".
  Unpack(dir / "s.bin", "1,3", dir / "f%%%d.tif");
  r = Unpack(dir / "s.bin", "1,3", "-");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, StatLine(1) + dir.Read("f%1.tif") + StatLine(3) + dir.Read("f%3.tif"));
}

TEST(FrameunpackTest, Failures) {
  TempDir dir;
  dir.Write("s.bin", Stack(2, 2));
  const std::string usage = "usage : frameunpack file.bin rangeList RAW_format\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
    std::string out = "";
  };
  const Case cases[] = {
      {{}, usage},
      {{dir / "s.bin", "-", "f%d.tif", "x"}, usage},
      // The name format is checked before any input is opened.
      {{dir / "none.bin", "-", "f%s.tif"}, "f%s.tif : bad output name format.\n"},
      {{dir / "s.bin", "-", "f%d%d.tif"}, "f%d%d.tif : bad output name format.\n"},
      {{dir / "s.bin", "-", "f%n"}, "f%n : bad output name format.\n"},
      {{dir / "none.bin", "-", "f%d.tif"}, "file not found.\n"},
      // A width no name can hold is refused with the check; a name that only grows too long
      // with its directory is found when it is made.
      {{dir / "s.bin", "0", dir / "%02048d"}, dir / "%02048d : too long output name.\n"},
      {{dir / "s.bin", "0", dir / "%02040d"}, dir / "%02040d : too long output name.\n",
       StatLine(0)},
      {{dir / "s.bin", "1", dir / "no/such/dir/f.tif"},
       dir / "no/such/dir/f.tif : file not stored.\n", StatLine(1)},
  };
  for (const Case& c : cases) ExpectFailure("frameunpack", c.args, c.err, c.out);
  // Lost statistics lines and a TIFF that cannot reach standard output are failures.
  RunResult full = RunToFullDisk("frameunpack", {dir / "s.bin", "-", dir / "f%d.tif"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "output write error.\n");
  full = RunToFullDisk("frameunpack", {dir / "s.bin", "-", "-"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "- : file not stored.\n");

  // Sizes whose frame cannot be addressed, announced by a header of a few bytes.
  dir.Write("huge.bin", "2147483647\t2147483647\t1\n");
  RunResult r = Unpack(dir / "huge.bin", "-", dir / "f%d.tif");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "memory allocation error.\n");
}

}  // namespace
