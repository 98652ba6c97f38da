// End-to-end runs of gradforge, phasecast, gradsum and phasediff in every output form they ship in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imageio/error.h"
#include "imageio/rif_r.h"
#include "projection/blockmean.h"
#include "projection/gradforge.h"
#include "projection/phasecast.h"
#include "tests/support/run.h"
#include "tools/tiff_build.h"

namespace {

using Rows = std::vector<std::vector<double>>;

// A stored image as its rows; TIFF files are built from them.
TiffImage Tiff(const Rows& rows, int bits = 16, bool floating = false) {
  // The width comes from the first row and the values are joined row after row, so there must be
  // at least one row and all rows must be equally long; otherwise later pixels would shift out of
  // place.
  TiffImage t;
  t.height = static_cast<int>(rows.size());
  t.width = static_cast<int>(rows[0].size());
  t.bits = bits;
  t.floating = floating;
  for (const auto& r : rows) t.values.insert(t.values.end(), r.begin(), r.end());
  return t;
}

void Put(const TempDir& dir, const std::string& name, const Rows& rows, int bits = 16,
         bool floating = false) {
  dir.Write(name, MakeTiff(Tiff(rows, bits, floating)));
}

// Reads a TIFF back through the suite's reader (integer codes mapped onto the description).
Rows ReadBack(const std::string& path) {
  // The reader hands over one block for each row plus the array of row pointers. A row is copied
  // before it is freed, and the array goes last because the loop still reads it.
  int w = 0, h = 0;
  double** image = nullptr;
  ReadImageFile_Raw(path.c_str(), &w, &h, &image);
  Rows rows(h);
  for (int y = 0; y < h; ++y) {
    rows[y].assign(image[y], image[y] + w);
    std::free(image[y]);
  }
  std::free(image);
  return rows;
}

struct Range {
  double min, max;
};

// Both bounds start from the first value, so the else is enough. Comparisons with NaN are false: a
// NaN in first place stays as both bounds, and a later one is passed over.
Range Scan(const Rows& rows) {
  Range r{rows[0][0], rows[0][0]};
  for (const auto& row : rows)
    for (double v : row) {
      if (r.min > v)
        r.min = v;
      else if (v > r.max)
        r.max = v;
    }
  return r;
}

// Must match the programs' standard output byte for byte: number, minimum and maximum, separated
// by tabs, the last two with six decimals.
std::string StatLine(int number, const Rows& rows) {
  const Range r = Scan(rows);
  char line[256];
  std::snprintf(line, sizeof line, "%d\t%lf\t%lf\n", number, r.min, r.max);
  return line;
}

// What the program should produce for one view: converted in place, then block-averaged.
enum class Conv { Phase, Grad };
// Takes the rows by value because the kernel and then BlockAverage work in place through the row
// pointers. Only the first nbx values of the first nby rows are results afterwards; the rest is
// cut off.
Rows Expected(Rows rows, Conv conv, int left, int right, int bx, int by, double factor = 1.0) {
  std::vector<double*> p;
  for (auto& r : rows) p.push_back(r.data());
  const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
  if (conv == Conv::Phase)
    PHASECAST(w, h, p.data(), left, right);
  else
    GRADFORGE(w, h, p.data(), left, right, factor);
  int nbx, nby;
  BlockAverage(w, h, p.data(), bx, by, &nbx, &nby);
  Rows out(nby);
  for (int y = 0; y < nby; ++y) out[y].assign(rows[y].begin(), rows[y].begin() + nbx);
  return out;
}

// Values read back from a file of the given form: exact for float64, single precision for
// float32, within half a quantisation step (and the six decimals of the description) otherwise.
void ExpectImage(const Rows& got, const Rows& want, const std::string& form) {
  ASSERT_EQ(got.size(), want.size());
  ASSERT_EQ(got[0].size(), want[0].size());
  const Range r = Scan(want);
  // An integer code has 255 or 65535 steps between minimum and maximum. For example -7 to 7 in u8
  // gives a step of 14 / 255, about 0.0549, so a value may be off by 0.02745 plus the 2e-6 for the
  // rounded description.
  const double top = form == "u8" ? 255.0 : 65535.0;
  for (std::size_t y = 0; y < want.size(); ++y)
    for (std::size_t x = 0; x < want[y].size(); ++x) {
      const double v = want[y][x];
      if (form == "f64")
        EXPECT_EQ(got[y][x], v) << y << "," << x;
      else if (form == "f32")
        EXPECT_EQ(got[y][x], static_cast<double>(static_cast<float>(v))) << y << "," << x;
      else
        EXPECT_NEAR(got[y][x], v, (r.max - r.min) / top / 2 + 2e-6) << y << "," << x;
    }
}

const std::vector<std::string> kForms = {"u8", "u16", "f32", "f64"};

// An RI stack: three views, the second in a subdirectory and of another size.
struct RiStack {
  TempDir dir;
  Rows a = {{100, 90, 50, 40, 95, 110}, {200, 180, 100, 0, 190, 210}, {80, 80, 80, 80, 80, 80}};
  Rows b = {{30, 60, 90, 20, 7}, {5, 10, 15, 20, 25}};
  Rows c = {{1000, 10, 20, 30, 40, 50, 60, 1100}};
  RiStack() {
    dir.MakeDir("RI/sub");
    dir.MakeDir("OUT/sub");
    Put(dir, "RI/a.tif", a);
    Put(dir, "RI/sub/b.tif", b);
    Put(dir, "RI/c.tif", c);
    // The order of the names fixes the view numbers that range lists and statistics lines use: 0
    // is a.tif, 1 is sub/b.tif, 2 is c.tif.
    dir.Write("names.txt", "a.tif\nsub/b.tif\nc.tif\n");
  }
  std::string operator/(const std::string& name) const { return dir / name; }
};

TEST(PerImagePrograms, PhasecastSelectsConvertsAveragesAndNames) {
  for (const std::string form : {"u16", "f64"}) {
    SCOPED_TRACE(form);
    RiStack s;
    // The first line selects view 0 to the last with margins 1 and 2; the bare 1 without margins
    // then takes view 1 out again. Views 0 and 2 remain and keep their numbers in the output.
    s.dir.Write("views.vlr", "0-$ 1 2\n1\n");
    const RunResult r = RunProgram({Bin("phasecast_" + form), s / "RI", s / "names.txt",
                             s / "views.vlr", "2", "1", s / "OUT"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Rows a = Expected(s.a, Conv::Phase, 1, 2, 2, 1);
    const Rows c = Expected(s.c, Conv::Phase, 1, 2, 2, 1);
    EXPECT_EQ(r.out, StatLine(0, a) + StatLine(2, c));
    EXPECT_FALSE(s.dir.Exists("OUT/sub/b.tif"));
    ExpectImage(ReadBack(s / "OUT/a.tif"), a, form);
    ExpectImage(ReadBack(s / "OUT/c.tif"), c, form);
  }
}

TEST(PerImagePrograms, GradforgeWritesEveryViewBelowTheOutputDirectory) {
  for (const std::string form : {"u8", "f64"}) {
    SCOPED_TRACE(form);
    RiStack s;
    // Standard input gives the list; the output directory ends in "/".
    const RunResult r = RunProgram({Bin("gradforge_" + form), s / "RI/", s / "names.txt", "-", "1",
                             "2", "2.5", "-0.5", s / "OUT/"},
                            "", "- 2 1\n1 0 0\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // Dp over SDD, here -0.5 / 2.5 = -0.2. The range list sets margins 2 and 1 for all views, and
    // its second line replaces them with 0 and 0 for view 1, hence the different arguments for b.
    const double factor = -0.5 / 2.5;
    const Rows a = Expected(s.a, Conv::Grad, 2, 1, 1, 2, factor);
    const Rows b = Expected(s.b, Conv::Grad, 0, 0, 1, 2, factor);
    const Rows c = Expected(s.c, Conv::Grad, 2, 1, 1, 2, factor);
    // The expected lines use the computed doubles in the u8 run as well, so the statistics must be
    // taken before the values are quantised.
    EXPECT_EQ(r.out, StatLine(0, a) + StatLine(1, b) + StatLine(2, c));
    ExpectImage(ReadBack(s / "OUT/a.tif"), a, form);
    ExpectImage(ReadBack(s / "OUT/sub/b.tif"), b, form);
    ExpectImage(ReadBack(s / "OUT/c.tif"), c, form);
  }
}

TEST(PerImagePrograms, NothingSelected) {
  RiStack s;
  // A bare - without margins deselects every view that the line before had selected.
  s.dir.Write("views.vlr", "0-2 1 1\n-\n");
  const RunResult r = RunProgram({Bin("phasecast_f64"), s / "RI", s / "names.txt", s / "views.vlr",
                           "1", "1", s / "nowhere"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

struct ErrorCase {
  std::vector<std::string> args;  // after the program; "@" stands for the scratch directory
  std::string err;                // "@" likewise
  std::string out = "";
};

// Each pass replaces the first @ still in the text and starts again from the front, so dir itself
// must contain no @ or the loop would not end.
std::string Expand(std::string text, const std::string& dir) {
  for (std::size_t p; (p = text.find('@')) != std::string::npos;) text.replace(p, 1, dir);
  return text;
}

void RunErrors(const std::string& program, const std::vector<ErrorCase>& cases) {
  RiStack s;
  s.dir.Write("all.vlr", "- 1 1\n");
  // Names view 7 in a stack whose views are 0 to 2.
  s.dir.Write("bad.vlr", "7 3 3\n");
  for (const ErrorCase& c : cases) {
    std::vector<std::string> argv{Bin(program)};
    for (const std::string& a : c.args) argv.push_back(Expand(a, s.dir.path()));
    SCOPED_TRACE(program + " " + (c.args.empty() ? "" : c.args[0]) + " ... " + c.err);
    const RunResult r = RunProgram(argv);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Expand(c.err, s.dir.path()) + "\n");
    EXPECT_EQ(r.out, Expand(c.out, s.dir.path()));
  }
}

// Each row fails one check and would fail every later one too: the order of the checks.
TEST(PerImagePrograms, GradforgeErrorsInTheOrderOfTheChecks) {
  const std::string usage = "usage : gradforge RR/ nameFile VLR_file Bx By SDD {-}Dp DPC/";
  // The last rows probe the limits: 2x is taken as block size 2, so that row fails only at 9e-10,
  // below the least distance of 1e-9. Both 1e-9 and -1e-9 are still refused as Dp.
  RunErrors("gradforge_f64", {
      {{}, usage},
      {{"@/RI", "@/names.txt", "@/all.vlr", "1", "1", "1", "1"}, usage},
      {{"@/RI", "@/none.txt", "@/bad.vlr", "0", "0", "0", "0", "@/OUT"},
       "@/none.txt : name file not open."},
      {{"@/RI", "@/names.txt", "@/none.vlr", "0", "0", "0", "0", "@/OUT"},
       "@/none.vlr : file not found."},
      {{"@/RI", "@/names.txt", "@/bad.vlr", "0", "0", "0", "0", "@/OUT"}, "7 : bad range list."},
      {{"@/RI", "@/names.txt", "@/all.vlr", "0", "0", "0", "0", "@/OUT"}, "bad block size."},
      {{"@/RI", "@/names.txt", "@/all.vlr", "x", "1", "1", "1", "@/OUT"}, "bad block size."},
      {{"@/RI", "@/names.txt", "@/all.vlr", "1", "-2", "0", "0", "@/OUT"}, "bad block size."},
      {{"@/RI", "@/names.txt", "@/all.vlr", "2x", "1", "9e-10", "0", "@/OUT"},
       "bad sample-detector distance."},
      {{"@/RI", "@/names.txt", "@/all.vlr", "1", "1", "1e-9", "1e-9", "@/OUT"},
       "bad interval of detectors on refraction profile."},
      {{"@/RI", "@/names.txt", "@/all.vlr", "1", "1", "1", "-1e-9", "@/OUT"},
       "bad interval of detectors on refraction profile."},
      {{"@/RI", "@/names.txt", "@/all.vlr", "1", "1", "1", "x", "@/OUT"},
       "bad interval of detectors on refraction profile."},
  });
}

TEST(PerImagePrograms, PhasecastErrorsInTheOrderOfTheChecks) {
  const std::string usage = "usage : phasecast RI/ nameFile VLR_file Bx By XP/";
  RunErrors("phasecast_u16", {
      {{"@/RI", "@/names.txt", "@/all.vlr", "1", "1", "1", "@/OUT"}, usage},
      {{"@/RI", "@/names.txt", "@/bad.vlr", "0", "0", "@/OUT"}, "7 : bad range list."},
      {{"@/RI", "@/names.txt", "@/all.vlr", "1", "0", "@/OUT"}, "bad block size."},
  });
}

// Extreme but valid numbers are taken: NaN passes both distance tests, -1e-8 is outside the
// refused interval, SDD 1e-9 is the smallest distance, and a huge block averages everything.
TEST(PerImagePrograms, EdgeNumbersAreAccepted) {
  RiStack s;
  s.dir.Write("one.vlr", "2 0 0\n");
  struct Numbers {
    std::string bx, by, sdd, dp;
    // 99999999999 does not fit a 32-bit int, so the width for Expected is given separately: 8, the
    // full width of image c.
    int blockWidth;  // bx as the program takes it
  };
  for (const Numbers& n : {Numbers{"1", "1", "1e-9", "-1e-8", 1},
                           Numbers{"99999999999", "3", "nan", "nan", 8}}) {
    SCOPED_TRACE(n.bx);
    const RunResult r = RunProgram({Bin("gradforge_f64"), s / "RI", s / "names.txt", s / "one.vlr",
                             n.bx, n.by, n.sdd, n.dp, s / "OUT"});
    ASSERT_EQ(r.status, 0) << r.err;
    // For the first pair this is -1e-8 / 1e-9 = -10; for the second nan / nan is NaN, which
    // spreads into the results.
    const double factor = std::strtod(n.dp.c_str(), nullptr) / std::strtod(n.sdd.c_str(), nullptr);
    const Rows c = Expected(s.c, Conv::Grad, 0, 0, n.blockWidth, 3, factor);
    EXPECT_EQ(r.out, StatLine(2, c));
    const Rows got = ReadBack(s / "OUT/c.tif");
    ASSERT_EQ(got.size(), c.size());
    ASSERT_EQ(got[0].size(), c[0].size());
    // NaN is unequal to itself, so a pair of NaNs must be accepted explicitly. One row is enough
    // because image c has height 1.
    for (std::size_t x = 0; x < c[0].size(); ++x)
      EXPECT_TRUE(got[0][x] == c[0][x] || (std::isnan(got[0][x]) && std::isnan(c[0][x])));
  }
}

// A view that cannot be stored ends the run after its statistics line.
TEST(PerImagePrograms, StopsAtTheFirstViewThatCannotBeStored) {
  RiStack s;
  s.dir.Write("views.vlr", "0-1 0 0\n");
  const RunResult r = RunProgram({Bin("phasecast_f64"), s / "RI", s / "names.txt", s / "views.vlr",
                           "1", "1", s / "OUT/a.tif"});
  EXPECT_EQ(r.status, 1);
  // Margins 0 0 and 1 by 1 blocks leave image a as it is, so its own range, 0 to 210, is expected.
  // No line for view 1 may follow, since the run ends at the first failure.
  EXPECT_EQ(r.out, StatLine(0, s.a));
  EXPECT_EQ(r.err, s / "OUT/a.tif/a.tif : file not stored.\n");

  // The 2100 letters exceed the length allowed for an output name, which has its own message,
  // different from that of a failed store.
  const std::string longDir = s / "OUT/" + std::string(2100, 'd');
  const RunResult t = RunProgram({Bin("phasecast_f64"), s / "RI", s / "names.txt", s / "views.vlr",
                           "1", "1", longDir});
  EXPECT_EQ(t.status, 1);
  EXPECT_EQ(t.out, StatLine(0, s.a));
  EXPECT_EQ(t.err, longDir + "/a.tif : too long file name.\n");
}

// Row programs: an image of rows, stored as float64 so the input is exact.
struct RowStack {
  TempDir dir;
  // The widths 4, 5, 2 and 1 cover an even row, an odd row, the shortest pair and a single value.
  Rows wide = {{1, 1, 1, 1}, {1, 2, 3, 4}, {1, 1, 1, -1.5}};
  Rows odd = {{1, 1, 1, 1, 1}, {7, 7, 7, 7, 7}};
  Rows two = {{3, 5}};
  Rows one = {{9}, {-4}};
  RowStack() {
    dir.MakeDir("IN/sub");
    dir.MakeDir("OUT/sub");
    Put(dir, "IN/wide.tif", wide, 64, true);
    Put(dir, "IN/sub/odd.tif", odd, 64, true);
    Put(dir, "IN/two.tif", two, 64, true);
    Put(dir, "IN/one.tif", one, 64, true);
    dir.Write("names.txt", "wide.tif\nsub/odd.tif\ntwo.tif\none.tif\n");
  }
  std::string operator/(const std::string& name) const { return dir / name; }
};

struct RowCase {
  std::string program;
  // When empty, the operand is left out and the program falls back on its default.
  std::vector<std::string> dr;  // empty or the one Dr argument
  Rows wide, odd, two, one;     // what the four images of RowStack become
};

TEST(RowPrograms, WorkedRowsInEveryForm) {
  // gradsum on {1, 2, 3, 4}: even positions take -2 times the sum of the odd positions after them,
  // odd ones 2 times the even positions before them, so the ends are -2 * (2 + 4) = -12 and 2 * (1
  // + 3) = 8. An odd row starts with 0 and its rest is handled as an even row. phasediff takes
  // right minus left neighbour, with 0 beyond the ends: 2 - 0, 3 - 1, 4 - 2, 0 - 3.
  const RowCase cases[] = {
      {"gradsum", {},
       {{-4, 2, -2, 4}, {-12, 2, -8, 8}, {1, 2, 3, 4}},
       {{0, -4, 2, -2, 4}, {0, -28, 14, -14, 28}},
       {{-10, 6}},
       {{0}, {0}}},
      // Dr = 0.5: d = 1.
      {"phasediff", {"0.5"},
       {{1, 0, 0, -1}, {2, 2, 2, -3}, {1, 0, -2.5, -1}},
       {{1, 0, 0, 0, -1}, {7, 0, 0, 0, -7}},
       {{5, -3}},
       {{0}, {0}}},
  };
  for (const RowCase& c : cases)
    for (const std::string& form : kForms) {
      SCOPED_TRACE(c.program + "_" + form);
      RowStack s;
      std::vector<std::string> argv{Bin(c.program + "_" + form), s / "IN", s / "names.txt"};
      argv.insert(argv.end(), c.dr.begin(), c.dr.end());
      argv.push_back(s / "OUT");
      const RunResult r = RunProgram(argv);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, StatLine(0, c.wide) + StatLine(1, c.odd) + StatLine(2, c.two) +
                           StatLine(3, c.one));
      ExpectImage(ReadBack(s / "OUT/wide.tif"), c.wide, form);
      ExpectImage(ReadBack(s / "OUT/sub/odd.tif"), c.odd, form);
      ExpectImage(ReadBack(s / "OUT/two.tif"), c.two, form);
      ExpectImage(ReadBack(s / "OUT/one.tif"), c.one, form);
    }
}

TEST(RowPrograms, GradsumTakesAnyDr) {
  RowStack s;
  for (const std::string dr : {"0", "x", "-1"}) {
    SCOPED_TRACE(dr);
    const RunResult r = RunProgram({Bin("gradsum_f64"), s / "IN", s / "names.txt", dr, s / "OUT"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 0 and x both scale the sums by 0, and -1 turns the signs of the default result {-10, 6}.
    // phasediff refuses such operands, as the error test below shows.
    const double sign = dr == "-1" ? -1.0 : 0.0;
    const Rows got = ReadBack(s / "OUT/two.tif");
    EXPECT_EQ(got[0][0], -10 * sign);
    EXPECT_EQ(got[0][1], 6 * sign);
  }
}

TEST(RowPrograms, PhasediffThenGradsumRestoresAnEvenImage) {
  TempDir dir;
  // The width must be even, as in an odd row the first value would come back as 0. With Dr = 0.5,
  // {3, 5} becomes {5, -3}, and gradsum then gives -(-3) = 3 and 5 again.
  Rows x(3, std::vector<double>(64));
  for (int y = 0; y < 3; ++y)
    for (int k = 0; k < 64; ++k) x[y][k] = std::sin(0.1 * k + y) * 3 + 0.25 * k;
  dir.MakeDir("XP");
  dir.MakeDir("DPC");
  dir.MakeDir("BACK");
  Put(dir, "XP/x.tif", x, 64, true);
  // Both runs need the same Dr, or the two scales would not cancel.
  ASSERT_EQ(RunProgram({Bin("phasediff_f64"), dir / "XP", "-x.tif", "0.3", dir / "DPC"}).status, 0);
  ASSERT_EQ(RunProgram({Bin("gradsum_f64"), dir / "DPC", "-x.tif", "0.3", dir / "BACK"}).status, 0);
  const Rows back = ReadBack(dir / "BACK/x.tif");
  for (int y = 0; y < 3; ++y)
    for (int k = 0; k < 64; ++k) EXPECT_NEAR(back[y][k], x[y][k], 1e-9);
}

TEST(RowPrograms, ErrorsInTheOrderOfTheChecks) {
  RowStack s;
  for (const std::string program : {"gradsum_u16", "phasediff_f32"}) {
    const std::string base = program.substr(0, program.find('_'));
    const std::string usage = "usage : " + base + (base == "gradsum" ? " DPC/ nameFile {Dr} XP/"
                                                                     : " XP/ nameFile {Dr} DPC/");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{s / "IN", s / "names.txt"},
          {s / "IN", s / "names.txt", "1", "2", s / "OUT"}}) {
      const RunResult r = RunProgram([&] {
        std::vector<std::string> v{Bin(program)};
        v.insert(v.end(), args.begin(), args.end());
        return v;
      }());
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, usage + "\n");
    }
    // Dr is 0 here, which phasediff refuses, so the message shows that the name file is checked
    // first.
    const RunResult r = RunProgram({Bin(program), s / "IN", s / "none.txt", "0", s / "OUT"});
    EXPECT_EQ(r.err, s / "none.txt : name file not open.\n");
  }
  for (const std::string dr : {"0", "-0.5", "x"}) {
    const RunResult r = RunProgram({Bin("phasediff_u8"), s / "IN", s / "names.txt", dr, s / "OUT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bad interval of detectors.\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(s.dir.Exists("OUT/wide.tif"));
  // A missing subdirectory of the output: the writer's message after the image's line.
  const RunResult r = RunProgram({Bin("gradsum_f32"), s / "IN", "-sub/odd.tif", s / "IN/sub"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(0, 2), "0\t");
  // The name's own sub is added to the output operand, giving IN/sub/sub, which was never made and
  // which the program does not create.
  EXPECT_EQ(r.err, s / "IN/sub/sub/odd.tif : file not stored.\n");
}

}  // namespace
