// phasecast_gif end to end: the three argument forms, grey codes, block averaging, screens, failures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tests/unit/gif_decode.h"
#include "tools/tiff_build.h"

namespace {

const std::string kUsage = "usage : phasecast_gif RI/ nameFile VLR_file Bx By {{min max} XP.gif}\n";

Bytes Float64(int width, int height, const std::vector<double>& values) {
  TiffImage image;
  image.width = width;
  image.height = height;
  image.bits = 64;
  image.floating = true;
  image.values = values;
  return MakeTiff(image);
}

std::vector<double> Ramp(int n, double start, double step = 1.0) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(start + step * i);
  return v;
}

// A stack directory RI with the given images (named v0.tif, v1.tif, ...) and a name file.
struct Stack {
  TempDir dir;
  std::string names;
  Stack() { dir.MakeDir("RI"); }
  void Add(int width, int height, const std::vector<double>& values) {
    std::string name = "v";
    name += std::to_string(Count());
    name += ".tif";
    dir.Write("RI/" + name, Float64(width, height, values));
    names += name + "\n";
    dir.Write("names.txt", names);
  }
  int Count() const {
    int n = 0;
    for (char c : names) n += c == '\n';
    return n;
  }
  RunResult Run(const std::string& vlr, std::vector<std::string> rest) {
    dir.Write("vlr.txt", vlr);
    std::vector<std::string> args = {Bin("phasecast_gif"), dir / "RI", dir / "names.txt", dir / "vlr.txt"};
    args.insert(args.end(), rest.begin(), rest.end());
    return RunProgram(args);
  }
};

std::vector<std::uint8_t> Pixels(const GifImage& image) { return image.pixels; }

TEST(PhasecastGif, StatisticsOnlyCarryListPositions) {
  Stack s;
  for (int i = 0; i < 8; ++i) s.Add(3, 2, Ramp(6, 10.0 * i));
  RunResult r = s.Run("3 0 0\n7 0 0\n", {"1", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "3\t30.000000\t35.000000\n7\t70.000000\t75.000000\n");
  EXPECT_EQ(r.err, "");
  // Block means: 3 x 2 with 2 x 2 blocks gives (a + b + d + e) / 4 and (c + f) / 2.
  RunResult b = s.Run("0 0 0\n", {"2", "5"});
  EXPECT_EQ(b.out, "0\t2.000000\t3.500000\n");
  // The view is converted to XP with its margins: the whole-row case with a constant
  // baseline, the mean of the positive values over all columns.
  Stack m;
  m.Add(4, 1, {2, 1, 4, 1});
  RunResult x = m.Run("0 2 2\n", {"1", "1"});
  char line[100];
  std::snprintf(line, sizeof line, "0\t%lf\t%lf\n", std::log(2.0 / 4.0), std::log(2.0 / 1.0));
  EXPECT_EQ(x.out, line);
}

TEST(PhasecastGif, OwnRangeGivesCodes0To255) {
  Stack s;
  s.Add(4, 2, {0, 1, 2, 3, 4, 5, 6, 7});
  s.Add(2, 3, std::vector<double>(6, 5.5));  // all equal: scale 1, every code 0
  s.Add(1, 1, {9});
  s.Add(3, 1, {1, 2, 3});                    // not selected
  RunResult r = s.Run("0-2 0 0\n", {"1", "1", s.dir / "xp.gif"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  const std::string bytes = s.dir.Read("xp.gif");
  const GifFile gif = ParseGif(bytes);
  EXPECT_EQ(gif.width, 4);
  EXPECT_EQ(gif.height, 3);
  EXPECT_EQ(gif.flags, 0xF7);
  ASSERT_EQ(gif.table.size(), 768u);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(gif.table[i], i / 3);
  ASSERT_EQ(gif.images.size(), 3u);
  // v * 255 / 7 + 0.5, truncated.
  EXPECT_EQ(Pixels(gif.images[0]), (std::vector<std::uint8_t>{0, 36, 73, 109, 146, 182, 219, 255}));
  EXPECT_EQ(Pixels(gif.images[1]), std::vector<std::uint8_t>(6, 0));
  EXPECT_EQ(Pixels(gif.images[2]), std::vector<std::uint8_t>{0});
  for (const GifImage& image : gif.images) {
    EXPECT_EQ(image.left, 0);
    EXPECT_EQ(image.top, 0);
    EXPECT_EQ(image.flags, 0x07);
  }
  EXPECT_EQ(gif.images[1].width, 2);
  EXPECT_EQ(gif.images[1].height, 3);
  // The same bytes on standard output.
  RunResult o = s.Run("0-2 0 0\n", {"1", "1", "-"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, bytes);
}

TEST(PhasecastGif, FixedRangeClampsAndRounds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Stack s;
  s.Add(7, 1, {-1, 0, 0.5, 1, 2, nan, 0.25});
  RunResult r = s.Run("0 0 0\n", {"1", "1", "0", "1", s.dir / "xp.gif"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const GifFile gif = ParseGif(s.dir.Read("xp.gif"));
  ASSERT_EQ(gif.images.size(), 1u);
  EXPECT_EQ(Pixels(gif.images[0]), (std::vector<std::uint8_t>{0, 0, 128, 255, 255, 0, 64}));
}

TEST(PhasecastGif, RoundingNearTheRangeEndsStaysWithinTheCodes) {
  // A range one step wide at 1e20: v * scale + offset gives 256 for the maximum, which is
  // clamped to 255 instead of wrapping around to 0.
  Stack s;
  s.Add(2, 1, {1e20, std::nextafter(1e20, 2e20)});
  RunResult r = s.Run("0 0 0\n", {"1", "1", s.dir / "xp.gif"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Pixels(ParseGif(s.dir.Read("xp.gif")).images.at(0)), (std::vector<std::uint8_t>{0, 255}));
}

TEST(PhasecastGif, BlockAveragingAndScreenSize) {
  // A 10 x 7 view with 4 x 3 blocks is a 3 x 3 image; the screen comes from the largest
  // width and height, which here belong to two different views, one of them not selected.
  Stack s;
  std::vector<double> v;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 10; ++x) v.push_back(x < 8 ? 0.0 : 3.0 * (y == 6 ? 2 : 1));
  s.Add(10, 7, v);
  s.Add(13, 2, Ramp(26, 0));
  s.Add(1, 11, Ramp(11, 0));
  RunResult r = s.Run("0 0 0\n2 0 0\n", {"4", "3", "0", "6", s.dir / "xp.gif"});
  ASSERT_EQ(r.status, 0) << r.err;
  const GifFile gif = ParseGif(s.dir.Read("xp.gif"));
  EXPECT_EQ(gif.width, 4);   // (13 + 3) / 4
  EXPECT_EQ(gif.height, 4);  // (11 + 2) / 3
  ASSERT_EQ(gif.images.size(), 2u);
  EXPECT_EQ(gif.images[0].width, 3);
  EXPECT_EQ(gif.images[0].height, 3);
  // Last column: two pixel columns of 3; last row: one pixel row of 6 there.
  EXPECT_EQ(Pixels(gif.images[0]), (std::vector<std::uint8_t>{0, 0, 128, 0, 0, 128, 0, 0, 255}));
  EXPECT_EQ(gif.images[1].width, 1);
  EXPECT_EQ(gif.images[1].height, 4);
  // Means 1, 4, 7 and 9.5 (the last block two rows: 9 and 10).
  EXPECT_EQ(Pixels(gif.images[1]), (std::vector<std::uint8_t>{43, 170, 255, 255}));
}

TEST(PhasecastGif, EmptySelection) {
  Stack s;
  s.Add(5, 4, Ramp(20, 1));
  RunResult five = s.Run("", {"1", "1"});
  EXPECT_EQ(five.status, 0);
  EXPECT_EQ(five.out, "");
  RunResult six = s.Run("0 x\n", {"2", "1", s.dir / "xp.gif"});
  EXPECT_EQ(six.status, 0);
  const std::string bytes = s.dir.Read("xp.gif");
  ASSERT_EQ(bytes.size(), 13u + 768u + 1u);
  EXPECT_EQ(bytes.substr(0, 13), std::string("GIF87a\3\0\4\0\xF7\0\0", 13));
  EXPECT_EQ(bytes.back(), ';');
}

TEST(PhasecastGif, MessagesAndExitStatus) {
  Stack s;
  s.Add(3, 3, Ramp(9, 1));
  const std::string gif = s.dir / "xp.gif";
  const struct {
    std::vector<std::string> rest;
    std::string err;
  } cases[] = {
      {{"1"}, kUsage},
      {{"1", "1", "0", "1"}, kUsage},
      {{"1", "1", "0", "1", gif, "x"}, kUsage},
      {{"0", "1"}, "bad block size.\n"},
      {{"1", "-2", gif}, "bad block size.\n"},
      {{"x", "1", "5", "5", gif}, "bad block size.\n"},
      {{"1", "1", "1", "1", gif}, "bad value range.\n"},
      {{"1", "1", "2", "1", gif}, "bad value range.\n"},
      {{"1", "1", s.dir / "no/such/dir.gif"}, "file not open.\n"},
      {{"1", "1", "/dev/full"}, "file not stored.\n"},
      {{"1", "1", "0", "1", "/dev/full"}, "file not stored.\n"},
  };
  for (const auto& c : cases) {
    RunResult r = s.Run("0 0 0\n", c.rest);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(s.dir.Exists("xp.gif"));
  // The list and the view range list are read before the numbers are looked at.
  RunResult v = s.Run("9 0 0\n", {"0", "0"});
  EXPECT_EQ(v.err, "9 : bad range list.\n");
}

TEST(PhasecastGif, BlockSizesBeyondIntAreHeldAtItsBounds) {
  // Block sizes read as the other conversion programs read them: a number beyond int is held
  // at its bound (one block over the whole view), never wrapped onto a small one.
  Stack s;
  s.Add(3, 2, Ramp(6, 1));
  const struct {
    std::string bx, by, out;
  } cases[] = {
      {"4294967297", "1", "0\t2.000000\t5.000000\n"},        // one block per row
      {"1", "4294967297", "0\t2.500000\t4.500000\n"},        // one block per column
      {"99999999999999999999", "2147483647", "0\t3.500000\t3.500000\n"},
      {"1", "-4294967295", ""},
      {"3x", " +2", "0\t3.500000\t3.500000\n"},
  };
  for (const auto& c : cases) {
    RunResult r = s.Run("0 0 0\n", {c.bx, c.by});
    EXPECT_EQ(r.status, c.out.empty() ? 1 : 0) << c.bx << " " << c.by;
    EXPECT_EQ(r.out, c.out) << c.bx << " " << c.by;
    EXPECT_EQ(r.err, c.out.empty() ? "bad block size.\n" : "") << c.bx << " " << c.by;
  }
  // The same one-block view in a GIF: a 1 x 1 screen and image.
  RunResult g = s.Run("0 0 0\n", {"4294967297", "4294967297", s.dir / "xp.gif"});
  ASSERT_EQ(g.status, 0) << g.err;
  const GifFile gif = ParseGif(s.dir.Read("xp.gif"));
  EXPECT_EQ(gif.width, 1);
  EXPECT_EQ(gif.height, 1);
}

TEST(PhasecastGif, ScreensBeyondTheGifFieldsAreRefusedBeforeWriting) {
  Stack s;
  s.Add(70000, 1, std::vector<double>(70000, 1.0));
  RunResult r = s.Run("0 0 0\n", {"1", "1", s.dir / "xp.gif"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "image too large for GIF (above 65535).\n");
  EXPECT_FALSE(s.dir.Exists("xp.gif"));
  // With two columns to a block it fits; statistics need no GIF and take any size.
  RunResult two = s.Run("0 0 0\n", {"2", "1", s.dir / "xp.gif"});
  EXPECT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(ParseGif(s.dir.Read("xp.gif")).images.at(0).width, 35000);
  RunResult stats = s.Run("0 0 0\n", {"1", "1"});
  EXPECT_EQ(stats.out, "0\t1.000000\t1.000000\n");
}

TEST(PhasecastGif, AFailedViewLeavesTheImagesBefore) {
  Stack s;
  s.Add(2, 2, {1, 2, 3, 4});
  // A header that passes the list's check, with a strip one byte short.
  s.dir.Write("RI/bad.tif", ShortStripTiff());
  s.dir.Write("names.txt", "v0.tif\nbad.tif\n");
  RunResult r = s.Run("- 0 0\n", {"1", "1", s.dir / "xp.gif"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, s.dir / "RI" + "/bad.tif : too few codes.\n");
  const std::string bytes = s.dir.Read("xp.gif");
  EXPECT_NE(bytes.back(), ';');
  const GifFile gif = ParseGif(bytes + ";");
  ASSERT_EQ(gif.images.size(), 1u);
  EXPECT_EQ(Pixels(gif.images[0]), (std::vector<std::uint8_t>{0, 85, 170, 255}));
}

}  // namespace
