// Unit tests of the camera program logic: sort order, interpolation, and whole runs of the XP
// program in process, with a stand-in writer that keeps every stored image as doubles.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "camera/camphase.h"
#include "imageio/error.h"
#include "tests/support/run.h"
#include "tests/unit/camera_fixture.h"

// Checks the camera program from its sorting and pixel arithmetic up to complete runs inside the
// test process. The tests link their own StoreImageFile_Raw, which appends to the shared list
// `stored` instead of writing a file. RunCamera empties that list, calls run with a built argument
// vector, and returns the captured output together with the message of a thrown Failure. Whole-run
// tests fill a temporary directory, usually with BaseDirectory and some changes, and compare the
// outcome and `stored`; the others call Compare, BracketIndex and ConvertImage directly on small
// arrays.
int run(int argc, char** argv);

namespace {

// One call of the writer, with the range it was given and a copy of the pixels.
struct Stored {
  std::string path;
  int width, height;
  double min, max;
  std::vector<double> values;  // row-major
};
// Global because the writer's signature has no room for a context. It holds the images of the
// latest RunCamera call, in the order they were stored.
std::vector<Stored> stored;

}  // namespace

// The output form of these tests: records what the program stores.
void StoreImageFile_Raw(const char* path, int width, int height, double min, double max,
                        double** rows) {
  // The pixels are copied, so the record stays valid when the program reuses or frees its rows.
  Stored s{path, width, height, min, max, {}};
  for (int y = 0; y < height; ++y) s.values.insert(s.values.end(), rows[y], rows[y] + width);
  stored.push_back(s);
}

namespace {

using camphase::LogRecord;

// A run that throws Failure has status 1 and the message in err; otherwise status is what run
// returned and err stays empty.
struct Outcome {
  int status;
  std::string out, err;
};

// The arguments come by value because argv needs writable strings that live through the run. The
// program name must go in before the pointers are taken, since the insertion moves the strings.
Outcome RunCamera(std::vector<std::string> args) {
  args.insert(args.begin(), "camphase");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  stored.clear();
  Outcome o{0, "", ""};
  // The capture ends after the catch block, so text printed before a Failure is kept and the next
  // test gets its standard output back.
  testing::internal::CaptureStdout();
  try {
    o.status = run(static_cast<int>(args.size()), argv.data());
  } catch (const Failure& f) {
    o.status = 1;
    o.err = f.line;
  }
  o.out = testing::internal::GetCapturedStdout();
  return o;
}

// The second log value is passed as text because the program prints it in a short form: 1e1 comes
// out as 10 and 20.0 as 20. The range has six decimals.
std::string Line(int j, const char* second, double min, double max) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%d\t%s\t%lf\t%lf\n", j, second, min, max);
  return buffer;
}

// A 3 x 2 camera directory: dark 100, I0 images q0 (first log value 0) of 300 and q1 (10)
// of 500, I image q2 (first 5, second 7) of 250: reference 300, s = 150, XP = ln 2.
void BaseDirectory(const TempDir& d) {
  d.Write("d.img", ImgBytes(Flat(3, 2, 100)));
  d.Write("q0.img", ImgBytes(Flat(3, 2, 300)));
  d.Write("q1.img", ImgBytes(Flat(3, 2, 500)));
  d.Write("q2.img", ImgBytes(Flat(3, 2, 250)));
  // The columns are image number, first value, second value and a flag, 0 for I0 and 1 for I.
  // Image 2 lies halfway between the I0 images, so the dark-corrected 200 and 400 give the
  // reference 300, and 300 / 150 = 2.
  d.Write("output.log", "0 0 0 0\n1 10 0 0\n2 5 7 1\n");
}

TEST(CameraProgram, CompareOrdersI0ThenUnfilledThenI) {
  // The last field is the kind: -1 for I0, 0 for unfilled, 1 for I. Within each pair of the same
  // kind the two log values run in opposite directions (first 1 and 2, second 9 and 0 for I0), so
  // a comparison by the wrong column gives the wrong sign.
  LogRecord i0a{0, 1, 9, -1}, i0b{1, 2, 0, -1}, none{0, 0, 0, 0}, ia{2, 9, 1, 1}, ib{3, 0, 2, 1};
  struct Case {
    LogRecord a, b;
    int sign;
  } cases[] = {
      {i0a, none, -1}, {none, ia, -1}, {i0b, ia, -1}, {ia, i0a, 1},  // by kind
      {i0a, i0b, -1}, {i0b, i0a, 1}, {i0a, i0a, 0},                  // I0: first log value
      {ia, ib, -1}, {ib, ia, 1}, {ib, ib, 0},                        // I: second log value
      {none, none, 0},
  };
  for (const Case& c : cases) {
    int r = camphase::Compare(c.a, c.b);
    // Compare promises a sign and no particular size, so the result is reduced to -1, 0 or 1
    // first.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.number << " " << c.b.number;
  }
}

TEST(CameraProgram, ReferenceInterpolatesAndExtrapolatesByFirstLogValue) {
  // Three I0 images at 0, 10, 20 of 100, 200, 400; dark 0; I 100; XT = 100 / r shows r.
  // Pairs and weights: -5 (0,1; -0.5), 5 (0,1; 0.5), 10 (1,2; 0), 15 (1,2; 0.5), 25 (1,2; 1.5).
  std::uint16_t r0 = 100, r1 = 200, r2 = 400, dark = 0, image = 100;
  // One pointer per I0 image, in the order of the values in a; the images here have a single
  // pixel.
  const std::uint16_t* R[] = {&r0, &r1, &r2};
  double a[] = {0, 10, 20};
  struct Case {
    double x;
    int i;
    double r;
  } cases[] = {{-5, 0, 50}, {5, 0, 150}, {10, 1, 200}, {15, 1, 300}, {25, 1, 500}};
  // Outside the measured values the nearest pair is extended, not clamped: at 25 the reference is
  // 200 + 1.5 * 200 = 500, and at -5 it is 100 - 0.5 * 100 = 50.
  for (const Case& c : cases) {
    EXPECT_EQ(camphase::BracketIndex(a, 3, c.x), c.i) << c.x;
    double xt, xp;
    camphase::ConvertImage(true, R, a, 3, c.x, &dark, &image, 1, &xt);
    camphase::ConvertImage(false, R, a, 3, c.x, &dark, &image, 1, &xp);
    EXPECT_EQ(xt, 100 / c.r) << c.x;
    EXPECT_EQ(xp, std::log(c.r / 100)) << c.x;
  }
  // A value equal to an entry belongs to the interval that starts there, so 19.9 gives 1 and 20
  // gives 2. The index stops at count - 2, which keeps index + 1 inside the array. The last check
  // passes a count of 2 for the same array, and the entries beyond it must not matter.
  double four[] = {0, 10, 20, 30};
  EXPECT_EQ(camphase::BracketIndex(four, 4, 19.9), 1);
  EXPECT_EQ(camphase::BracketIndex(four, 4, 20), 2);
  EXPECT_EQ(camphase::BracketIndex(four, 4, 99), 2);
  EXPECT_EQ(camphase::BracketIndex(four, 2, 99), 0);
}

TEST(CameraProgram, PixelsWithoutPositiveReferenceOrSignalAreZero) {
  // Pixels: ordinary, I equal to dark, I below dark, reference equal to dark, reference below.
  std::uint16_t r0[] = {300, 300, 300, 100, 50};
  // Less the dark value, the reference and signal pairs are 200 and 100, 200 and 0, 200 and -60, 0
  // and 100, -50 and 100. The first pair alone has a usable quotient and logarithm.
  std::uint16_t dark[] = {100, 100, 100, 100, 100};
  std::uint16_t image[] = {200, 100, 40, 200, 200};
  const std::uint16_t* one[] = {r0};
  double a1[] = {3};
  double xp[5], xt[5];
  // One I0 image: the reference for every I image, whatever x.
  camphase::ConvertImage(false, one, a1, 1, -1e300, dark, image, 5, xp);
  camphase::ConvertImage(true, one, a1, 1, 7, dark, image, 5, xt);
  // XP is the logarithm of reference over signal, ln(200 / 100), and XT is the inverse quotient,
  // 100 / 200.
  EXPECT_EQ(xp[0], std::log(2.0));
  EXPECT_EQ(xt[0], 0.5);
  for (int p = 1; p < 5; ++p) {
    EXPECT_EQ(xp[p], 0) << p;
    EXPECT_EQ(xt[p], 0) << p;
  }
  // Two I0 images with equal first log values: no reference anywhere.
  const std::uint16_t* two[] = {r0, r0};
  // The interpolation weight would divide by 5 - 5: 0 / 0 at x = 5 and 1 / 0 at x = 6. Both must
  // end as 0, even in the first pixel, whose I0 values are good.
  double same[] = {5, 5};
  for (double x : {5.0, 6.0}) {
    camphase::ConvertImage(false, two, same, 2, x, dark, image, 5, xp);
    camphase::ConvertImage(true, two, same, 2, x, dark, image, 5, xt);
    for (int p = 0; p < 5; ++p) {
      EXPECT_EQ(xp[p], 0) << p;
      EXPECT_EQ(xt[p], 0) << p;
    }
  }
  // Comparisons with NaN are false, so a reference test written as "not positive" in the form r <=
  // 0 would let it through into the image.
  double nan = std::numeric_limits<double>::quiet_NaN();
  double bad[] = {0, nan};
  camphase::ConvertImage(true, two, bad, 2, 1, dark, image, 5, xt);
  for (int p = 0; p < 5; ++p) EXPECT_EQ(xt[p], 0) << p;
}

TEST(CameraProgram, NumbersOutputsBySecondLogValue) {
  TempDir d;
  BaseDirectory(d);
  // I images 1, 2, 3 with second log values 30, 10, 20 and s = 150, 100, 75 against the
  // reference 300: ln 2, ln 3, ln 4. Header, blank and short lines are passed over.
  d.Write("q4.img", ImgBytes(Flat(3, 2, 500)));
  d.Write("q1.img", ImgBytes(Flat(3, 2, 250)));
  d.Write("q2.img", ImgBytes(Flat(3, 2, 200)));
  d.Write("q3.img", ImgBytes(Flat(3, 2, 175)));
  // The log has no line for number 9. Opening this file would end the run with a bad magic number.
  d.Write("q9.img", "not a camera image, and never opened");
  // The values may be set off by tabs or spaces and followed by other text, and the last line has
  // no newline. The line "1 2 3" has one value too few; taken as a record, it would clash with the
  // real line of image 1.
  d.Write("output.log",
          "HiPic acquisition log\n\n# number first second flag\n1 2 3\n"
          "\t1 5 30 1 sample in\n2 5 1e1 1\n 0 0 0 0\n3 5 20.0 1 trailing 9 9\n4 10 0 0");
  Outcome o = RunCamera({d.path(), d / "xp%03d.tif"});
  ASSERT_EQ(o.status, 0) << o.err;
  // The output number is the place in the sorted order, not the image number: image 2 becomes 0,
  // image 3 becomes 1 and image 1 becomes 2.
  EXPECT_EQ(o.out, Line(0, "10", std::log(3.0), std::log(3.0)) +
                       Line(1, "20", std::log(4.0), std::log(4.0)) +
                       Line(2, "30", std::log(2.0), std::log(2.0)));
  // This must stop the test on a mismatch, because the loop below indexes three entries.
  ASSERT_EQ(stored.size(), 3u);
  double expected[] = {std::log(3.0), std::log(4.0), std::log(2.0)};
  for (int j = 0; j < 3; ++j) {
    char name[32];
    std::snprintf(name, sizeof name, "/xp%03d.tif", j);
    EXPECT_EQ(stored[j].path, d.path() + name);
    EXPECT_EQ(stored[j].width, 3);
    EXPECT_EQ(stored[j].height, 2);
    EXPECT_EQ(stored[j].min, expected[j]);
    EXPECT_EQ(stored[j].max, expected[j]);
    EXPECT_EQ(stored[j].values, std::vector<double>(6, expected[j]));
  }
}

TEST(CameraProgram, ConvertsTheChosenArea) {
  // Dark 0 and one I0 image of 1000 + 10 y + x over a 4 x 3 image; the I image 500:
  // XP = ln((1000 + 10 y + x) / 500) names the pixel.
  TempDir d;
  CameraImage ref;
  ref.width = 4;
  ref.height = 3;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) ref.pixels.push_back(static_cast<std::uint16_t>(1000 + 10 * y + x));
  d.Write("dark.img", ImgBytes(Flat(4, 3, 0)));
  d.Write("q0.img", ImgBytes(ref));
  d.Write("q1.img", ImgBytes(Flat(4, 3, 500)));
  // The dark image and the log have other names here than in BaseDirectory, so the case also
  // covers these spellings. With a single I0 image its pixels are the reference as they stand.
  d.Write("Output.LOG", "0 0 0 0\n1 0 2.5 1\n");
  // Two numbers choose rows y1 to y2 over the full width, four give both corners, and none takes
  // the whole image. The ends are included: "2 2" gives an image of 4 x 1.
  struct Case {
    std::vector<std::string> area;
    int x1, y1, x2, y2;
  } cases[] = {
      {{}, 0, 0, 3, 2},
      {{"1", "2"}, 0, 1, 3, 2},
      {{"2", "2"}, 0, 2, 3, 2},
      {{"1", "0", "2", "1"}, 1, 0, 2, 1},
      {{"0", "0", "0", "0"}, 0, 0, 0, 0},
      {{"3", "2", "3", "2"}, 3, 2, 3, 2},
      {{"x", "1", "1", "1"}, 0, 1, 1, 1},  // text that is no number reads as 0
  };
  for (const Case& c : cases) {
    // The path ends in a slash here and has none in the other tests; both forms must work.
    std::vector<std::string> args{d.path() + "/"};
    args.insert(args.end(), c.area.begin(), c.area.end());
    args.push_back(d / "out.tif");
    Outcome o = RunCamera(args);
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<double> values;
    for (int y = c.y1; y <= c.y2; ++y)
      for (int x = c.x1; x <= c.x2; ++x) values.push_back(std::log((1000.0 + 10 * y + x) / 500));
    ASSERT_EQ(stored.size(), 1u);
    // A name without a number format is used unchanged, which suits a run that stores one image.
    EXPECT_EQ(stored[0].path, d / "out.tif");
    EXPECT_EQ(stored[0].width, c.x2 - c.x1 + 1);
    EXPECT_EQ(stored[0].height, c.y2 - c.y1 + 1);
    EXPECT_EQ(stored[0].values, values);
    // A step down adds 10 and the largest x adds 3, so the values rise in row order and the first
    // and last are the range.
    EXPECT_EQ(stored[0].min, values.front());
    EXPECT_EQ(stored[0].max, values.back());
    EXPECT_EQ(o.out, Line(0, "2.5", values.front(), values.back()));
  }
}

TEST(CameraProgram, EqualI0ValuesGiveZeroImages) {
  TempDir d;
  BaseDirectory(d);
  // Both I0 images have the first value 4, so there is no interval to interpolate in. The run
  // still succeeds and stores an image of zeros.
  d.Write("output.log", "0 4 0 0\n1 4 0 0\n2 5 -0.125 1\n");
  Outcome o = RunCamera({d.path(), d / "out"});
  ASSERT_EQ(o.status, 0) << o.err;
  // The range must print as plain zeros; a negative zero would show as -0.000000.
  EXPECT_EQ(o.out, "0\t-0.125\t0.000000\t0.000000\n");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].values, std::vector<double>(6, 0.0));
}

TEST(CameraProgram, ReportsFaultsInOrder) {
  using Setup = std::function<void(const TempDir&)>;
  // The text is captured by value, since the returned function runs later, when the argument is
  // gone.
  auto log = [](std::string text) { return [text](const TempDir& d) { d.Write("output.log", text); }; };
  auto file = [](std::string name, std::string bytes) {
    return [name, bytes](const TempDir& d) { d.Write(name, bytes); };
  };
  // The 2047 leading characters fill one read of the log, and what follows is taken as a line of
  // its own. The expected message therefore quotes "3 0 0 7" without the x's.
  std::string longLine = std::string(2047, 'x') + "3 0 0 7\n";
  // Each case changes one BaseDirectory copy or the arguments. Some hold two faults to fix the
  // order of the checks: a bad name format is reported before a missing directory, and a bad log
  // line before a bad area. The numbers 4294967296 and 4294967297 would become 0 and 1 if cut to
  // 32 bits, and so pass as a valid image number and flag.
  struct Case {
    Setup setup;
    std::vector<std::string> args;  // "D" is the directory, "F" the output format
    std::string message;            // "{d}" stands for the directory
  } cases[] = {
      {nullptr, {"D"}, "usage : camphase HiPic/ {y1 y2}|{x1 y1 x2 y2} XP_format"},
      {nullptr, {"D", "1", "F"}, "usage : camphase HiPic/ {y1 y2}|{x1 y1 x2 y2} XP_format"},
      {nullptr, {"D", "1", "1", "1", "F"}, "usage : camphase HiPic/ {y1 y2}|{x1 y1 x2 y2} XP_format"},
      {nullptr, {"D", "0", "0", "0", "0", "0", "0", "F"},
       "usage : camphase HiPic/ {y1 y2}|{x1 y1 x2 y2} XP_format"},
      {nullptr, {"{d}/none", "o%s"}, "o%s : bad output name format."},
      {nullptr, {"{d}/none", "F"}, "{d}/none/ : directory not open."},
      {file("d.img", "IM"), {"D", "F"}, "{d}/d.img : bad comment length."},
      {log("2 5 7 2\n"), {"D", "F"}, "2 5 7 2 : bad log data."},
      {log("-1 5 7 1\n"), {"D", "F"}, "-1 5 7 1 : bad log data."},
      {log("0 0 0 0\n3 5 7 1\n"), {"D", "F"}, "3 5 7 1 : bad log data."},
      {log(longLine), {"D", "F"}, "3 0 0 7 : bad log data."},
      {log("4294967296 5 7 1\n"), {"D", "F"}, "4294967296 5 7 1 : bad log data."},
      {log("0 0 0 0\n1 10 0 0\n2 5 7 4294967297\n"), {"D", "F"}, "2 5 7 4294967297 : bad log data."},
      {log("0 0 0 0\n1 10 0 0\n2 5 7 1\n  2 6 8 1 again\n"), {"D", "F"},
       "  2 6 8 1 : duplicated image number."},
      {[](const TempDir& d) {
         // With q5.img present, number 3 is no longer beyond the highest file number, so the line
         // passes the check that refuses "3 5 7 1" above and fails for want of q3.img. The message
         // quotes the line up to its fourth value.
         d.Write("q5.img", "");
         d.Write("output.log", "0 0 0 0\n1 10 0 0\n 3\t0.5 120.0 1 extra text\n");
       },
       {"D", "F"}, " 3\t0.5 120.0 1 : missing image file."},
      {file("q1.img", ImgBytes(Flat(2, 2, 500))), {"D", "F"}, "{d}/q1.img : image size not match."},
      {file("q2.img", ImgBytes(Flat(3, 1, 500))), {"D", "F"}, "{d}/q2.img : image size not match."},
      {file("q2.img", "IMxx"), {"D", "F"}, "{d}/q2.img : bad image size."},
      {log("0 0 0 0\n1 10 0 0\n"), {"D", "F"}, "no I0- and/or I-image file."},
      {log("2 5 7 1\n"), {"D", "F"}, "no I0- and/or I-image file."},
      {nullptr, {"D", "1", "0", "F"}, "bad image area."},
      {nullptr, {"D", "0", "2", "F"}, "bad image area."},
      {nullptr, {"D", "-1", "0", "F"}, "bad image area."},
      {nullptr, {"D", "-1", "0", "0", "0", "F"}, "bad image area."},
      {nullptr, {"D", "0", "0", "3", "0", "F"}, "bad image area."},
      {nullptr, {"D", "1", "0", "0", "0", "F"}, "bad image area."},
      {nullptr, {"D", "0", "0", "0", "99999999999", "F"}, "bad image area."},
      {log("0 0 0 0\n1 10 0 0\n2 5 7 1\n9 1 1 1\n"), {"D", "1", "0", "F"}, "9 1 1 1 : bad log data."},
      {file("d.img", ImgBytes(Flat(3, 2, 0)).substr(0, 64 + 10)), {"D", "F"},
       "{d}/d.img : data read error."},
      {file("q1.img", ImgBytes(Flat(3, 2, 0)).substr(0, 64)), {"D", "F"},
       "{d}/q1.img : data read error."},
      {file("q2.img", ImgBytes(Flat(3, 2, 0)).substr(0, 64)), {"D", "0", "0", "F"},
       "{d}/q2.img : data read error."},
      {[](const TempDir& d) {
         // The dangling link is still listed in the directory, so the log is found by name and the
         // fault arises when it is opened.
         std::remove((d / "output.log").c_str());
         ASSERT_EQ(symlink("nowhere", (d / "output.log").c_str()), 0);
       },
       {"D", "F"}, "{d}/output.log : file not found."},
  };
  for (const Case& c : cases) {
    TempDir d;
    BaseDirectory(d);
    if (c.setup) c.setup(d);
    std::vector<std::string> args;
    for (std::string a : c.args) {
      if (a == "D") a = d.path();
      if (a == "F") a = d / "out%d.tif";
      // rfind from position 0 tests for the prefix alone; the three characters of "{d}" then give
      // way to the real path.
      if (a.rfind("{d}", 0) == 0) a = d.path() + a.substr(3);
      args.push_back(a);
    }
    std::string message = c.message;
    // A message may name the directory anywhere, so the search repeats until no mark is left.
    for (std::size_t at; (at = message.find("{d}")) != std::string::npos;)
      message.replace(at, 3, d.path());
    Outcome o = RunCamera(args);
    EXPECT_EQ(o.status, 1) << message;
    EXPECT_EQ(o.err, message);
    // These faults must stop the run before the first image, with nothing printed or stored, even
    // when the bad file is the last one read.
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(stored.empty()) << message;
  }
}

TEST(CameraProgram, RefusesPathsAndNamesBeyondTheirBuffers) {
  TempDir d;
  // A directory path of about 2100 characters, made of components the platform accepts.
  std::string dir = d.path();
  // A single name of this length would exceed the usual limit of 255 characters per component.
  // Each round adds 201 characters and creates that level before going deeper.
  while (dir.size() < 2100) {
    dir += "/" + std::string(200, 'h');
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  }
  TempDir base;
  BaseDirectory(base);
  // The long directory gets a complete set of files, so the length of the path is the one thing
  // that can stop the run.
  for (const char* name : {"d.img", "q0.img", "q1.img", "q2.img", "output.log"})
    WriteFile(dir + "/" + name, base.Read(name));
  Outcome o = RunCamera({dir, "out%d"});
  EXPECT_EQ(o.err, dir + "/d.img : too long file name.");

  std::string format = std::string(2050, 'o') + "%d";
  o = RunCamera({base.path(), format});
  EXPECT_EQ(o.err, format + " : too long output name.");
  // The line of the first image is already printed when its output name turns out to be too long,
  // unlike the faults of the table above, which leave the output empty.
  EXPECT_EQ(o.out, "0\t7\t" + std::string("0.693147\t0.693147\n"));
}

}  // namespace
