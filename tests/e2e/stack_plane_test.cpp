// End-to-end runs of planecast: the SP image, its row statistics lines and Dr.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/e2e/stack_fixture.h"

namespace {

RunResult Planecast(const TempDir& dir, std::vector<std::string> extra, const std::string& output) {
  std::vector<std::string> args = {Bin("planecast"), "in", "names.txt", "vlr.txt"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(output);
  return RunStack(args, dir.path());
}

TEST(StackPlanecast, RowStatisticsLines) {
  struct Case {
    std::vector<Image> views;  // all selected, margins 0 0
    const char* out;
  };
  const Case cases[] = {
      // Population deviation: divided by three, not two.
      {{Flat(1, 1, 1), Flat(1, 1, 2), Flat(1, 1, 3)}, "0\t2.000000\t0.816497\n"},
      // Q / m falls below mean x mean by rounding: the variance counts as 0.
      {{Flat(1, 1, 0.1), Flat(1, 1, 0.1), Flat(1, 1, 0.1)}, "0\t0.100000\t0.000000\n"},
      // One view: its value is the mean.
      {{Image{3, 2, {1, 2, 3.5, -4, 0, 0}}}, "0\t6.500000\t0.000000\n1\t-4.000000\t0.000000\n"},
      // Shorter and narrower views: each sums its own width, zeros below its own height.
      {{Flat(2, 3, 1), Flat(1, 1, 4), Flat(3, 2, 2)},
       "0\t4.000000\t1.632993\n1\t2.666667\t2.494438\n2\t0.666667\t0.942809\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    TempDir dir;
    WriteStack(dir, c.views);
    dir.Write("vlr.txt", "- 0 0\n");
    const RunResult r = Planecast(dir, {}, "sp.tif");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST(StackPlanecast, TallestUnselectedImageAddsZeroRows) {
  TempDir dir;
  WriteStack(dir, {Flat(2, 2, 1), Flat(2, 2, 3), Flat(1, 4, 9)});
  dir.Write("vlr.txt", "0-1 0 0\n");
  const RunResult r = Planecast(dir, {}, "sp.tif");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "0\t4.000000\t2.000000\n1\t4.000000\t2.000000\n"
            "2\t0.000000\t0.000000\n3\t0.000000\t0.000000\n");
  // Codes between 0 and 6 read back onto the range description.
  const Image sp = ReadImage(dir / "sp.tif");
  ASSERT_EQ(sp.width, 2);
  ASSERT_EQ(sp.height, 4);
  const double expected[] = {2, 6, 2, 6, 0, 0, 0, 0};
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(sp.values[k], expected[k], 1e-12) << k;
}

TEST(StackPlanecast, DrScalesEverySum) {
  struct Case {
    const char* Dr;
    const char* out;
  };
  const Case cases[] = {
      {"2", "0\t6.000000\t2.000000\n"},
      {"-1", "0\t-3.000000\t1.000000\n"},
      {"0", "0\t0.000000\t0.000000\n"},
      {"none", "0\t0.000000\t0.000000\n"},  // no number reads as 0
      {"0.5x", "0\t1.500000\t0.500000\n"},  // trailing text is ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Dr);
    TempDir dir;
    WriteStack(dir, {Flat(1, 1, 2), Flat(2, 1, 2)});
    dir.Write("vlr.txt", "- 0 0\n");
    const RunResult r = Planecast(dir, {c.Dr}, "sp.tif");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(dir.Exists("sp.tif"));
  }
}

TEST(StackPlanecast, ViewsAreConvertedToXpWithTheirMargins) {
  // Row 4, 1, 2, 4 with margins 1 and 1: ln 4 + ln 2 = ln 8; margins 0 0 leave it unchanged.
  TempDir dir;
  WriteStack(dir, {Image{4, 1, {4, 1, 2, 4}}, Image{4, 1, {4, 1, 2, 4}}});
  dir.Write("vlr.txt", "0 1 1\n1 0 0\n");
  const RunResult r = Planecast(dir, {}, "sp.tif");
  ASSERT_EQ(r.status, 0) << r.err;
  const double a = std::log(8.0), b = 11.0;
  char line[128];
  std::snprintf(line, sizeof line, "0\t%lf\t%lf\n", (a + b) / 2, (b - a) / 2);
  EXPECT_EQ(r.out, line);
}

TEST(StackPlanecast, OutputNameIsTakenAsTyped) {
  TempDir dir;
  WriteStack(dir, {Flat(1, 1, 1), Flat(1, 1, 2)});
  dir.Write("vlr.txt", "- 0 0\n");
  const RunResult r = Planecast(dir, {}, "-");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0\t1.500000\t0.500000\n");
  const Image sp = ReadImage(dir / "-");
  ASSERT_EQ(sp.values.size(), 2u);
  EXPECT_NEAR(sp.values[0], 1, 1e-12);
  EXPECT_NEAR(sp.values[1], 2, 1e-12);
}

TEST(StackPlanecast, FailuresLeaveNoImage) {
  for (int count : {3, 6}) {
    TempDir dir;
    const RunResult r = RunFailing(
        Args("planecast", std::vector<std::string>(static_cast<std::size_t>(count), "x")),
        dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "usage : planecast RI/ nameFile VLR_file {Dr} SP.tif\n");
  }
  TempDir dir;
  WriteStack(dir, {Flat(1, 1, 1), Flat(1, 1, 2)}, {1, 2});
  dir.Write("vlr.txt", "- 0 0\n");
  const RunResult r =
      RunFailing({Bin("planecast"), "in", "names.txt", "vlr.txt", "sp.tif"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "in/v01.tif : bad photometric interpretation.\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(dir.Exists("sp.tif"));
}

}  // namespace
