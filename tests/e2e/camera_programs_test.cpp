// camphase and camtrans end to end: every output form read back, output lines, streams, failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imageio/error.h"
#include "imageio/rif_r.h"
#include "tests/support/run.h"
#include "tests/unit/camera_fixture.h"

namespace {

constexpr int W = 5, H = 4;

using Pixel = std::uint16_t (*)(int x, int y);

struct Frame {
  int number;
  double first, second;
  int flag;
  Pixel pixel;
};

// Dark, three I0 images at 0, 10, 20 and three I images whose second log values put them
// in the output order q4, q3, q5; q5 lies partly below the dark image (zero pixels), q3
// is interpolated between q0 and q1, q4 and q5 extrapolated beyond q2.
std::uint16_t Dark(int x, int) { return static_cast<std::uint16_t>(50 + x); }
const Frame kFrames[] = {
    {0, 0, 0, 0, [](int x, int y) { return static_cast<std::uint16_t>(1000 + 7 * x + 3 * y); }},
    {1, 10, 0, 0, [](int x, int y) { return static_cast<std::uint16_t>(1200 + 5 * x * y); }},
    {2, 20, 0, 0, [](int, int y) { return static_cast<std::uint16_t>(900 + 20 * y); }},
    {3, 4, 2.5, 1, [](int x, int y) { return static_cast<std::uint16_t>(600 + 11 * x + 13 * y); }},
    {4, 25, 1.5, 1, [](int x, int y) { return static_cast<std::uint16_t>(700 + 9 * x * y); }},
    {5, 21, 3, 1, [](int x, int y) { return static_cast<std::uint16_t>(45 + 3 * x * y); }},
};
const int kOrder[] = {4, 3, 5};  // I frames by second log value

CameraImage Make(Pixel pixel) {
  CameraImage image;
  image.width = W;
  image.height = H;
  image.comment = "HiPic frame";
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) image.pixels.push_back(pixel(x, y));
  return image;
}

void Directory(const TempDir& d) {
  d.Write("Dark.img", ImgBytes(Make(Dark)));
  std::string log = "No. Position Time Type\n";
  for (const Frame& f : kFrames) {
    char name[32], line[128];
    std::snprintf(name, sizeof name, "Q%d.IMG", f.number);
    d.Write(name, ImgBytes(Make(f.pixel)));
    std::snprintf(line, sizeof line, "%d %g %g %d\n", f.number, f.first, f.second, f.flag);
    log += line;
  }
  d.Write("output.log", log);
}

// The expected value at pixel (x, y) of I frame k.
double Expected(bool transmission, int k, int x, int y) {
  const Frame& f = kFrames[k];
  int i = f.first >= 10 ? 1 : 0;
  double a0 = kFrames[i].first, a1 = kFrames[i + 1].first;
  double t = (f.first - a0) / (a1 - a0);
  double D = Dark(x, y);
  double r = (t * kFrames[i + 1].pixel(x, y) + (1 - t) * kFrames[i].pixel(x, y)) - D;
  double s = f.pixel(x, y) - D;
  if (!(r > 0 && s > 0)) return 0;
  return transmission ? s / r : std::log(r / s);
}

struct Form {
  const char* program;
  bool transmission;
  double codes;  // top code of an integer form, 0 for the float forms
  bool single;   // float32 samples
};
const Form kForms[] = {
    {"camphase_u8", false, 255, false},  {"camphase_u16", false, 65535, false},
    {"camtrans_u16", true, 65535, false}, {"camtrans_f32", true, 0, true},
    {"camtrans_f64", true, 0, false},
};

std::vector<double> ReadBack(const std::string& path, int* width, int* height) {
  double** rows = nullptr;
  ReadImageFile_Raw(path.c_str(), width, height, &rows);
  std::vector<double> values;
  for (int y = 0; y < *height; ++y) {
    values.insert(values.end(), rows[y], rows[y] + *width);
    std::free(rows[y]);
  }
  std::free(rows);
  return values;
}

TEST(CameraPrograms, EveryFormStoresTheImagesInSecondLogOrder) {
  struct Area {
    std::vector<std::string> args;
    int x1, y1, x2, y2;
  } areas[] = {{{}, 0, 0, W - 1, H - 1}, {{"1", "2"}, 0, 1, W - 1, 2}, {{"1", "1", "4", "3"}, 1, 1, 4, 3}};
  for (const Form& form : kForms) {
    for (const Area& area : areas) {
      TempDir d;
      Directory(d);
      std::vector<std::string> argv{Bin(form.program), d.path() + "/"};
      argv.insert(argv.end(), area.args.begin(), area.args.end());
      argv.push_back(d / "out_%02d.tif");
      RunResult r = RunProgram(argv);
      ASSERT_EQ(r.status, 0) << form.program << ": " << r.err;
      EXPECT_EQ(r.err, "");
      std::string lines;
      for (int j = 0; j < 3; ++j) {
        int k = kOrder[j];
        std::vector<double> expected;
        for (int y = area.y1; y <= area.y2; ++y)
          for (int x = area.x1; x <= area.x2; ++x) expected.push_back(Expected(form.transmission, k, x, y));
        double min = expected[0], max = expected[0];
        for (double v : expected) {
          if (min > v) min = v;
          else if (v > max) max = v;
        }
        char line[128], name[32];
        std::snprintf(line, sizeof line, "%d\t%lg\t%lf\t%lf\n", j, kFrames[k].second, min, max);
        lines += line;
        std::snprintf(name, sizeof name, "out_%02d.tif", j);
        int width = 0, height = 0;
        std::vector<double> got = ReadBack(d / name, &width, &height);
        ASSERT_EQ(width, area.x2 - area.x1 + 1);
        ASSERT_EQ(height, area.y2 - area.y1 + 1);
        // Integer forms: within half a quantisation step of the range of the description.
        // (The description keeps six decimals of the range.)
        double tolerance = form.codes != 0 ? (max - min) / form.codes * 0.5 + 2e-6 : 0;
        for (std::size_t p = 0; p < got.size(); ++p) {
          double want = form.single ? static_cast<float>(expected[p]) : expected[p];
          EXPECT_NEAR(got[p], want, tolerance) << form.program << " output " << j << " pixel " << p;
        }
      }
      EXPECT_EQ(r.out, lines) << form.program;
    }
  }
}

TEST(CameraPrograms, OutputNamesAndStreams) {
  TempDir d;
  Directory(d);
  // A format without a conversion: every output replaces the one before.
  RunResult r = RunProgram({Bin("camtrans_f64"), d.path(), d / "same.tif"});
  ASSERT_EQ(r.status, 0) << r.err;
  int width, height;
  std::vector<double> last = ReadBack(d / "same.tif", &width, &height);
  EXPECT_EQ(last[W * H - 1], Expected(true, kOrder[2], W - 1, H - 1));

  // "-": the float forms write the TIFF on standard output after each line; the integer
  // forms create a file named "-".
  r = RunProgram({Bin("camtrans_f32"), d.path(), "0", "0", "0", "0", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Each line, then the 204 bytes of a 1 x 1 float32 TIFF.
  std::size_t at = 0;
  for (const char* start : {"0\t1.5\t", "1\t2.5\t", "2\t3\t"}) {
    EXPECT_EQ(r.out.compare(at, std::strlen(start), start), 0) << at;
    at = r.out.find('\n', at) + 1;
    EXPECT_EQ(r.out.substr(at, 4), std::string("II*\0", 4));
    at += 204;
  }
  EXPECT_EQ(r.out.size(), at);
  r = RunProgram({Bin("camphase_u16"), d.path(), "0", "0", "0", "0", "-"}, d.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(d.Exists("-"));
}

TEST(CameraPrograms, MessagesAndExitStatus) {
  TempDir d;
  d.MakeDir("HiPic");
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"camphase_u8", {"HiPic/"}, "usage : camphase HiPic/ {y1 y2}|{x1 y1 x2 y2} XP_format"},
      {"camtrans_f32", {"HiPic/", "1", "2", "3", "x"},
       "usage : camtrans HiPic/ {y1 y2}|{x1 y1 x2 y2} XT_format"},
      {"camtrans_u16", {"HiPic/", "x%d"}, "HiPic//output.log : log file not found."},
      {"camphase_u16", {"HiPic", "x%d%d"}, "x%d%d : bad output name format."},
      {"camtrans_f64", {"nowhere", "x%d"}, "nowhere/ : directory not open."},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{Bin(c.program)};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunResult r = RunProgram(argv, d.path());
    EXPECT_EQ(r.status, 1) << c.program;
    EXPECT_EQ(r.err, c.err + "\n");
    EXPECT_EQ(r.out, "");
  }

  // An output that cannot be stored ends the run; outputs stored before it stay.
  Directory(d);
  d.MakeDir("out_1.tif");
  RunResult r = RunProgram({Bin("camphase_u8"), d.path(), d / "out_%d.tif"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, d / "out_1.tif : file not stored.\n");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
  EXPECT_TRUE(d.Exists("out_0.tif"));
}

TEST(CameraPrograms, FailedStandardOutputIsAFailure) {
  TempDir d;
  Directory(d);
  RunResult r = RunProgram({"/bin/sh", "-c", "exec \"$0\" \"$1\" \"$2\" >/dev/full",
                            Bin("camtrans_f64"), d.path(), d / "o%d.tif"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "output write error.\n");
}

TEST(CameraPrograms, HugeSequenceNumberCostsLittle) {
  // An image numbered near the int bound that no log line names is passed over: the run
  // fits a small address space and its outputs are those of the directory without it.
  TempDir d;
  Directory(d);
  RunResult plain = RunProgram({Bin("camtrans_f64"), d.path(), d / "p%d.tif"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  d.Write("q2147483646.img", "");
#if defined(__SANITIZE_ADDRESS__)
  RunResult r = RunProgram({Bin("camtrans_f64"), d.path(), d / "o%d.tif"});
#else
  RunResult r = RunProgram({"/bin/sh", "-c", "ulimit -v 1000000 && exec \"$0\" \"$1\" \"$2\"",
                            Bin("camtrans_f64"), d.path(), d / "o%d.tif"});
#endif
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, plain.out);
  EXPECT_EQ(d.Read("o0.tif"), d.Read("p0.tif"));
  // A log line naming a number without an image still finds none.
  d.Write("output.log", "2147483645 0 0 1\n");
  r = RunProgram({Bin("camtrans_f64"), d.path(), d / "o%d.tif"});
  EXPECT_EQ(r.err, "2147483645 0 0 1 : missing image file.\n");
}

}  // namespace
