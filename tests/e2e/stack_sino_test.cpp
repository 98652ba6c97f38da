// End-to-end runs of the sinogram programs: selection, layers, padding, names, sinoforge's numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/stack_fixture.h"

namespace {

using Rows = std::vector<std::vector<double>>;

// The sinogram file as rows of values.
Rows Sinogram(const TempDir& dir, const std::string& name) {
  // The rows come back in file order from top to bottom, so the index of a row is the position of
  // its view among the selected ones.
  const Image image = ReadImage(dir / name);
  Rows rows;
  for (int y = 0; y < image.height; ++y) rows.push_back(image.Row(y));
  return rows;
}

// The statistics line that a sinogram of these rows must print.
std::string StatisticsLine(int layer, const Rows& rows) {
  // Both bounds start from the first value, so the rows must hold at least one value. A layer
  // whose rows hold padding gets 0 as a bound when its other values are positive.
  double min = rows[0][0], max = rows[0][0];
  for (const auto& row : rows)
    for (double v : row) {
      // The else is enough because a value below the minimum cannot also exceed the maximum. A NaN
      // after the first value fails both comparisons and leaves the bounds alone.
      if (min > v)
        min = v;
      else if (v > max)
        max = v;
    }
  char line[128];
  // %lf prints six decimals, so comparing these lines checks the bounds only to that precision;
  // the pixel values are compared separately.
  std::snprintf(line, sizeof line, "%d\t%lf\t%lf", layer, min, max);
  return line;
}

// The row is taken by value, so the caller's copy stays as it was. A width below the row's length
// would cut values off, so callers pass the width of the widest view.
std::vector<double> Padded(std::vector<double> row, int width) {
  row.resize(static_cast<std::size_t>(width), 0.0);
  return row;
}

// The central-difference integration of a row of four values, written out by hand.
std::vector<double> Integrated4(const std::vector<double>& g) {
  // This solves g[i] = p[i+1] - p[i-1] with p taken as 0 outside the row. The even positions are
  // found from the right end and the odd ones from the left, and p2 must come before p0, which
  // uses it. For g = 1, 2, 3, 4 the result is -6, 1, -4, 4; check: p2 - p0 = 2 and p3 - p1 = 3.
  const double p2 = -g[3], p0 = p2 - g[1], p1 = g[0], p3 = p1 + g[2];
  return {p0, p1, p2, p3};
}

// Works on its own copy, so a view's row can be scaled again with another factor.
std::vector<double> Times(std::vector<double> row, double factor) {
  for (double& v : row) v *= factor;
  return row;
}

// Eight views of 3 x 2; every value tells its view apart.
void EightViews(const TempDir& dir) {
  std::vector<Image> views;
  // The tests' expected numbers give Ramp's pixel as base + 10 y + x + 1. Within a view the values
  // run from base + 1 to base + 13, so steps of 1000 keep the views from overlapping.
  for (int v = 0; v < 8; ++v) views.push_back(Ramp(3, 2, 1000.0 * v));
  WriteStack(dir, views);
}

TEST(StackSelection, SinogramAndSpProgramsTakeOneRunOfViews) {
  struct Program {
    const char* name;
    std::vector<std::string> args;
  };
  // The two numbers given to sinoforge are SDD 1 and Dp 1, a factor of 1. Its sinograms therefore
  // hold the same values as sinocast's, and one expectation below serves both programs.
  const std::vector<Program> programs = {
      {"sinocast_f32", {"in", "names.txt", "vlr.txt", "sg%d.tif"}},
      {"sinoforge_f64", {"in", "names.txt", "vlr.txt", "1", "1", "sg%d.tif"}},
      {"planecast", {"in", "names.txt", "vlr.txt", "sp.tif"}},
  };
  struct Case {
    const char* vlr;
    const char* error;  // null: the run succeeds with views 2 to 5
  };
  // A line with two margins adds views and a line without them takes views away. The second case
  // selects 0 to 7 and then drops 0, 1, 6 and 7, leaving 2 to 5. Dropping 4 from 2 to 5 leaves a
  // gap, and "-" drops the whole selection.
  const Case cases[] = {
      {"2-5 0 0\n", nullptr},
      {"0-$ 0 0\n0-1\n6-7\n", nullptr},
      {"2,3,5 0 0\n", "gap of view exists."},
      {"2-5 0 0\n4\n", "gap of view exists."},
      {"", "no view exists."},
      {"0-$ 1 1\n-\n", "no view exists."},
  };
  for (const Program& program : programs)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program.name) + " with " + c.vlr);
      TempDir dir;
      EightViews(dir);
      dir.Write("vlr.txt", c.vlr);
      if (c.error) {
        const RunResult r = RunFailing(Args(program.name, program.args), dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string(c.error) + "\n");
        EXPECT_EQ(r.out, "");
        // Both output names are tested because the loop runs programs that write either one; the
        // name that does not belong to the program is simply absent.
        EXPECT_FALSE(dir.Exists("sg0.tif") || dir.Exists("sp.tif"));
        continue;
      }
      const RunResult r = RunStack(Args(program.name, program.args), dir.path());
      ASSERT_EQ(r.status, 0) << r.err;
      // The two numbers on each line are the mean and the standard deviation over the four views.
      // For row 0 the mean is 3000 x 3.5 + 6 = 10506, and the deviations of 1500 and 4500 to
      // either side give sqrt(11250000) = 3354.101966, dividing by 4 and not by 3. Row 1 adds 30
      // to every sum, which moves only the mean.
      if (std::string(program.name) == "planecast") {
        // Row y of view v sums to 3000 v + 30 y + 6; views 2 to 5 are the four columns.
        EXPECT_EQ(r.out, "0\t10506.000000\t3354.101966\n1\t10536.000000\t3354.101966\n");
        const Image sp = ReadImage(dir / "sp.tif");
        EXPECT_EQ(sp.width, 4);
        EXPECT_EQ(sp.height, 2);
        continue;
      }
      EXPECT_EQ(Lines(r.out).size(), 2u);
      for (int layer = 0; layer < 2; ++layer) {
        const Rows sg = Sinogram(dir, "sg" + std::to_string(layer) + ".tif");
        ASSERT_EQ(sg.size(), 4u);
        // Row i of the sinogram must come from view 2 + i: the rows count selected views, not
        // entries of the name file.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(sg[i], Ramp(3, 2, 1000.0 * (2 + i)).Row(layer));
      }
    }
}

// Views 4 x 3 and 3 x 2 selected, 2 x 5 listed last and not selected: Nr = 4, H = 5.
TEST(StackSinocast, LayerRangesAndZeroPadding) {
  // The second view is both narrower and shorter than the first, so the test meets padding on the
  // right of a row as well as whole rows of zeros.
  const Image v0 = Ramp(4, 3, 0), v1 = Ramp(3, 2, 100);
  struct Case {
    std::vector<std::string> layers;
    std::vector<int> expected;  // empty: "bad layer range."
  };
  // With H = 5 the valid layers are 0 to 4, so 4 is the last one accepted and 5 the first one
  // refused. The last case does not fit in 32 bits and must be refused, not wrapped round into a
  // valid layer.
  const Case cases[] = {
      {{}, {0, 1, 2, 3, 4}}, {{"1", "1"}, {1}}, {{"4", "4"}, {4}}, {{"1", "3"}, {1, 2, 3}},
      {{"x", "0"}, {0}},  // text that is no number reads as 0
      {{"-1", "4"}, {}},     {{"0", "5"}, {}},  {{"3", "2"}, {}},  {{"0", "99999999999"}, {}},
  };
  for (const Case& c : cases) {
    // The case without layers has no elements to index, so it needs a text of its own.
    SCOPED_TRACE(c.layers.empty() ? std::string("all layers") : c.layers[0] + " " + c.layers[1]);
    TempDir dir;
    WriteStack(dir, {v0, v1, Ramp(2, 5, 200)});
    dir.Write("vlr.txt", "0-1 0 0\n");
    std::vector<std::string> args = {"in", "names.txt", "vlr.txt"};
    args.insert(args.end(), c.layers.begin(), c.layers.end());
    args.push_back("sg%d.tif");
    if (c.expected.empty()) {
      const RunResult r = RunFailing(Args("sinocast_f32", args), dir.path());
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "bad layer range.\n");
      continue;
    }
    const RunResult r = RunStack(Args("sinocast_f32", args), dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    for (int y = 0; y < 5; ++y) {
      const std::string name = "sg" + std::to_string(y) + ".tif";
      const bool wanted = std::find(c.expected.begin(), c.expected.end(), y) != c.expected.end();
      // Checked in both directions: a layer outside the range must leave no file behind.
      ASSERT_EQ(dir.Exists(name), wanted) << name;
      if (!wanted) continue;
      // Layer 2 has a row from the first view and zeros for the second. Layers 3 and 4 exist only
      // because the unselected view is five rows high, so both of their rows are zeros, and the
      // sinogram still has two rows.
      const Rows expected = {y < 3 ? v0.Row(y) : std::vector<double>(4, 0.0),
                             y < 2 ? Padded(v1.Row(y), 4) : std::vector<double>(4, 0.0)};
      EXPECT_EQ(Sinogram(dir, name), expected) << name;
      lines.push_back(StatisticsLine(y, expected));
    }
    EXPECT_EQ(Lines(r.out), lines);
  }
}

TEST(StackSinocast, FourDigitNamesForLayersTenToTwelve) {
  TempDir dir;
  // Thirteen rows make 12 the last layer, so the range 10 to 12 ends exactly at the upper limit.
  WriteStack(dir, {Ramp(2, 13, 0)});
  dir.Write("vlr.txt", "0 0 0\n");
  const RunResult r = RunStack(
      Args("sinocast_f32", {"in", "names.txt", "vlr.txt", "10", "12", "sg%04d.tif"}), dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 3u);
  for (int layer = 10; layer <= 12; ++layer) {
    // The printed number is the layer's own, not its place in the range: the first line starts
    // with 10 and has the bounds 101 and 102.
    EXPECT_EQ(lines[layer - 10], StatisticsLine(layer, {Ramp(2, 13, 0).Row(layer)}));
    EXPECT_TRUE(dir.Exists("sg00" + std::to_string(layer) + ".tif"));
  }
  EXPECT_FALSE(dir.Exists("sg0009.tif") || dir.Exists("sg0013.tif"));
}

TEST(StackSinocast, OutputNamesAreCheckedBeforeAnyViewIsRead) {
  // The name is refused for its length even though its single %d is a valid conversion, so it
  // needs the other message.
  const std::string tooLong = std::string(2100, 'n') + "%d.tif";
  struct Case {
    std::string format;
    std::string error;
  };
  // A format may take one plain int. The refused ones would make printf expect a string, a second
  // argument, a pointer to write through, a width argument, a numbered argument or a long, or they
  // end inside a conversion.
  const Case cases[] = {
      {"sg%s.tif", "sg%s.tif : bad output name format."},
      {"sg%d_%d.tif", "sg%d_%d.tif : bad output name format."},
      {"sg%n.tif", "sg%n.tif : bad output name format."},
      {"sg%*d.tif", "sg%*d.tif : bad output name format."},
      {"sg%1$d.tif", "sg%1$d.tif : bad output name format."},
      {"sg%ld.tif", "sg%ld.tif : bad output name format."},
      {"sg%", "sg% : bad output name format."},
      {tooLong, tooLong + " : too long output name."},
  };
  for (const Case& c : cases) {
    // Only the start of the format goes into the trace, which keeps the 2100-character name out of
    // the failure output.
    SCOPED_TRACE(c.format.substr(0, 20));
    TempDir dir;
    // The second view cannot be read: a refused name must stop the run before it.
    WriteStack(dir, {Ramp(2, 2, 0), Ramp(2, 2, 0)}, {1, 2});
    dir.Write("vlr.txt", "0-1 0 0\n");
    const RunResult r =
        RunFailing(Args("sinocast_f32", {"in", "names.txt", "vlr.txt", c.format}), dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.error + "\n");
  }
  TempDir dir;
  WriteStack(dir, {Ramp(2, 1, 0)});
  dir.Write("vlr.txt", "0 0 0\n");
  // Flags and a width are allowed, and so is a literal percent sign. "%%" gives "%", and "%+03d"
  // prints layer 0 as "+00", since the sign counts towards the width of three.
  const RunResult r =
      RunStack(Args("sinocast_f32", {"in", "names.txt", "vlr.txt", "sg%%%+03d.tif"}), dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.Exists("sg%+00.tif"));
}

// One RR view of 4 x 3 with margins 0 0: GRADFORGE multiplies every value by the factor.
TEST(StackSinoforge, ArgumentFormsByCount) {
  const Image view = Ramp(4, 3, 0);
  struct Case {
    std::vector<std::string> numbers;  // between VLR_file and SG_format
    std::vector<int> layers;
    bool integrated;
  };
  // The number of arguments alone decides their meaning. Two or three numbers are SDD, Dp and
  // perhaps Dr; with four or five, the first two are the layers. An odd count means that Dr is
  // present, and Dr turns the integration on.
  const Case cases[] = {
      {{"2", "3"}, {0, 1, 2}, false},
      {{"2", "3", "0.5"}, {0, 1, 2}, true},
      {{"1", "2", "2", "3"}, {1, 2}, false},
      {{"1", "2", "2", "3", "0.5"}, {1, 2}, true},
  };
  for (const Case& c : cases) {
    // The four fixed arguments are the directory, the name file, the VLR file and the format, so
    // the trace shows totals of 6 to 9.
    SCOPED_TRACE(c.numbers.size() + 4);
    TempDir dir;
    WriteStack(dir, {view});
    dir.Write("vlr.txt", "0 0 0\n");
    std::vector<std::string> args = {"in", "names.txt", "vlr.txt"};
    args.insert(args.end(), c.numbers.begin(), c.numbers.end());
    args.push_back("sg%d.tif");
    const RunResult r = RunStack(Args("sinoforge_f64", args), dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    for (int y = 0; y < 3; ++y) {
      const std::string name = "sg" + std::to_string(y) + ".tif";
      const bool wanted = std::find(c.layers.begin(), c.layers.end(), y) != c.layers.end();
      ASSERT_EQ(dir.Exists(name), wanted) << name;
      if (!wanted) continue;
      // Dp / SDD = 1.5; with Dr 0.5 the factor is (1.5 x 0.5) x 2 = 1.5 again, applied
      // before the integration.
      const std::vector<double> converted = Times(view.Row(y), 3.0 / 2.0);
      const Rows expected = {c.integrated ? Integrated4(converted) : converted};
      // Exact equality works here because small integers times 1.5, and their sums and
      // differences, have exact double values.
      EXPECT_EQ(Sinogram(dir, name), expected);
      lines.push_back(StatisticsLine(y, expected));
    }
    EXPECT_EQ(Lines(r.out), lines);
  }
  // These are the counts just below and just above the accepted 6 to 9. The directory is empty, so
  // the usage message must come before any input is needed.
  for (int count : {5, 10}) {
    TempDir dir;
    std::vector<std::string> args(static_cast<std::size_t>(count), "1");
    const RunResult r = RunFailing(Args("sinoforge_f64", args), dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "usage : sinoforge RR/ nameFile VLR_file {layer1 layer2} SDD {-}Dp {Dr} SG_format\n");
  }
  // sinocast takes four arguments, or six with a layer range. Five would be a range with one end
  // missing, and must be refused as well.
  for (int count : {3, 5, 7}) {
    TempDir dir;
    std::vector<std::string> args(static_cast<std::size_t>(count), "1");
    const RunResult r = RunFailing(Args("sinocast_u16", args), dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "usage : sinocast RI/ nameFile VLR_file {layer1 layer2} SG_format\n");
  }
}

TEST(StackSinoforge, DistanceAndIntervalBounds) {
  const std::string sdd = "bad sample-detector distance.";
  const std::string dp = "bad interval of detectors on refraction profile.";
  const std::string dr = "bad interval of detectors.";
  struct Case {
    std::vector<std::string> args;  // after VLR_file, before SG_format
    std::string error;              // empty: accepted
  };
  // The limits differ: SDD and Dr may equal 1e-9, while Dp must exceed it in size and may have
  // either sign. Dr is compared with its sign, so -1 is refused. In the last case SDD is 0 too,
  // yet the layer message appears, so the range is tested before the distance.
  const Case cases[] = {
      {{"1e-9", "1"}, ""},
      {{"9.99e-10", "1"}, sdd},
      {{"0", "0"}, sdd},  // SDD is tested first
      {{"abc", "1"}, sdd},
      {{"1", "1e-9"}, dp},
      {{"1", "-1e-9"}, dp},
      {{"1", "0"}, dp},
      {{"1", "1.0001e-9"}, ""},
      {{"1", "-1.0001e-9"}, ""},
      {{"1", "1", "1e-9"}, ""},
      {{"1", "1", "9.99e-10"}, dr},
      {{"1", "1", "-1"}, dr},
      {{"nan", "nan", "nan"}, ""},  // a NaN passes every test
      {{"-1", "5", "0", "0"}, "bad layer range."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
    TempDir dir;
    WriteStack(dir, {Ramp(2, 1, 0)});
    dir.Write("vlr.txt", "0 0 0\n");
    std::vector<std::string> args = {"in", "names.txt", "vlr.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("sg%d.tif");
    const RunResult r = c.error.empty() ? RunStack(Args("sinoforge_f32", args), dir.path())
                                        : RunFailing(Args("sinoforge_f32", args), dir.path());
    // An accepted run must also leave the error stream empty, and a refused one must not create
    // the sinogram.
    EXPECT_EQ(r.status, c.error.empty() ? 0 : 1);
    EXPECT_EQ(r.err, c.error.empty() ? "" : c.error + "\n");
    EXPECT_EQ(dir.Exists("sg0.tif"), c.error.empty());
  }
}

TEST(StackSinoforge, AllocationFailsBeforeTheNumbersAreChecked) {
  // The list takes header sizes: 10^6 layers of 10^6 detectors cannot be held.
  TempDir dir;
  dir.MakeDir("in");
  WriteHeaderOnly(dir, "in/huge.tif", 1000000, 1000000);
  dir.Write("names.txt", "huge.tif\n");
  dir.Write("vlr.txt", "0 0 0\n");
  // SDD, Dp and Dr are all 0, and each would be refused by the bounds. Getting the memory message
  // instead shows that the allocation comes first. As doubles, 10^12 values would need 8 TB.
  const RunResult r = RunFailing(
      Args("sinoforge_f64", {"in", "names.txt", "vlr.txt", "0", "0", "0", "sg%d.tif"}), dir.path());
  EXPECT_EQ(r.status, 1);
  // The last line: a sanitizer build warns of the refused allocation before it.
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(Lines(r.err).back(), "memory allocation error.");
}

TEST(StackSinoforge, IntegrationOverEachViewsOwnWidth) {
  // A view one pixel wide integrates to 0; the others are integrated over four columns.
  const Image v0 = Ramp(4, 2, 0), v1 = Ramp(1, 2, 100), v2 = Ramp(4, 2, 200);
  TempDir dir;
  WriteStack(dir, {v0, v1, v2});
  dir.Write("vlr.txt", "- 0 0\n");
  const RunResult r =
      RunStack(Args("sinoforge_f64", {"in", "names.txt", "vlr.txt", "4", "2", "0.25", "sg%d.tif"}),
               dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The middle row shows which width is used. Its pixel in layer 0 becomes 101 x 0.25 = 25.25;
  // integrating it after padding to four columns would give 0, 25.25, 0, 25.25 instead of zeros.
  for (int y = 0; y < 2; ++y) {
    // factor ((2 / 4) x 0.25) x 2 = 0.25
    const Rows expected = {
        Integrated4(Times(v0.Row(y), 0.25)), {0, 0, 0, 0}, Integrated4(Times(v2.Row(y), 0.25))};
    EXPECT_EQ(Sinogram(dir, "sg" + std::to_string(y) + ".tif"), expected);
  }
}

TEST(StackSinocast, ViewsAreConvertedWithTheirMargins) {
  // Row 4, 1, 2, 4 with margins 1 and 1: both margin means 4, a flat baseline of 4.
  TempDir dir;
  WriteStack(dir, {Image{4, 1, {4, 1, 2, 4}}});
  dir.Write("vlr.txt", "0 1 1\n");
  RunResult r =
      RunStack(Args("sinocast_f32", {"in", "names.txt", "vlr.txt", "xp%d.tif"}), dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const Image xp = ReadImage(dir / "xp0.tif");
  // Each value is the logarithm of baseline over pixel: ln(4 / 1), ln(4 / 2), and 0 where the
  // pixel equals the baseline. The tolerance allows for single precision in the file.
  const double expected[] = {0.0, std::log(4.0), std::log(2.0), 0.0};
  for (int x = 0; x < 4; ++x) EXPECT_NEAR(xp.at(x, 0), expected[x], 1e-6);
  r = RunStack(Args("sinoforge_f64", {"in", "names.txt", "vlr.txt", "1", "2", "dpc%d.tif"}),
               dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const Image dpc = ReadImage(dir / "dpc0.tif");
  // sinoforge subtracts the baseline instead of taking a logarithm, then multiplies by Dp / SDD =
  // 2: (1 - 4) x 2 = -6 and (2 - 4) x 2 = -4. Without Dr nothing is integrated.
  const double differences[] = {0.0, -6.0, -4.0, 0.0};
  for (int x = 0; x < 4; ++x) EXPECT_NEAR(dpc.at(x, 0), differences[x], 1e-12);
}

TEST(StackSinocast, AnUnreadableViewLeavesNoSinogram) {
  for (const char* program : {"sinocast_u16", "sinoforge_f32"}) {
    SCOPED_TRACE(program);
    TempDir dir;
    // Only the last view is unreadable, so the run fails after two views have been read. Neither a
    // file nor a statistics line may appear before the whole selection is in.
    WriteStack(dir, {Ramp(2, 2, 0), Ramp(2, 2, 0), Ramp(2, 2, 0)}, {1, 1, 2});
    dir.Write("vlr.txt", "- 0 0\n");
    std::vector<std::string> args = {"in", "names.txt", "vlr.txt", "sg%d.tif"};
    // SDD and Dp go in at position 3, between the VLR file and the format.
    if (std::string(program) == "sinoforge_f32") args.insert(args.begin() + 3, {"1", "1"});
    const RunResult r = RunFailing(Args(program, args), dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "in/v02.tif : bad photometric interpretation.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(dir.Exists("sg0.tif") || dir.Exists("sg1.tif"));
  }
}

TEST(StackSinocast, SixteenBitSinogramsHoldTheRangeOfTheirLayer) {
  TempDir dir;
  WriteStack(dir, {Ramp(3, 2, 0), Ramp(2, 2, 50)});
  dir.Write("vlr.txt", "- 0 0\n");
  const RunResult r =
      RunStack(Args("sinocast_u16", {"in", "names.txt", "vlr.txt", "sg%d.tif"}), dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The minimum is 0 in both layers because the second view is two pixels wide and its third
  // column is padding. The maxima, 52 and 62, are the last pixels of that view's rows.
  EXPECT_EQ(r.out, "0\t0.000000\t52.000000\n1\t0.000000\t62.000000\n");
  const Image sg = ReadImage(dir / "sg1.tif");
  const double expected[] = {11, 12, 13, 61, 62, 0};
  ASSERT_EQ(sg.values.size(), 6u);
  // The range 0 to 62 is spread over 65535 steps, so a value read back may differ from the
  // original by up to one step, about 0.00095.
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(sg.values[k], expected[k], 62.0 / 65535);
}

}  // namespace

namespace {

// A layer range gives, with margins (a linear baseline per row), exactly the files and lines
// of those layers in a run over all layers: each row is converted on its own, so converting
// only the rows of the range changes nothing. One view shorter than the range.
TEST(StackSinocast, LayerRangeMatchesTheWholeRun) {
  for (const char* program : {"sinocast_f32", "sinoforge_f64"}) {
    SCOPED_TRACE(program);
    TempDir dir;
    // The third view has rows 0 to 3 only, so layer 4 of the range meets a missing row. It is also
    // one column narrower than the others, which brings in padding.
    WriteStack(dir, {Ramp(9, 6, 1), Ramp(9, 6, 40), Ramp(8, 4, 90)});
    dir.Write("vlr.txt", "- 2 3\n");
    const bool forge = std::string(program) == "sinoforge_f64";
    const auto args = [&](std::vector<std::string> layers, const char* format) {
      std::vector<std::string> a = {"in", "names.txt", "vlr.txt"};
      a.insert(a.end(), layers.begin(), layers.end());
      // The two numbers must follow the layers and precede the format. Being only two, they select
      // conversion without integration.
      if (forge) a.insert(a.end(), {"1.5", "0.25"});
      a.push_back(format);
      return Args(program, a);
    };
    const RunResult whole = RunStack(args({}, "all%d.tif"), dir.path());
    ASSERT_EQ(whole.status, 0) << whole.err;
    const RunResult part = RunStack(args({"2", "4"}, "part%d.tif"), dir.path());
    ASSERT_EQ(part.status, 0) << part.err;
    const std::vector<std::string> all = Lines(whole.out), some = Lines(part.out);
    ASSERT_EQ(some.size(), 3u);
    for (int layer = 2; layer <= 4; ++layer) {
      // The whole run prints from layer 0, so its line index is the layer number, while the
      // partial run's first line belongs to layer 2.
      EXPECT_EQ(some[layer - 2], all[layer]);
      // The files are compared byte for byte, so anything stored beside the pixels must agree too.
      EXPECT_EQ(ReadFile(dir / ("part" + std::to_string(layer) + ".tif")),
                ReadFile(dir / ("all" + std::to_string(layer) + ".tif")));
    }
  }
}

}  // namespace
