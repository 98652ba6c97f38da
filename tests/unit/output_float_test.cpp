// Float TIFF writer and the float forms (built once per form, OUTPUT_FLOAT_BITS 32 or 64): exact files, range fields, descriptions, failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "imageio/error.h"
#include "imageio/sif_f_fast.h"
#include "imageio/sif_r.h"
#include "tests/unit/output_support.h"

// One test suite name per form, so that both builds' cases stay apart in CTest.
#if OUTPUT_FLOAT_BITS == 32
#define OutputFloat OutputF32
#else
#define OutputFloat OutputF64
#endif

namespace {

constexpr bool kF32 = OUTPUT_FLOAT_BITS == 32;
constexpr std::uint32_t S = OUTPUT_FLOAT_BITS / 8;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string SampleBytes(double v) {
  if (kF32) return Expected().U32(FloatBits(static_cast<float>(v))).str();
  return DoubleBytes(v);
}

// The range field value: the single-precision bound, or the offset of sample k.
std::uint32_t RangeValue(double bound, std::uint32_t k) {
  return kF32 ? FloatBits(static_cast<float>(bound)) : 8 + 8 * k;
}

// The 1 x 1 image of value 0 stored with minimum 0 and maximum 0: every byte as laid out.
TEST(OutputFloat, OneByOneFileIsExact) {
  TempDir dir;
  Image image(1, 1, {0.0});
  StoreImageFile_Raw((dir / "a.tif").c_str(), 1, 1, 0.0, 0.0, image.rows());
  const std::uint32_t D = S;
  Expected e;
  e.Bytes("II").U16(42).U32(8 + D).Zeros(S).U16(14);
  e.Entry(256, 4, 1, 1).Entry(257, 4, 1, 1).Entry(258, 3, 1, 8 * S).Entry(259, 3, 1, 1);
  e.Entry(262, 3, 1, 1).Entry(270, 2, 18, D + 182).Entry(273, 4, 1, 8).Entry(277, 3, 1, 1);
  e.Entry(278, 4, 1, 1).Entry(279, 4, 1, D).Entry(284, 3, 1, 1).Entry(339, 3, 1, 3);
  e.Entry(340, kF32 ? 11 : 12, 1, kF32 ? 0 : 8).Entry(341, kF32 ? 11 : 12, 1, kF32 ? 0 : 8);
  e.U32(0).Bytes(std::string("0.000000\t0.000000", 18));
  ASSERT_EQ(e.str().size(), kF32 ? 204u : 208u);
  EXPECT_EQ(dir.Read("a.tif"), e.str());
}

// Samples row by row, the range scan (a NaN never replaces a bound) into SIF_F_min/max and
// the range fields; the description carries the caller's numbers whatever the scan finds.
TEST(OutputFloat, SamplesAndRangeScan) {
  struct Case {
    std::vector<double> values;  // 3 x 2
    double min, max;
    std::uint32_t minK, maxK;
  };
  const std::vector<Case> cases = {
      {{5, 3, 9, 3, 9, 4}, 3, 9, 1, 2},           // equal later values keep the first index
      {{2, 2, 2, 2, 2, 2}, 2, 2, 0, 0},           // constant: both fields at the first sample
      {{1, kNaN, -7.25, 8, kNaN, 1e6}, -7.25, 1e6, 2, 5},
      {{kNaN, 1, 2, 3, 4, 5}, kNaN, kNaN, 0, 0},  // NaN first: both bounds stay NaN
      {{-1, -2, -3, -4, -5, -6}, -6, -1, 5, 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    Image image(3, 2, c.values);
    StoreImageFile_Raw((dir / "s.tif").c_str(), 3, 2, -100.5, 200.25, image.rows());
    const std::string f = dir.Read("s.tif");
    std::string samples;
    for (double v : c.values) samples += SampleBytes(v);
    EXPECT_EQ(f.substr(8, 6 * S), samples);
    EXPECT_EQ(std::isnan(c.min), std::isnan(SIF_F_min));
    if (!std::isnan(c.min)) {
      EXPECT_EQ(SIF_F_min, c.min);
      EXPECT_EQ(SIF_F_max, c.max);
    }
    EXPECT_EQ(FieldValue(f, 340), RangeValue(c.min, c.minK));
    EXPECT_EQ(FieldValue(f, 341), RangeValue(c.max, c.maxK));
    const std::string desc = "-100.500000\t200.250000";
    EXPECT_EQ(f.size(), 8 + 6 * S + 174 + desc.size() + 1);
    EXPECT_EQ(f.substr(8 + 6 * S + 174), desc + '\0');
    EXPECT_EQ(Le32(f, 4), 8 + 6 * S);
  }
}

// No description, and descriptions of at most three characters in the value field.
TEST(OutputFloat, DescriptionPlacement) {
  struct Case {
    const char* desc;
    std::uint32_t entries, length, field;  // field: the value field of tag 270
  };
  const std::vector<Case> cases = {
      {nullptr, 13, 8 + S + 162, 0},
      {"", 14, 8 + S + 174, 0},
      {"ab", 14, 8 + S + 174, 'a' | 'b' << 8},
      {"abc", 14, 8 + S + 174, 'a' | 'b' << 8 | 'c' << 16},
      {"abcd", 14, 8 + S + 174 + 5, S + 182},
  };
  TempDir dir;
  for (const Case& c : cases) {
    Image image(1, 1, {1.5});
    StoreImageFile_Float((dir / "d.tif").c_str(), 1, 1, image.rows(), c.desc);
    const std::string f = dir.Read("d.tif");
    EXPECT_EQ(f.size(), c.length) << (c.desc ? c.desc : "null");
    EXPECT_EQ(Le16(f, 8 + S), c.entries);
    bool found = false;
    for (const Field& e : Directory(f)) {
      if (e.tag != 270) continue;
      found = true;
      EXPECT_EQ(e.type, 2u);
      EXPECT_EQ(e.count, std::strlen(c.desc) + 1);
      EXPECT_EQ(e.value, c.field);
    }
    EXPECT_EQ(found, c.desc != nullptr);
  }
}

// SIF_F_desc by its address is filled in from the values just written; the same text at
// another address is written as it is.
TEST(OutputFloat, FilledInDescription) {
  TempDir dir;
  Image image(2, 1, {-0.5, 2.0});
  std::strcpy(SIF_F_desc, "stale text");
  StoreImageFile_Float((dir / "g.tif").c_str(), 2, 1, image.rows(), SIF_F_desc);
  EXPECT_STREQ(SIF_F_desc, "-0.500000\t2.000000");
  EXPECT_EQ(dir.Read("g.tif").substr(8 + 2 * S + 174), std::string("-0.500000\t2.000000") + '\0');

  const std::string copy = SIF_F_desc;
  Image other(1, 1, {7.0});
  StoreImageFile_Float((dir / "h.tif").c_str(), 1, 1, other.rows(), copy.c_str());
  EXPECT_STREQ(SIF_F_desc, "-0.500000\t2.000000");
  EXPECT_EQ(dir.Read("h.tif").substr(8 + S + 174), copy + '\0');
}

// A writer object keeps its own range, description and format: the module's names, which
// the programs use, stay as they were, and the file is the one the module's writer makes.
TEST(OutputFloat, WriterObjectOwnsItsState) {
  TempDir dir;
  Image image(2, 1, {-0.5, 2.0});
  StoreImageFile_Float((dir / "module.tif").c_str(), 2, 1, image.rows(), SIF_F_desc);
  Image other(1, 1, {7.0});
  StoreImageFile_Float((dir / "seven.tif").c_str(), 1, 1, other.rows(), nullptr);

  FloatTiffWriter writer;
  std::strcpy(writer.form, "[%g, %g]");
  writer.StoreWithRange((dir / "own.tif").c_str(), 2, 1, image.rows());
  EXPECT_EQ(writer.min, -0.5);
  EXPECT_EQ(writer.max, 2.0);
  EXPECT_STREQ(writer.desc, "[-0.5, 2]");
  EXPECT_EQ(SIF_F_min, 7.0);
  EXPECT_STREQ(SIF_F_desc, "-0.500000\t2.000000");
  EXPECT_STREQ(SIF_F_form, "%lf\t%lf");

  writer.Store((dir / "given.tif").c_str(), 2, 1, image.rows(), "-0.500000\t2.000000");
  EXPECT_EQ(dir.Read("given.tif"), dir.Read("module.tif"));
}

// Doubles beyond the single-precision range are infinities in the float32 samples and
// range fields; the float64 form keeps them.
TEST(OutputFloat, BeyondSinglePrecision) {
  TempDir dir;
  Image image(2, 1, {-1e300, 1e300});
  StoreImageFile_Raw((dir / "o.tif").c_str(), 2, 1, -1e300, 1e300, image.rows());
  const std::string f = dir.Read("o.tif");
  EXPECT_EQ(f.substr(8, 2 * S), SampleBytes(-1e300) + SampleBytes(1e300));
  if (kF32) {
    EXPECT_EQ(FieldValue(f, 340), FloatBits(-std::numeric_limits<float>::infinity()));
    EXPECT_EQ(FieldValue(f, 341), FloatBits(std::numeric_limits<float>::infinity()));
  } else {
    EXPECT_EQ(FieldValue(f, 341), 16u);
  }
  EXPECT_EQ(f.substr(8 + 2 * S + 174, 5), "-1000");
}

// A file that cannot be created or written, and one that would pass 32-bit offsets.
TEST(OutputFloat, Failures) {
  TempDir dir;
  Image image(64, 64);
  EXPECT_EQ(Failed([&] { StoreImageFile_Raw("/dev/full", 64, 64, 0, 0, image.rows()); }),
            "/dev/full : file not stored.");
  const std::string missing = dir / "no/such.tif";
  EXPECT_EQ(Failed([&] { StoreImageFile_Raw(missing.c_str(), 64, 64, 0, 0, image.rows()); }),
            missing + " : file not stored.");
  // The size is refused before a row is touched and before the file is created.
  const std::string big = dir / "big.tif";
  const int height = kF32 ? 16384 : 8192;  // 4 GiB of samples
  EXPECT_EQ(Failed([&] { StoreImageFile_Raw(big.c_str(), 65536, height, 0, 0, nullptr); }),
            big + " : too large image, file not stored.");
  EXPECT_FALSE(dir.Exists("big.tif"));
}

}  // namespace
