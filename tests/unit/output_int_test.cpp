// Integer TIFF writer and the integer forms (built for the 16-bit form and for the 8-bit LZW form): quantisation, layout, failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "imageio/sif.h"
#include "imageio/sif_r.h"
#include "imageio/sif_stream.h"
#include "tests/unit/output_support.h"

// One test suite name per form, so that both builds' cases stay apart in CTest.
#if OUTPUT_INT_BITS == 16
#define OutputInt OutputU16
#else
#define OutputInt OutputU8
#endif

namespace {

constexpr int kBits = OUTPUT_INT_BITS;  // 16: uncompressed; 8: LZW
constexpr bool kLzw = kBits == 8;
constexpr unsigned N = (1u << kBits) - 1;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Stores 16-bit samples given row-major through the writer itself.
std::string Store(const TempDir& dir, int width, int height, int bits,
                  const std::vector<std::uint16_t>& samples, const char* desc) {
  std::vector<std::uint16_t*> rows;
  std::vector<std::uint16_t> copy = samples;
  copy.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) rows.push_back(copy.data() + static_cast<std::size_t>(y) * width);
  StoreImageFile((dir / "w.tif").c_str(), width, height, bits, rows.data(), desc);
  return dir.Read("w.tif");
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string all;
  for (const std::string& p : parts) all += p;
  return all;
}

// The 1 x 1 image of value 0 stored with minimum 0 and maximum 0: every byte as laid out
// (166 bytes uncompressed, 168 with its 4-byte LZW strip).
TEST(OutputInt, OneByOneFileIsExact) {
  TempDir dir;
  Image image(1, 1, {0.0});
  StoreImageFile_Raw((dir / "a.tif").c_str(), 1, 1, 0.0, 0.0, image.rows());
  const std::string strip = kLzw ? std::string("\x80\x00\x20\x20", 4) : std::string(2, '\0');
  const std::uint32_t I = 26 + static_cast<std::uint32_t>(strip.size());
  Expected e;
  e.Bytes("II").U16(42).U32(I).Bytes(std::string("0.000000\t0.000000", 18)).Bytes(strip).U16(11);
  e.Entry(256, 3, 1, 1).Entry(257, 3, 1, 1).Entry(258, 3, 1, kBits).Entry(259, 3, 1, kLzw ? 5 : 1);
  e.Entry(262, 3, 1, 1).Entry(270, 2, 18, 8).Entry(273, 4, 1, 26).Entry(277, 3, 1, 1);
  e.Entry(278, 4, 1, kLzw ? 8192 : 4096).Entry(279, 4, 1, static_cast<std::uint32_t>(strip.size()));
  e.Entry(284, 3, 1, 1).U32(0);
  ASSERT_EQ(e.str().size(), kLzw ? 168u : 166u);
  EXPECT_EQ(dir.Read("a.tif"), e.str());
}

// Codes: 0 below the minimum, N above the maximum, else (v - min) / step + 0.5 cut; NaN 0.
TEST(OutputInt, Quantisation) {
  struct Case {
    double min, max;
    std::vector<double> values;
    std::vector<unsigned> codes;
  };
  const double top = N;
  const std::vector<Case> cases = {
      {0, top, {2.5, 2.4999, 0, top, 1}, {3, 2, 0, N, 1}},  // step 1: halves round up
      {0, top, {kNaN, -1, top + 1, -kInf, kInf}, {0, 0, N, 0, N}},
      {-1, 1, {-1, 1, 0, 0.25, kNaN}, kLzw ? std::vector<unsigned>{0, N, 128, 159, 0}
                                           : std::vector<unsigned>{0, N, 32768, 40959, 0}},
      {0, 1, {1.0 / 3}, {kLzw ? 85u : 21845u}},
      {4, 4, {4, 4, 4, 4, 4}, {0, 0, 0, 0, 0}},             // constant: step 1, all codes 0
      {5, 3, {4, 6, 5, 2, 3}, {0, N, N, 0, 0}},             // inverted range
      {-kInf, 2, {-kInf, 0, 2, 1, 1}, {0, 0, 0, 0, 0}},      // infinite bound: NaN codes
      {0, kInf, {0, 1, kInf, 2, 3}, {0, 0, 0, 0, 0}},
      {0, 5e-324, {0, 5e-324, 0, 0, 0}, {0, N, 0, 0, 0}},   // the step underflows to zero
  };
  TempDir dir;
  for (const Case& c : cases) {
    const int width = static_cast<int>(c.values.size());
    Image image(width, 1, c.values);
    StoreImageFile_Raw((dir / "q.tif").c_str(), width, 1, c.min, c.max, image.rows());
    const std::string data = Joined(StripData(dir.Read("q.tif")));
    ASSERT_EQ(data.size(), width * kBits / 8u);
    for (int x = 0; x < width; ++x) {
      EXPECT_EQ(image.Code(0, x), c.codes[x]) << c.min << " " << c.max << " column " << x;
      const unsigned stored = kLzw ? Le16(data + '\0', x) & 255 : Le16(data, 2 * x);
      EXPECT_EQ(stored, c.codes[x]) << c.min << " " << c.max << " column " << x;
    }
  }
}

// Rows per strip from the uncompressed row length; strip arrays behind the strips, each
// strip (and padding byte) placed as the offsets say; SHORT or LONG sizes.
TEST(OutputInt, StripGeometry) {
  struct Case {
    int width, height, bits;
    std::uint32_t rps, strips, widthType, heightType;
  };
  const std::vector<Case> cases = {
      {2048, 5, 16, 2, 3, 3, 3},   {1000, 9, 16, 4, 3, 3, 3}, {4096, 2, 16, 1, 2, 3, 3},
      {4097, 2, 16, 1, 2, 3, 3},   {1000, 9, 8, 8, 2, 3, 3},  {3, 3, 12, 1638, 1, 3, 3},
      {65535, 2, 1, 1, 2, 3, 3},   {65536, 1, 1, 1, 1, 4, 3}, {1, 65535, 1, 8192, 8, 3, 3},
      {1, 65536, 1, 8192, 8, 3, 4}, {7, 3, 32, 292, 1, 3, 3},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(c.width) * c.height);
    const unsigned mask = c.bits >= 16 ? 0xFFFF : (1u << c.bits) - 1;
    for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = static_cast<std::uint16_t>((k * 2654435761u >> 7) & mask);
    const std::string f = Store(dir, c.width, c.height, c.bits, samples, "0.000000\t1.000000");
    EXPECT_EQ(FieldValue(f, 278), c.rps) << c.width << "x" << c.height;
    std::uint32_t offsetsAt = 0, countsAt = 0;
    for (const Field& e : Directory(f)) {
      if (e.tag == 256) {
        EXPECT_EQ(e.type, c.widthType);
      } else if (e.tag == 257) {
        EXPECT_EQ(e.type, c.heightType);
      } else if (e.tag == 262) {
        EXPECT_EQ(e.value, c.bits == 1 ? 0u : 1u);
      } else if (e.tag == 273) {
        EXPECT_EQ(e.count, c.strips);
        offsetsAt = e.value;
      } else if (e.tag == 279) {
        EXPECT_EQ(e.count, c.strips);
        countsAt = e.value;
      }
    }
    // Strips from P = 26 (18-byte text, even), each at the even end of the one before;
    // then the arrays, then the directory.
    std::uint32_t o = 26;
    for (std::uint32_t s = 0; s < c.strips; ++s) {
      const std::uint32_t count = c.strips == 1 ? countsAt : Le32(f, countsAt + 4 * s);
      EXPECT_EQ(c.strips == 1 ? offsetsAt : Le32(f, offsetsAt + 4 * s), o);
      if (count & 1) {
        EXPECT_EQ(f.at(o + count), '\0');
      }
      o += count + (count & 1);
    }
    if (c.strips > 1) {
      EXPECT_EQ(offsetsAt, o);
      EXPECT_EQ(countsAt, o + 4 * c.strips);
      o += 8 * c.strips;
    }
    EXPECT_EQ(Le32(f, 4), o);
    EXPECT_EQ(f.size(), o + 6 + 12 * 11);
    // Every strip holds its rows' bytes, decoded on its own.
    const std::vector<std::string> data = StripData(f);
    const std::uint64_t R = (static_cast<std::uint64_t>(c.width) * c.bits + 7) / 8;
    for (std::uint32_t s = 0; s < c.strips; ++s) {
      const std::uint64_t rows = std::min<std::uint64_t>(c.rps, c.height - s * c.rps);
      EXPECT_EQ(data[s].size(), rows * R) << c.width << "x" << c.height << " strip " << s;
    }
    if (c.bits == 16 || c.bits == 8) {
      const std::string all = Joined(data);
      bool same = true;
      for (std::size_t k = 0; k < samples.size() && same; ++k)
        same = (c.bits == 16 ? Le16(all, 2 * k) : static_cast<unsigned char>(all[k])) == samples[k];
      EXPECT_TRUE(same) << c.width << "x" << c.height;
    }
  }
}

// Row bytes of the other depths: most significant bit first, every row from a fresh byte.
TEST(OutputInt, PackedRows) {
  struct Case {
    int width, bits;
    std::vector<std::uint16_t> samples;  // two rows
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {3, 12, {0xABC, 0x123, 0x456, 0xFFF, 0, 1}, std::string("\xAB\xC1\x23\x45\x60\xFF\xF0\x00\x00\x10", 10)},
      {9, 1, {1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, std::string("\xB1\x80\x00\x80", 4)},
      {2, 32, {0x1234, 0xFFFF, 0, 1}, std::string("\x34\x12\0\0\xFF\xFF\0\0\0\0\0\0\x01\0\0\0", 16)},
      {1, 20, {0xFFFF, 0x8001}, std::string("\x0F\xFF\xF0\x08\x00\x10", 6)},
      {2, 8, {0x01, 0xFF, 0x7F, 0x80}, "\x01\xFF\x7F\x80"},
      {3, 3, {7, 0, 5, 1, 2, 3}, std::string("\xE2\x80\x29\x80", 4)},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string f = Store(dir, c.width, 2, c.bits, c.samples, nullptr);
    EXPECT_EQ(Joined(StripData(f)), c.bytes) << c.bits << " bits";
  }
}

// Where the description goes: after the header (a zero byte after an odd length), in the
// value field when at most four bytes, nowhere without one (10 entries).
TEST(OutputInt, DescriptionPlacement) {
  struct Case {
    const char* desc;
    std::uint32_t firstStrip, entries;
  };
  const std::vector<Case> cases = {
      {"0.5\t1.5", 8 + 8, 11}, {"0.25\t1.5", 8 + 9 + 1, 11}, {"abc", 8, 11},
      {"", 8, 11},             {nullptr, 8, 10},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string f = Store(dir, 3, 1, 16, {1, 2, 3}, c.desc);
    EXPECT_EQ(FieldValue(f, 273), c.firstStrip) << (c.desc ? c.desc : "null");
    EXPECT_EQ(Le16(f, Le32(f, 4)), c.entries);
    if (c.desc && std::strlen(c.desc) + 1 > 4) {
      EXPECT_EQ(FieldValue(f, 270), 8u);
      EXPECT_EQ(f.substr(8, c.firstStrip - 8), std::string(c.desc) + std::string(c.firstStrip - 8 - std::strlen(c.desc), '\0'));
    } else if (c.desc) {
      std::uint32_t field = 0;
      for (std::size_t i = 0; c.desc[i]; ++i) field |= static_cast<unsigned char>(c.desc[i]) << (8 * i);
      EXPECT_EQ(FieldValue(f, 270), field);
    }
  }
}

// The 1000 x 9 image of the uncompressed form, every byte: three strips of 4, 4 and 1 rows,
// the offset and count arrays after them, then the directory.
#if OUTPUT_INT_BITS == 16
TEST(OutputInt, ThreeStripFileIsExact) {
  TempDir dir;
  std::vector<double> values(9000);
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<double>((k * 40503u) & 0xFFFF);
  Image image(1000, 9, values);
  StoreImageFile_Raw((dir / "t.tif").c_str(), 1000, 9, 0, 65535, image.rows());
  const std::string desc("0.000000\t65535.000000", 22);
  Expected e;
  e.Bytes("II").U16(42).U32(18054).Bytes(desc);
  for (double v : values) e.U16(static_cast<unsigned>(v));
  e.U32(30).U32(8030).U32(16030).U32(8000).U32(8000).U32(2000).U16(11);
  e.Entry(256, 3, 1, 1000).Entry(257, 3, 1, 9).Entry(258, 3, 1, 16).Entry(259, 3, 1, 1);
  e.Entry(262, 3, 1, 1).Entry(270, 2, 22, 8).Entry(273, 4, 3, 18030).Entry(277, 3, 1, 1);
  e.Entry(278, 4, 1, 4).Entry(279, 4, 3, 18042).Entry(284, 3, 1, 1).U32(0);
  EXPECT_EQ(dir.Read("t.tif"), e.str());
}
#endif

// Failed creation and writes, and a file that would pass 32-bit offsets.
TEST(OutputInt, Failures) {
  TempDir dir;
  {
    Image image(512, 64);
    EXPECT_EQ(Failed([&] { StoreImageFile_Raw("/dev/full", 512, 64, 0, 1, image.rows()); }),
              "/dev/full : file not stored.");
  }
  Image image(4, 4);
  const std::string missing = dir / "no/such.tif";
  EXPECT_EQ(Failed([&] { StoreImageFile_Raw(missing.c_str(), 4, 4, 0, 1, image.rows()); }),
            missing + " : file not stored.");
  // Uncompressed, the size is known first: refused before a row is read or the file created.
  if (!kLzw) {
    const std::string big = dir / "big.tif";
    EXPECT_EQ(Failed([&] {
                StoreImageFile(big.c_str(), 65536, 32768, 16, static_cast<std::uint16_t**>(nullptr), nullptr);
              }),
              big + " : too large image, file not stored.");
    EXPECT_FALSE(dir.Exists("big.tif"));
  }
}

#if OUTPUT_INT_BITS == 16  // the stream is the same in both builds
// The directory offset patched in at the end does not count as file growth: a file just below
// 4 GiB (the largest the 32-bit offsets allow) is finished, not refused.
TEST(OutputInt, PatchOfAFileJustBelowTheOffsetLimit) {
  std::FILE* null = std::fopen("/dev/null", "wb");
  ASSERT_NE(null, nullptr);
  auto out = std::make_unique<TiffOut>(null, "x.tif");
  const std::uint64_t size = kTiffMaxFileSize - 1;  // an even file length, as the writer makes
  for (std::uint64_t left = size; left > 0;) {
    const std::size_t n = left < TiffOut::kBlock ? static_cast<std::size_t>(left) : TiffOut::kBlock;
    std::memset(out->Reserve(n), 0, n);
    out->Commit(n);
    left -= n;
  }
  EXPECT_EQ(Failed([&] { out->Patch(4, 1234); }), "(no failure)");
  EXPECT_EQ(out->Position(), 8u);
  std::fclose(null);
}
#endif

}  // namespace
