// The tomogram programs end to end: phantom accuracy, worker independence, exact small cases, the error table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "imageio/rif_r.h"
#include "reconstruction/tomo_kernels.h"
#include "reconstruction/tomo_phantom.h"
#include "tests/support/run.h"
#include "tools/tiff_build.h"

namespace {

constexpr double kPi = 3.141592653589793;

std::string Phantom() { return std::string(SUITE_BIN_DIR) + "/../tools/phantom"; }

struct Slice {
  int width = 0, height = 0;
  std::vector<double> values;
  double at(int x, int y) const { return values[static_cast<std::size_t>(y) * width + x]; }
};

Slice ReadSlice(const std::string& path) {
  Slice s;
  double** rows = nullptr;
  ReadImageFile_Raw(path.c_str(), &s.width, &s.height, &rows);
  for (int y = 0; y < s.height; ++y) {
    s.values.insert(s.values.end(), rows[y], rows[y] + s.width);
    std::free(rows[y]);
  }
  std::free(rows);
  return s;
}

// A stack of float64 images with the given rows, its name file and view range list.
void WriteStack(const TempDir& dir, const std::vector<std::vector<std::vector<double>>>& views,
                const std::string& vlr) {
  // The files go straight into the scratch directory and the name list keeps their order, so view
  // number v in a range list is views[v]. Views may differ in size, as one test below needs.
  std::string names;
  for (std::size_t v = 0; v < views.size(); ++v) {
    TiffImage image;
    image.height = static_cast<int>(views[v].size());
    image.width = static_cast<int>(views[v][0].size());
    image.bits = 64;
    image.floating = true;
    for (const auto& row : views[v]) image.values.insert(image.values.end(), row.begin(), row.end());
    const Bytes bytes = MakeTiff(image);
    std::string name = "v";
    name += std::to_string(v);
    name += ".tif";
    dir.Write(name, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    names += name + "\n";
  }
  dir.Write("names.txt", names);
  dir.Write("vlr.txt", vlr);
}

// ---------------------------------------------------------------------------------------
// Phantom accuracy and independence of the number of workers.

struct ProgramCase {
  const char* program;
  const char* kind;                // phantom stack: RI or RR
  std::vector<std::string> scale;  // Dr, or SDD and Dp
  double mean, worst;              // tolerances, in units of the large disc's value
};

class TomoPhantom : public ::testing::Test {
 protected:
  static constexpr int kWidth = 96, kLayers = 3, kViews = 120;
  // Static, so both phantoms are built once before the first test and deleted after the last one.
  // Tests share them and must leave the RI and RR directories as they are.
  static TempDir* dir;
  static void SetUpTestSuite() {
    dir = new TempDir;
    for (const char* kind : {"RI", "RR"}) {
      dir->MakeDir(kind);
      const RunResult r = RunProgram({Phantom(), kind, *dir / kind, std::to_string(kWidth),
                                      std::to_string(kLayers), std::to_string(kViews)});
      ASSERT_EQ(r.status, 0) << r.err;
    }
  }
  static void TearDownTestSuite() { delete dir; }
};
TempDir* TomoPhantom::dir = nullptr;

TEST_F(TomoPhantom, ReconstructsEveryRegionIndependentlyOfWorkers) {
  const PhantomGeometry g = PhantomFor(kWidth);
  const ProgramCase cases[] = {
      {"tomocast_f64", "RI", {"1"}, 0.01, 0.04},
      {"tomocast_u16", "RI", {"1"}, 0.01, 0.04},
      {"tomoforge", "RR", {"1", "0.01"}, 0.01, 0.08},
  };
  char orText[32];
  std::snprintf(orText, sizeof orText, "%.1f", g.Or);
  for (const ProgramCase& c : cases) {
    std::string reference;
    std::string referenceOut;
    for (const char* threads : {"1", "3", "100"}) {
      const std::string tag = std::string(c.program) + " THREADS=" + threads;
      const std::string out = *dir / (std::string(c.program) + "_" + threads);
      dir->MakeDir(std::string(c.program) + "_" + threads);
      std::vector<std::string> argv = {Bin(c.program), *dir / c.kind + "/",
                                       *dir / c.kind + ".names.txt", *dir / c.kind + ".vlr.txt"};
      argv.insert(argv.end(), c.scale.begin(), c.scale.end());
      argv.insert(argv.end(), {orText, "0", out + "/tg%02d.tif"});
      const RunResult r = RunProgram(argv, "", "", {std::string("THREADS=") + threads});
      ASSERT_EQ(r.status, 0) << tag << ": " << r.err;
      EXPECT_EQ(r.err, "");
      std::string files;
      for (int l = 0; l < kLayers; ++l) files += ReadFile(out + "/tg0" + std::to_string(l) + ".tif");
      if (reference.empty()) {
        reference = files;
        referenceOut = r.out;
      } else {
        EXPECT_TRUE(files == reference) << tag << ": slices differ from THREADS=1";
        EXPECT_EQ(r.out, referenceOut) << tag;
        continue;
      }
      // Statistics lines: layer number, minimum (at most 0: the corners) and maximum.
      int layer = -1;
      double mn = 1, mx = -1;
      const char* p = r.out.c_str();
      for (int l = 0; l < kLayers; ++l) {
        int used = 0;
        ASSERT_EQ(std::sscanf(p, "%d\t%lf\t%lf\n%n", &layer, &mn, &mx, &used), 3) << r.out;
        p += used;
        EXPECT_EQ(layer, l);
        EXPECT_LE(mn, 0.0);
        EXPECT_GE(mx, 0.0);
      }
      EXPECT_EQ(*p, '\0');
      const double value = 0.6 / g.R;  // the large disc
      for (int l = 0; l < kLayers; ++l) {
        const Slice s = ReadSlice(out + "/tg0" + std::to_string(l) + ".tif");
        ASSERT_EQ(s.width, kWidth - 1) << tag;  // Or = 47.5: r = 47, N = 95
        const int r0 = s.width / 2;
        std::map<double, std::vector<double>> regions;
        for (int y = 0; y < s.height; ++y)
          for (int x = 0; x < s.width; ++x) {
            const double X = x - r0, Y = r0 - y;
            if (X * X + Y * Y > (r0 - 3.0) * (r0 - 3.0)) {
              // Outside the circle every pixel is 0 (the 16-bit form quantises it).
              const bool outside = (x - r0) * (x - r0) > r0 * r0 - (r0 - y) * (r0 - y);
              if (outside && c.program != std::string("tomocast_u16")) {
                ASSERT_EQ(s.at(x, y), 0.0) << tag;
              }
              continue;
            }
            const double v = PhantomValue(g, l, X, Y);
            bool interior = true;
            for (int k = 0; k < 16 && interior; ++k)
              interior = PhantomValue(g, l, X + 3 * std::cos(k * kPi / 8),
                                      Y + 3 * std::sin(k * kPi / 8)) == v;
            if (interior) regions[v].push_back(s.at(x, y));
          }
        EXPECT_EQ(regions.size(), l == 0 ? 3u : 4u) << tag;
        for (const auto& [known, pixels] : regions) {
          double sum = 0, worst = 0;
          for (double pixel : pixels) {
            sum += pixel;
            worst = std::fmax(worst, std::fabs(pixel - known));
          }
          EXPECT_NEAR(sum / static_cast<double>(pixels.size()), known, c.mean * value)
              << tag << " layer " << l << " region of " << known / value;
          EXPECT_LT(worst, c.worst * value) << tag << " layer " << l << " region of " << known / value;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Exact small cases: XP data passed straight through (no margins) into tomocast_f64.

// Nr = 2 and Or = 0.5: a 1 x 1 slice, the filtered profile at 0.5 summed over the views.
TEST(TomoExact, TwoDetectorsGiveOnePixel) {
  TempDir dir;
  WriteStack(dir, {{{1.0, 3.0}}, {{2.0, 0.5}}, {{0.0, 4.0}}}, "- 0 0\n");
  // The last numbers are Dr = 0.5, Or = 0.5 and an angle of 30. The single pixel lies on the
  // rotation axis, so the angle has no effect on the result.
  const RunResult r = RunProgram({Bin("tomocast_f64"), dir.path() + "/", dir / "names.txt",
                                  dir / "vlr.txt", "0.5", "0.5", "30", dir / "tg%d.tif"});
  ASSERT_EQ(r.status, 0) << r.err;
  const double h0 = ramp::Chesler(0), h1 = ramp::Chesler(1);
  // Or lies halfway between the two detectors, so each view adds the mean of its two filtered
  // values, (p0 + p1) / 2 * (h0 + h1). The three views give 2, 1.25 and 2 times h0 + h1, together
  // 5.25.
  double expected = 0;
  for (const auto& p : std::vector<std::pair<double, double>>{{1, 3}, {2, 0.5}, {0, 4}})
    expected += 0.5 * ((p.first * h0 + p.second * h1) + (p.first * h1 + p.second * h0));
  // 1 / Dr times the angle step pi / 3 of three views: 5.25 * 2 * pi / 3 makes 3.5 * pi times h0 +
  // h1.
  expected *= (1 / 0.5) * kPi / 3;
  const Slice s = ReadSlice(dir / "tg0.tif");
  ASSERT_EQ(s.width, 1);
  ASSERT_EQ(s.height, 1);
  EXPECT_NEAR(s.at(0, 0), expected, 1e-12 * std::fabs(expected));
  char line[64];
  std::snprintf(line, sizeof line, "0\t%lf\t%lf\n", s.at(0, 0), s.at(0, 0));
  EXPECT_EQ(r.out, line);
}

// One selected view at 0 degrees, a narrower and shorter image than the largest (an unselected
// view after it): every slice row is the view's filtered profile, the padded detectors and
// layers come in as zeros, and the layer range names the files.
TEST(TomoExact, OneViewSmearsItsProfile) {
  TempDir dir;
  std::vector<std::vector<double>> view0(3, std::vector<double>(12));
  // Each row has its own factor, so a mix-up of layers would show: layer 2 must come from 3 *
  // sin(0.3 * x).
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 12; ++x) view0[y][x] = (y + 1) * std::sin(0.3 * x);
  // This view is not selected, yet its size makes Nr = 17 and gives five layers. Its pixels are
  // all 9, so they would show if they were mixed in.
  std::vector<std::vector<double>> view1(5, std::vector<double>(17, 9.0));
  WriteStack(dir, {view0, view1}, "0 0 0\n");
  const RunResult r = RunProgram({Bin("tomocast_f64"), dir.path() + "/", dir / "names.txt",
                                  dir / "vlr.txt", "2", "4", "2", "8", "0", dir / "tg%03d.tif"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Layers 1 and 5 lie just outside the requested range 2 to 4. File names carry the layer number
  // itself, not a count from 0.
  EXPECT_FALSE(dir.Exists("tg001.tif"));
  EXPECT_FALSE(dir.Exists("tg005.tif"));
  for (int layer = 2; layer <= 4; ++layer) {
    char name[16];
    std::snprintf(name, sizeof name, "tg%03d.tif", layer);
    const Slice s = ReadSlice(dir / name);
    ASSERT_EQ(s.width, 17);  // Nr = 17, Or = 8: r = 8
    for (int x = 0; x < 17; ++x) {
      double profile = 0;  // detector x + 0: the column's own detector
      // The selected view has only rows 0 to 2, so the profile of layers 3 and 4 stays 0. For
      // layer 2 the sum ends at detector 11, because the padded detectors 12 to 16 add nothing.
      if (layer == 2)
        for (int i = 0; i < 12; ++i) profile += view0[2][i] * ramp::Chesler(x - i);
      // 1 / Dr = 0.5 times the angle step, which is the whole of pi for a single view.
      profile *= (1 / 2.0) * kPi;
      for (int y = 0; y < 17; ++y) {
        // The circle has radius 8 around pixel (8, 8). In row 0 the right side is 64 - 64 = 0, so
        // only x = 8 is inside.
        const bool inside = (x - 8) * (x - 8) <= 64 - (8 - y) * (8 - y);
        if (!inside) {
          ASSERT_EQ(s.at(x, y), 0.0);
        } else {
          ASSERT_NEAR(s.at(x, y), profile, 1e-12) << "layer " << layer << " x " << x;
        }
      }
    }
  }
  EXPECT_EQ(r.out.substr(0, 2), "2\t");
  EXPECT_NE(r.out.find("\n3\t0.000000\t0.000000\n4\t0.000000\t0.000000\n"), std::string::npos)
      << r.out;
}

// A layer range gives, with margins (a linear baseline per row), exactly the slices and
// lines of those layers in a run over all layers, for every worker count: only the rows of
// the range are converted and filtered. One view shorter than the range.
TEST(TomoLayers, LayerRangeMatchesTheWholeRun) {
  TempDir dir;
  std::vector<std::vector<std::vector<double>>> views;
  for (int v = 0; v < 5; ++v) {
    const int height = v == 3 ? 4 : 7;
    std::vector<std::vector<double>> rows;
    for (int y = 0; y < height; ++y) {
      std::vector<double> row;
      for (int x = 0; x < 13; ++x) row.push_back(1.0 + 0.01 * ((v * 37 + y * 11 + x * 5) % 17));
      rows.push_back(row);
    }
    views.push_back(rows);
  }
  WriteStack(dir, views, "- 2 3\n");
  for (const char* program : {"tomocast_u16", "tomoforge"}) {
    const bool forge = std::string(program) == "tomoforge";
    const auto run = [&](std::vector<std::string> layers, const std::string& format,
                         const char* threads) {
      std::vector<std::string> argv = {Bin(program), dir.path() + "/", dir / "names.txt",
                                       dir / "vlr.txt"};
      argv.insert(argv.end(), layers.begin(), layers.end());
      if (forge) argv.insert(argv.end(), {"1.5", "0.25"});
      argv.insert(argv.end(), {"1", "6", "12.5", dir / format});
      if (forge) argv.erase(argv.end() - 4);  // tomoforge takes no Dr
      return RunProgram(argv, "", "", {std::string("THREADS=") + threads});
    };
    const RunResult whole = run({}, "all%d.tif", "1");
    ASSERT_EQ(whole.status, 0) << program << ": " << whole.err;
    for (const char* threads : {"1", "4"}) {
      const RunResult part = run({"2", "5"}, "part%d.tif", threads);
      ASSERT_EQ(part.status, 0) << program << ": " << part.err;
      // Lines 2 to 5 of the whole run (layers 0 ... 6, one line each).
      std::size_t begin = 0;
      for (int k = 0; k < 2; ++k) begin = whole.out.find('\n', begin) + 1;
      std::size_t end = begin;
      for (int k = 0; k < 4; ++k) end = whole.out.find('\n', end) + 1;
      EXPECT_EQ(part.out, whole.out.substr(begin, end - begin)) << program << " THREADS=" << threads;
      for (int layer = 2; layer <= 5; ++layer) {
        EXPECT_TRUE(ReadFile(dir / ("part" + std::to_string(layer) + ".tif")) ==
                    ReadFile(dir / ("all" + std::to_string(layer) + ".tif")))
            << program << " layer " << layer << " THREADS=" << threads;
      }
    }
  }
}

// A volume split into three slabs of layers, run side by side with GNU parallel as the
// README shows: every slice and every statistics line is the one of a single whole run.
TEST(TomoLayers, SlabsWithGnuParallelMatchOneWholeRun) {
  TempDir dir;
  dir.MakeDir("RI");
  dir.MakeDir("whole");
  dir.MakeDir("slabs");
  const RunResult made = RunProgram({Phantom(), "RI", dir / "RI", "40", "9", "60"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string program = Bin("tomocast_u16"), list = dir / "RI.names.txt",
                    vlr = dir / "RI.vlr.txt";
  const RunResult whole = RunProgram({program, dir / "RI/", list, vlr, "1", "19.5", "0",
                                      dir / "whole/tg%02d.tif"}, "", "", {"THREADS=2"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string command = "THREADS=2 " + program + " " + dir / "RI/" + " " + list + " " +
                              vlr + " {} $(({} + 2)) 1 19.5 0 " + dir / "slabs/tg%02d.tif";
  const RunResult slabs =
      RunProgram({"/bin/sh", "-c", "parallel --will-cite -k -j3 '" + command + "' ::: 0 3 6"});
  ASSERT_EQ(slabs.status, 0) << slabs.err;
  EXPECT_EQ(slabs.out, whole.out);
  for (int layer = 0; layer < 9; ++layer) {
    char name[32];
    std::snprintf(name, sizeof name, "tg%02d.tif", layer);
    EXPECT_TRUE(ReadFile(dir / (std::string("slabs/") + name)) ==
                ReadFile(dir / (std::string("whole/") + name)))
        << name;
  }
}

// The slices of many layers (past the groups in which the accumulators' layers are copied
// out: 16 float or 8 double layers) are the same for every worker count, and those at the
// groups' ends are the slices of one-layer runs, with the same lines. When the file of a middle layer cannot be created or written, the run
// ends as a store in layer order does: every line up to that layer's, its message, the files
// before it complete and none after it.
TEST(TomoLayers, ManyLayersStoredInLayerOrderUpToAFailedFile) {
  constexpr int kLayers = 20, kFailing = 17;
  TempDir dir;
  std::vector<std::vector<std::vector<double>>> views;
  for (int v = 0; v < 6; ++v) {
    std::vector<std::vector<double>> rows;
    for (int y = 0; y < kLayers; ++y) {
      std::vector<double> row;
      for (int x = 0; x < 13; ++x) row.push_back(1.0 + 0.01 * ((v * 37 + y * 11 + x * 5) % 17) + 0.003 * y);
      rows.push_back(row);
    }
    views.push_back(rows);
  }
  WriteStack(dir, views, "- 2 3\n");
  const auto name = [](const std::string& tag, int layer) { return tag + std::to_string(layer) + ".tif"; };
  for (const char* program : {"tomocast_u16", "tomocast_f64", "tomoforge"}) {
    const auto run = [&](int first, int last, const std::string& tag, const char* threads) {
      std::vector<std::string> argv = {Bin(program), dir.path() + "/", dir / "names.txt",
                                       dir / "vlr.txt", std::to_string(first), std::to_string(last)};
      if (std::string(program) == "tomoforge")
        argv.insert(argv.end(), {"1.5", "0.25"});
      else
        argv.push_back("1");
      argv.insert(argv.end(), {"6", "12.5", dir / (tag + "%d.tif")});
      return RunProgram(argv, "", "", {std::string("THREADS=") + threads});
    };
    const auto line = [](const std::string& out, int k) {  // line k of out
      std::size_t begin = 0;
      for (int i = 0; i < k; ++i) begin = out.find('\n', begin) + 1;
      return out.substr(begin, out.find('\n', begin) + 1 - begin);
    };
    std::string lines;
    for (const char* threads : {"1", "4", "50"}) {
      const std::string tag = std::string(program) + " THREADS=" + threads;
      const RunResult whole = run(0, kLayers - 1, threads[0] == '1' ? "all" : "other", threads);
      ASSERT_EQ(whole.status, 0) << tag << ": " << whole.err;
      if (lines.empty()) {
        lines = whole.out;
        continue;
      }
      EXPECT_EQ(whole.out, lines) << tag;
      for (int layer = 0; layer < kLayers; ++layer)
        EXPECT_TRUE(ReadFile(dir / name("other", layer)) == ReadFile(dir / name("all", layer)))
            << tag << " layer " << layer;
    }
    for (int layer : {0, 7, 8, 15, 16, kLayers - 1}) {
      const RunResult one = run(layer, layer, "one", "1");
      ASSERT_EQ(one.status, 0) << program << ": " << one.err;
      EXPECT_EQ(one.out, line(lines, layer)) << program << " layer " << layer;
      EXPECT_TRUE(ReadFile(dir / name("one", layer)) == ReadFile(dir / name("all", layer)))
          << program << " layer " << layer;
    }
    // The failing layer's name: a directory (not created) or a device that takes no bytes
    // (not written).
    const std::string failing = dir / name("bad", kFailing);
    for (const char* kind : {"directory", "full device"}) {
      for (const char* threads : {"1", "4"}) {
        const std::string tag = std::string(program) + " " + kind + " THREADS=" + threads;
        for (int layer = 0; layer < kLayers; ++layer) std::remove((dir / name("bad", layer)).c_str());
        std::remove(failing.c_str());
        if (std::string(kind) == "directory")
          dir.MakeDir(name("bad", kFailing));
        else
          ASSERT_EQ(symlink("/dev/full", failing.c_str()), 0);
        const RunResult r = run(0, kLayers - 1, "bad", threads);
        EXPECT_EQ(r.status, 1) << tag;
        EXPECT_EQ(r.err, failing + " : file not stored.\n") << tag;
        std::size_t end = 0;
        for (int k = 0; k <= kFailing; ++k) end = lines.find('\n', end) + 1;
        EXPECT_EQ(r.out, lines.substr(0, end)) << tag;
        for (int layer = 0; layer < kFailing; ++layer)
          EXPECT_TRUE(ReadFile(dir / name("bad", layer)) == ReadFile(dir / name("all", layer)))
              << tag << " layer " << layer;
        for (int layer = kFailing + 1; layer < kLayers; ++layer)
          EXPECT_FALSE(dir.Exists(name("bad", layer))) << tag << " layer " << layer;
      }
    }
    std::remove(failing.c_str());
  }
}

// ---------------------------------------------------------------------------------------
// Start-up checks in their order, with their messages.

struct ErrorCase {
  const char* what;
  const char* program;
  std::vector<std::string> args;  // after the three list operands; "@" is the scratch directory
  std::string vlr;                // view range list
  std::vector<std::string> env;
  std::string err;                // expected standard error; empty: the run succeeds
};

TEST(TomoErrors, StartUpChecksInOrder) {
  TempDir dir;
  // Three views of 16 x 3 (XP values straight through), and a name file with a missing image.
  std::vector<std::vector<double>> view(3, std::vector<double>(16, 0.5));
  WriteStack(dir, {view, view, view}, "- 0 0\n");
  const std::string usageCast =
      "usage : tomocast RI/ nameFile VLR_file {layer1 layer2} Dr Or RA0 TG_format";
  const std::string usageForge =
      "usage : tomoforge RR/ nameFile VLR_file {layer1 layer2} SDD {-}Dp Or RA0 TG_format";
  const std::string center = "bad rotation center (used as origin of detector array).";
  const std::string angle = "bad rotation offset (angle of first view).";
  const std::string out = dir / "tg%d.tif";
  const std::string longName = dir.path() + "/" + std::string(2100, 'a') + "%d.tif";
  const ErrorCase cases[] = {
      {"no arguments", "tomocast_u16", {}, "- 0 0\n", {}, usageCast},
      {"forge count", "tomoforge", {"1", "7", "0", out}, "- 0 0\n", {}, usageForge},
      {"cast count", "tomocast_f64", {"1", "7", "0", "x", out}, "- 0 0\n", {}, usageCast},
      {"THREADS 0", "tomocast_u16", {"1", "7", "0", out}, "- 0 0\n", {"THREADS=0"}, "bad number of THREADS."},
      {"THREADS -2", "tomocast_u16", {"1", "7", "0", out}, "- 0 0\n", {"THREADS=-2"}, "bad number of THREADS."},
      {"THREADS text", "tomocast_u16", {"1", "7", "0", out}, "- 0 0\n", {"THREADS=x4"}, "bad number of THREADS."},
      {"THREADS 3abc", "tomocast_u16", {"1", "7", "0", out}, "- 0 0\n", {"THREADS=3abc"}, ""},
      {"THREADS before the list", "tomocast_u16", {"1", "7", "0", out}, "", {"THREADS=0"}, "bad number of THREADS."},
      {"format", "tomocast_u16", {"1", "7", "0", dir / "tg%s.tif"}, "- 0 0\n", {},
       dir / "tg%s.tif : bad output name format."},
      {"no view", "tomocast_u16", {"1", "7", "0", out}, "", {}, "no view exists."},
      {"deselected", "tomocast_u16", {"1", "7", "0", out}, "- 0 0\n-\n", {}, "no view exists."},
      {"gap", "tomocast_u16", {"1", "7", "0", out}, "0 0 0\n2 0 0\n", {}, "gap of view exists."},
      {"outer views skipped", "tomocast_u16", {"1", "7", "0", out}, "1 0 0\n", {}, ""},
      {"gap before layers", "tomocast_u16", {"-1", "0", "0", "7", "0", out}, "0 0 0\n2 0 0\n", {}, "gap of view exists."},
      {"layer1 < 0", "tomocast_u16", {"-1", "0", "1", "7", "0", out}, "- 0 0\n", {}, "bad layer range."},
      {"layer2 = height", "tomocast_u16", {"0", "3", "1", "7", "0", out}, "- 0 0\n", {}, "bad layer range."},
      {"layer2 < layer1", "tomocast_u16", {"2", "1", "1", "7", "0", out}, "- 0 0\n", {}, "bad layer range."},
      {"layers before Dr", "tomocast_u16", {"2", "1", "0", "7", "0", out}, "- 0 0\n", {}, "bad layer range."},
      {"one layer", "tomocast_u16", {"2", "2", "1", "7", "0", out}, "- 0 0\n", {}, ""},
      {"Dr 0", "tomocast_u16", {"0", "7", "0", out}, "- 0 0\n", {}, "bad interval of detectors."},
      {"Dr below 1e-9", "tomocast_f64", {"9.9e-10", "7", "0", out}, "- 0 0\n", {}, "bad interval of detectors."},
      {"Dr 1e-9", "tomocast_f64", {"1e-9", "7", "0", out}, "- 0 0\n", {}, ""},
      {"Dr before Or", "tomocast_u16", {"-1", "0", "0", out}, "- 0 0\n", {}, "bad interval of detectors."},
      {"SDD", "tomoforge", {"1e-10", "1", "7", "0", out}, "- 0 0\n", {}, "bad sample-detector distance."},
      {"SDD before Dp", "tomoforge", {"0", "0", "7", "0", out}, "- 0 0\n", {}, "bad sample-detector distance."},
      {"Dp", "tomoforge", {"1", "-9e-10", "7", "0", out}, "- 0 0\n", {},
       "bad interval of detectors on refraction profile."},
      {"negative Dp", "tomoforge", {"1", "-0.01", "7", "0", out}, "- 0 0\n", {}, ""},
      // Unlike the projection and sinogram programs, a Dp of exactly +-1e-9 is accepted.
      {"Dp at its bound", "tomoforge", {"1", "1e-9", "7", "0", out}, "- 0 0\n", {}, ""},
      {"Dp at minus its bound", "tomoforge", {"1", "-1e-9", "7", "0", out}, "- 0 0\n", {}, ""},
      {"Or 0", "tomocast_u16", {"1", "0", "0", out}, "- 0 0\n", {}, center},
      {"Or Nr-1", "tomocast_u16", {"1", "15", "0", out}, "- 0 0\n", {}, center},
      {"Or NaN", "tomocast_u16", {"1", "nan", "0", out}, "- 0 0\n", {}, center},
      {"Or forge", "tomoforge", {"1", "1", "15.5", "0", out}, "- 0 0\n", {}, center},
      {"Or just inside", "tomocast_u16", {"1", "14.99", "0", out}, "- 0 0\n", {}, ""},
      {"long name", "tomocast_u16", {"1", "7", "0", longName}, "- 0 0\n", {},
       longName + " : too long output name."},
      {"angle NaN", "tomocast_f64", {"1", "7", "nan", out}, "- 0 0\n", {}, angle},
      {"angle inf", "tomocast_u16", {"1", "7", "-inf", out}, "- 0 0\n", {}, angle},
      {"angle overflows", "tomoforge", {"1", "1", "7", "1e308", out}, "- 0 0\n", {}, angle},
      {"angle after Or", "tomocast_u16", {"1", "0", "nan", out}, "- 0 0\n", {}, center},
      {"angle large", "tomocast_u16", {"1", "7", "1e300", out}, "- 0 0\n", {}, ""},
  };
  for (const ErrorCase& c : cases) {
    dir.Write("vlr.txt", c.vlr);
    std::vector<std::string> argv = {Bin(c.program), dir.path() + "/", dir / "names.txt",
                                     dir / "vlr.txt"};
    if (std::string(c.what) == "no arguments") argv.resize(1);
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::vector<std::string> env = c.env;
    if (env.empty()) env.push_back("THREADS");
    const RunResult r = RunProgram(argv, "", "", env);
    if (c.err.empty()) {
      EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
      EXPECT_EQ(r.err, "") << c.what;
    } else {
      EXPECT_EQ(r.status, 1) << c.what;
      EXPECT_EQ(r.err, c.err + "\n") << c.what;
      EXPECT_EQ(r.out, "") << c.what;
    }
  }
}

// The list's own failures come before the view selection, and a bad name format before the
// list is even read.
TEST(TomoErrors, FormatCheckedBeforeAnyImage) {
  // Neither the directory nor the image exists, so a program that looked at the list first would
  // report that instead. The format has two %d where only one layer number is to be filled in.
  const RunResult r = RunProgram({Bin("tomocast_u16"), "/nonexistent/", "-a.tif", "-", "1", "7",
                                  "0", "out%d%d.tif"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "out%d%d.tif : bad output name format.\n");
}

// A detector count or layer range too large for memory ends with the program's message,
// before any image is read (the images hold only a header).
TEST(TomoErrors, HugeSizesEndWithMemoryMessage) {
  TempDir dir;
  // A million detectors with the axis in the middle (a slice of 10^12 pixels), 60000 layers
  // of 60000 detectors (a filtered table of 29 GB), and more detectors than a transform
  // length can count.
  const struct {
    int width, height;
    const char* Or;
  } cases[] = {{1000000, 4, "499999"}, {60000, 60000, "1000"}, {1100000000, 1, "1000"}};
  for (const auto& [width, height, Or] : cases) {
    // Only the TIFF tags are filled in, for 32-bit float samples in one strip. The sizes come from
    // the tags, so a small file can claim far more pixels than it holds.
    TiffBuilder b;
    b.Long(256, {static_cast<std::uint32_t>(width)});
    b.Long(257, {static_cast<std::uint32_t>(height)});
    b.Short(258, {32});
    b.Short(262, {1});
    b.Short(339, {3});
    b.Long(273, {8});
    b.Long(278, {static_cast<std::uint32_t>(height)});
    // 4ull makes the product 64 bits wide, since 4 * 60000 * 60000 = 14400000000 would overflow a
    // 32-bit int. The cast then keeps the low 32 bits, so the count no longer fits the image, but
    // the run must end before any pixel is read.
    b.Long(279, {static_cast<std::uint32_t>(4ull * width * height)});
    const Bytes bytes = b.Build();
    dir.Write("big.tif", std::vector<unsigned char>(bytes.begin(), bytes.end()));
    // The ASAN_OPTIONS setting lets a sanitizer build return null for a refused allocation instead
    // of ending the process, so the program's own handling is reached there too.
    const RunResult r = RunProgram({Bin("tomocast_u16"), dir.path(), "-big.tif", "-", "1", Or, "0",
                                    dir / "tg%d.tif"},
                                   "", "- 0 0\n", {"ASAN_OPTIONS=allocator_may_return_null=1"});
    EXPECT_EQ(r.status, 1) << width;
    // (Under AddressSanitizer its allocator warns first about the refused allocation.)
    const std::string message = "memory allocation error.\n";
    // A shorter text would make the unsigned difference below wrap round, so the length is checked
    // first.
    ASSERT_GE(r.err.size(), message.size()) << width;
    EXPECT_EQ(r.err.substr(r.err.size() - message.size()), message) << width;
    if (r.err.find("AddressSanitizer") == std::string::npos) {
      EXPECT_EQ(r.err, message) << width;
    }
  }
}

}  // namespace
