// Round trips of every output form through ReadImageFile_Raw: exact, single precision, or within half a step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "imageio/rangescan.h"
#include "imageio/rif_r.h"
#include "imageio/sif_r.h"
#include "tests/unit/output_support.h"

// One test suite name per form, so that the four builds' cases stay apart in CTest.
#if defined(OUTPUT_FLOAT_BITS) && OUTPUT_FLOAT_BITS == 32
#define OutputRoundTrip OutputRoundTripF32
#elif defined(OUTPUT_FLOAT_BITS)
#define OutputRoundTrip OutputRoundTripF64
#elif OUTPUT_INT_BITS == 16
#define OutputRoundTrip OutputRoundTripU16
#else
#define OutputRoundTrip OutputRoundTripU8
#endif

namespace {

#if defined(OUTPUT_FLOAT_BITS)
constexpr int kFloatBits = OUTPUT_FLOAT_BITS;
constexpr unsigned kTop = 1;  // unused: the float forms keep their values
#else
constexpr int kFloatBits = 0;
constexpr unsigned kTop = (1u << OUTPUT_INT_BITS) - 1;
#endif

// The image as ReadImageFile_Raw returns it, freed at the end.
struct ReadBack {
  int width = 0, height = 0;
  double** rows = nullptr;
  explicit ReadBack(const std::string& path) {
    testing::internal::CaptureStderr();
    ReadImageFile_Raw(path.c_str(), &width, &height, &rows);
    warnings = testing::internal::GetCapturedStderr();
  }
  ~ReadBack() {
    for (int y = 0; y < height; ++y) std::free(rows[y]);
    std::free(rows);
  }
  std::string warnings;
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Random images of sizes that give one strip, several strips and one row per strip, with
// bounds that the range description states exactly.
TEST(OutputRoundTrip, ReadBackAsTheFormDefines) {
  const std::vector<std::pair<int, int>> sizes = {{1, 1},   {5, 3},    {1000, 9}, {4097, 2},
                                                  {9000, 2}, {3, 3000}, {333, 41}};
  std::mt19937_64 random(99);
  std::normal_distribution<double> normal(0.0, 300.0);
  TempDir dir;
  for (const auto& [width, height] : sizes) {
    std::vector<double> values(static_cast<std::size_t>(width) * height);
    for (double& v : values) v = normal(random);
    if (values.size() > 2) values[1] = -1000.5, values[values.size() - 1] = 2000.25;
    Image image(width, height, values);
    const RangeScan scan = ScanRows(image.rows(), width, height);
    const std::string path = dir / "r.tif";
    StoreImageFile_Raw(path.c_str(), width, height, scan.min, scan.max, image.rows());
    const ReadBack back(path);
    ASSERT_EQ(back.width, width);
    ASSERT_EQ(back.height, height);
    EXPECT_EQ(back.warnings, "");
    const double step = (scan.max - scan.min) / kTop;
    int wrong = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const double v = values[static_cast<std::size_t>(y) * width + x], r = back.rows[y][x];
        bool ok;
        if (kFloatBits == 64) ok = SameBits(r, v);
        else if (kFloatBits == 32) ok = SameBits(r, static_cast<float>(v));
        else if (values.size() == 1) ok = r == 0;  // min = max: the code is kept
        else ok = std::fabs(r - v) <= step / 2 * (1 + 1e-9);
        wrong += !ok;
      }
    EXPECT_EQ(wrong, 0) << width << "x" << height;
  }
}

// Special values: the float forms keep NaN, infinities and signed zeros (float32 makes large
// values infinite); a constant image in an integer form reads back as its codes, zeros.
TEST(OutputRoundTrip, SpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  TempDir dir;
  const std::string path = dir / "s.tif";
  if (kFloatBits) {
    const std::vector<double> values = {0.0, -0.0, std::nan(""), inf, -inf, 1e300, 5e-324, -1.5};
    Image image(4, 2, values);
    StoreImageFile_Raw(path.c_str(), 4, 2, -inf, inf, image.rows());
    const ReadBack back(path);
    for (int k = 0; k < 8; ++k) {
      const double want = kFloatBits == 64 ? values[k] : static_cast<float>(values[k]);
      const double r = back.rows[k / 4][k % 4];
      EXPECT_TRUE(std::isnan(want) ? std::isnan(r) : SameBits(r, want)) << k;
    }
  } else {
    Image image(3, 2, {7, 7, 7, 7, 7, 7});
    StoreImageFile_Raw(path.c_str(), 3, 2, 7, 7, image.rows());
    const ReadBack back(path);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(back.rows[k / 3][k % 3], 0.0);
  }
}

}  // namespace
