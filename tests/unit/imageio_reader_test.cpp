// TIFF reader: header and tag rules, sample unpacking, strip decoders and the value form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "imageio/bytesource.h"
#include "imageio/error.h"
#include "imageio/rif_f.h"
#include "imageio/rif_r.h"
#include "tests/support/run.h"
#include "tests/unit/imageio_fuzz_inputs.h"
#include "tools/tiff_build.h"

namespace {

// What one read produced, success or failure. bits keeps its -1 in the value form, because only
// the raw form returns a depth.
struct Result {
  std::string error;     // the failure line, empty on success
  std::string warnings;  // what the reader wrote on standard error
  int width = 0, height = 0, bits = -1;
  std::vector<double> values;
};

// Writes the bytes to a file and reads it back in full (value form, or raw samples).
Result ReadBytes(const TempDir& dir, const Bytes& bytes, bool valueForm = true) {
  dir.Write("a.tif", bytes);
  KeepFuzzInput("tiff_reader", std::string(bytes.begin(), bytes.end()));
  const std::string path = dir / "a.tif";
  Result r;
  double** rows = nullptr;
  testing::internal::CaptureStderr();
  try {
    if (valueForm) {
      ReadImageFile_Raw(path.c_str(), &r.width, &r.height, &rows);
    } else {
      r.bits = ReadImageFile_Float(path.c_str(), &r.width, &r.height, &rows, nullptr);
    }
  } catch (const Failure& f) {
    r.error = f.line.substr(0, path.size() + 3) == path + " : " ? f.line.substr(path.size() + 3) : "?" + f.line;
  }
  r.warnings = testing::internal::GetCapturedStderr();
  if (rows) {
    for (int y = 0; y < r.height; ++y) {
      r.values.insert(r.values.end(), rows[y], rows[y] + r.width);
      std::free(rows[y]);
    }
    std::free(rows);
  }
  return r;
}

// The directory of a minimal 1 x 1 8-bit image, tag by tag, so that a case can drop or change one.
struct Tags {
  bool big = false;
  std::vector<std::pair<std::uint16_t, std::vector<std::uint32_t>>> shorts = {
      {258, {8}}, {259, {1}}, {262, {1}}};
  std::uint32_t width = 1, height = 1;
  bool withWidth = true, withHeight = true, withOffsets = true, withCounts = true;
  Bytes strip = {7};
  std::uint32_t stripCount = 1;  // value of StripByteCounts
  std::optional<std::uint32_t> stripOffset;  // StripOffsets as given, instead of where the strip lies
  std::vector<std::pair<std::uint16_t, std::vector<std::uint32_t>>> extraShorts;

  Bytes Build() const {
    TiffBuilder t(big);
    const std::uint32_t offset = t.AddData(strip);
    if (withWidth) t.Long(256, {width});
    if (withHeight) t.Long(257, {height});
    for (const auto& [tag, v] : shorts) t.Short(tag, v);
    for (const auto& [tag, v] : extraShorts) t.Short(tag, v);
    if (withOffsets) t.Long(273, {stripOffset.value_or(offset)});
    if (withCounts) t.Long(279, {stripCount});
    return t.Build();
  }
};

TEST(TiffReader, HeaderFaultsInTheOrderOfTheSteps) {
  TempDir dir;
  auto with = [](auto change) {
    Tags t;
    change(t);
    return t.Build();
  };
  auto shortSet = [](std::uint16_t tag, std::uint32_t v) {
    return [=](Tags& t) { t.extraShorts.push_back({tag, {v}}); };
  };
  auto drop = [](std::uint16_t tag) {
    return [=](Tags& t) {
      for (auto it = t.shorts.begin(); it != t.shorts.end(); ++it)
        if (it->first == tag) {
          t.shorts.erase(it);
          break;
        }
    };
  };
  Bytes good = Tags().Build();
  Bytes badOrder = good;
  badOrder[1] = 'M';
  Bytes not42 = good;
  not42[2] = 43;
  Bytes noIfd = good;
  noIfd[4] = noIfd[5] = noIfd[6] = noIfd[7] = 0;
  const struct {
    const char* name;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"empty file", {}, "unexpected end of file."},
      {"unknown byte order", {'X', 'X', 42, 0}, "bad magic number."},
      {"second byte differs", badOrder, "bad magic number."},
      {"not 42", not42, "bad magic number."},
      {"no directory", noIfd, "no image file directory."},
      {"truncated header", {'I', 'I', 42}, "unexpected end of file."},
      {"signed samples", with(shortSet(339, 2)), "unknown sample format."},
      {"float without bits", with([&](Tags& t) { drop(258)(t); t.extraShorts.push_back({339, {3}}); }),
       "bad bits per sample."},
      {"zero bits", with([](Tags& t) { t.shorts[0].second = {0}; }), "bad bits per sample."},
      {"33 bits", with([](Tags& t) { t.shorts[0].second = {33}; }), "bad bits per sample."},
      {"16-bit float", with([](Tags& t) { t.shorts[0].second = {16}; t.extraShorts.push_back({339, {3}}); }),
       "bad bits per sample."},
      {"width 0", with([](Tags& t) { t.width = 0; }), "missing image size."},
      {"no length", with([](Tags& t) { t.withHeight = false; }), "missing image size."},
      {"width 2^31", with([](Tags& t) { t.width = 0x80000000u; }), "too large image size."},
      {"compression 7", with([](Tags& t) { t.shorts[1].second = {7}; }), "unknown image compression method."},
      {"no photometric", with(drop(262)), "bad photometric interpretation."},
      {"RGB", with([](Tags& t) { t.shorts[2].second = {2}; }), "bad photometric interpretation."},
      {"fill order 3", with(shortSet(266, 3)), "unknown fill order."},
      {"three samples", with(shortSet(277, 3)), "bad samples per pixel."},
      {"rows per strip 0", with(shortSet(278, 0)), "bad rows per strip."},
      {"planar 2", with(shortSet(284, 2)), "bad planar configuration."},
      {"predictor 3", with(shortSet(317, 3)), "unknown differencing predictor."},
      {"float predictor", with([](Tags& t) {
         t.shorts[0].second = {32};
         t.strip = {0, 0, 0, 0};
         t.stripCount = 4;
         t.extraShorts = {{317, {2}}, {339, {3}}};
       }),
       "unapplicable differencing predictor."},
      {"tiled", with([](Tags& t) { t.withOffsets = false; }), "missing strip offset."},
      {"no byte counts", with([](Tags& t) { t.withCounts = false; }), "missing strip bytes count."},
      {"strip one byte short", with([](Tags& t) { t.stripCount = 0; }), "too few codes."},
      {"strip beyond the end", with([](Tags& t) { t.strip = {}; t.stripOffset = 100000; }),
       "unexpected end of file."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadBytes(dir, c.bytes).error, c.message) << c.name;
  }
  EXPECT_EQ(ReadBytes(dir, good).error, "");
  std::string missing = dir / "none.tif";
  try {
    ReadImageFile_Float(missing.c_str(), nullptr, nullptr, nullptr, nullptr);
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.line, missing + " : file not found.");
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// Peak resident memory of this process in KiB (VmHWM), -1 when unknown.
long PeakKiB() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  std::fclose(f);
  return kib;
}

// A header announcing a 12000 x 12000 image over a one-byte strip fails on the strip data
// without first touching memory for the whole strip (the sanitizer runtime touches shadow
// memory for every allocation, so the measure holds only without it).
TEST(TiffReader, ShortStripOfAHugeImageTouchesLittleMemory) {
  TempDir dir;
  Tags t;
  t.width = t.height = 12000;
  const Bytes bytes = t.Build();
  std::FILE* reset = std::fopen("/proc/self/clear_refs", "w");  // "5" resets the peak
  if (!reset) GTEST_SKIP() << "no clear_refs";
  const bool wasReset = std::fputs("5", reset) >= 0;
  if (std::fclose(reset) != 0 || !wasReset) GTEST_SKIP() << "peak not reset";
  const long before = PeakKiB();
  if (before < 0) GTEST_SKIP() << "no VmHWM";
  EXPECT_EQ(ReadBytes(dir, bytes).error, "too few codes.");
  EXPECT_LT(PeakKiB() - before, 48 * 1024);  // the strip alone would be 140 MiB
}

// Headers that claim far more than their few bytes hold: each ends with the message its data
// leads to, with memory for what the data delivered only (the rows, strip arrays and texts
// that the header announces would take gigabytes). Read from memory: no file involved.
TEST(TiffReader, HugeClaimsOfATinyFileCostLittleMemory) {
  auto file = [](std::uint32_t w, std::uint32_t h, int bits, int compression, std::uint32_t rps,
                 std::uint32_t stripCount, std::uint32_t descriptionCount) {
    TiffBuilder t;
    const std::uint32_t offset = t.AddData({0x80, 0, 0, 0});
    t.Long(256, {w});
    t.Long(257, {h});
    t.Short(258, {static_cast<std::uint32_t>(bits)});
    if (bits == 64) t.Short(339, {3});
    t.Short(259, {static_cast<std::uint32_t>(compression)});
    t.Short(262, {1});
    if (descriptionCount) t.RawEntry(270, 2, descriptionCount, offset);
    if (rps) t.Long(278, {rps});
    if (stripCount == 1) {
      t.Long(273, {offset});
      t.Long(279, {4});
    } else {
      t.RawEntry(273, 4, stripCount, offset);
      t.RawEntry(279, 4, stripCount, offset);
    }
    return t.Build();
  };
  const struct {
    const char* name;
    Bytes bytes;
    const char* error;
  } cases[] = {
      {"2^27 rows of one byte", file(1, 1u << 27, 8, 1, 0, 1, 0), "too few codes."},
      {"2^27 LZW rows", file(1, 1u << 27, 8, 5, 0, 1, 0), "LZW too few codes."},
      {"2^27 PackBits rows", file(1, 1u << 27, 8, 32773, 0, 1, 0), "MPB too few codes."},
      {"largest float image", file(0x7FFFFFFF, 0x7FFFFFFF, 64, 1, 0, 1, 0), "too few codes."},
      {"2^30 strips", file(1, 1u << 30, 8, 1, 1, 1u << 30, 0), "unexpected end of file."},
      {"description of 4 GiB", file(1, 1, 8, 1, 0, 1, 0xFFFFFFF0u), "missing image description."},
  };
  for (const auto& c : cases) {
    std::FILE* reset = std::fopen("/proc/self/clear_refs", "w");  // "5" resets the peak
    if (!reset) GTEST_SKIP() << "no clear_refs";
    const bool wasReset = std::fputs("5", reset) >= 0;
    if (std::fclose(reset) != 0 || !wasReset) GTEST_SKIP() << "peak not reset";
    const long before = PeakKiB();
    if (before < 0) GTEST_SKIP() << "no VmHWM";
    KeepFuzzInput("tiff_reader", std::string(c.bytes.begin(), c.bytes.end()));
    ByteSource source = ByteSource::Memory(c.bytes.data(), c.bytes.size());
    std::string error;
    int w = 0, h = 0;
    double** rows = nullptr;
    try {
      ReadImageFile_Raw(source, "x", &w, &h, &rows);
    } catch (const Failure& f) {
      error = f.line;
    }
    EXPECT_EQ(error, std::string("x : ") + c.error) << c.name;
    EXPECT_LT(PeakKiB() - before, 16 * 1024) << c.name;
  }
}
#endif

// A null rows pointer selects the header-only form. The missing strip offsets and the RGB
// photometric value would both fail a full read, yet size and depth come back.
TEST(TiffReader, HeaderOnlyFormReadsNoStrips) {
  TempDir dir;
  Tags t;
  t.withOffsets = false;
  t.shorts[2].second = {2};  // a fault the header-only form never looks at
  dir.Write("a.tif", t.Build());
  int w = 0, h = 0;
  EXPECT_EQ(ReadImageFile_Float((dir / "a.tif").c_str(), &w, &h, nullptr, nullptr), 8);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
}

TEST(TiffReader, BitsPerSampleOfAnotherShapeCountsAsAbsent) {
  TempDir dir;
  TiffBuilder t;
  // 0xA0 is 1010 0000 in binary, so three one-bit samples, taken from the most significant bit,
  // are 1, 0 and 1.
  const std::uint32_t off = t.AddData({0xA0});
  t.Long(256, {3});
  t.Long(257, {1});
  t.Short(258, {8, 8, 8});  // count 3: absent, so 1 bit per sample
  t.Short(262, {1});
  t.Long(273, {off});
  t.Long(279, {1});
  Result r = ReadBytes(dir, t.Build(), false);
  EXPECT_EQ(r.bits, 1);
  EXPECT_EQ(r.values, (std::vector<double>{1, 0, 1}));
}

// The same image in every depth, byte order, fill order, predictor and strip layout.
TEST(TiffReader, SamplesOfEveryLayoutReadBackExactly) {
  TempDir dir;
  for (int bits : {1, 2, 4, 7, 8, 12, 16, 17, 24, 31, 32}) {
    for (bool big : {false, true}) {
      for (int rps : {0, 1, 2}) {
        for (int fill : {1, 2}) {
          for (int predictor : {1, 2}) {
            TiffImage image;
            // Five samples per row make a row end inside a byte at every depth that is not a
            // multiple of 8: 5 x 12 = 60 bits, for example, need 8 bytes with 4 bits of padding.
            // Three rows make the two-row layout end in a shorter strip.
            image.width = 5;
            image.height = 3;
            image.bits = bits;
            image.bigEndian = big;
            image.rowsPerStrip = rps;
            image.fillOrder = fill;
            image.predictor = predictor;
            const double top = bits == 32 ? 4294967295.0 : std::ldexp(1.0, bits) - 1;
            // Spreads the values over 0 to top. With 8 bits, top is 255 and i = 1 gives 977 + 255
            // = 1232, which is 208 modulo 256. All terms are whole numbers far below 2^53, so the
            // doubles are exact and can be compared for equality.
            for (int i = 0; i < 15; ++i) image.values.push_back(std::fmod(i * 977.0 + (i % 3) * top, top + 1));
            // The last sample of the first row gets the largest code, so every depth is tested at
            // its upper limit.
            image.values[4] = top;
            Result r = ReadBytes(dir, MakeTiff(image), false);
            ASSERT_EQ(r.error, "") << bits;
            EXPECT_EQ(r.warnings, "");
            EXPECT_EQ(r.bits, bits);
            EXPECT_EQ(r.values, image.values) << "bits " << bits << " big " << big << " rps " << rps
                                              << " fill " << fill << " predictor " << predictor;
          }
        }
      }
    }
  }
  for (int bits : {32, 64}) {
    for (bool big : {false, true}) {
      TiffImage image;
      image.width = 3;
      image.height = 2;
      image.bits = bits;
      image.floating = true;
      image.bigEndian = big;
      image.description = "0 1";  // a float image keeps its values whatever the description says
      image.values = {-1.5, 0.0, 3.25, 1e30, -2e-3, 7};
      // Values such as 1e30 and -2e-3 have no exact 32-bit form. Rounding the expected values to
      // float first lets the comparison stay exact.
      if (bits == 32)
        for (double& v : image.values) v = static_cast<float>(v);
      Result r = ReadBytes(dir, MakeTiff(image));
      EXPECT_EQ(r.error, "");
      EXPECT_EQ(r.values, image.values) << bits;
    }
  }
}

TEST(TiffReader, OddDepthRowsStartAtAByteBoundary) {
  TempDir dir;
  // Two rows of three 12-bit samples: 0x123 0x456 0x789 in 5 bytes (4 bits dropped), then 1 2 3.
  TiffBuilder t;
  // Each row fills 36 of its 40 bits, and the spare four are set to F. A decoder that ran on
  // without realigning would read the second row's first sample as 0xF00 instead of 0x001.
  const std::uint32_t off = t.AddData({0x12, 0x34, 0x56, 0x78, 0x9F, 0x00, 0x10, 0x02, 0x00, 0x3F});
  t.Long(256, {3});
  t.Long(257, {2});
  t.Short(258, {12});
  t.Short(262, {1});
  t.Long(273, {off});
  t.Long(279, {10});
  EXPECT_EQ(ReadBytes(dir, t.Build(), false).values,
            (std::vector<double>{0x123, 0x456, 0x789, 1, 2, 3}));
}

TEST(TiffReader, HorizontalDifferencingWrapsAtTheSampleDepth) {
  TempDir dir;
  Tags t;
  t.width = 3;
  t.strip = {10, 250, 10};
  t.stripCount = 3;
  t.extraShorts = {{317, {2}}};
  // Each stored value is added to the sample on its left, modulo 256: 10, then 10 + 250 = 260,
  // which becomes 4, then 4 + 10 = 14.
  EXPECT_EQ(ReadBytes(dir, t.Build(), false).values, (std::vector<double>{10, 4, 14}));
}

TEST(TiffReader, StripArraysAsShortOrLong) {
  TempDir dir;
  // Height 25, 10 rows per strip: three strips of 10, 10 and 5 one-byte rows.
  for (bool asShort : {false, true}) {
    for (bool big : {false, true}) {
      TiffBuilder t(big);
      std::vector<std::uint32_t> offsets, counts;
      for (int s = 0; s < 3; ++s) {
        Bytes strip;
        // Every row holds its own number, so a strip that is misplaced or read twice shows in the
        // values. The minimum cuts the last strip to rows 20 to 24.
        for (int y = s * 10; y < std::min(25, s * 10 + 10); ++y) strip.push_back(static_cast<std::uint8_t>(y));
        offsets.push_back(t.AddData(strip));
        counts.push_back(static_cast<std::uint32_t>(strip.size()));
      }
      t.Short(256, {1});
      t.Short(257, {25});
      t.Short(258, {8});
      t.Short(262, {1});
      t.Short(278, {10});
      if (asShort) {
        t.Short(273, offsets);
        t.Short(279, counts);
      } else {
        t.Long(273, offsets);
        t.Long(279, counts);
      }
      Result r = ReadBytes(dir, t.Build());
      ASSERT_EQ(r.error, "");
      ASSERT_EQ(r.values.size(), 25u);
      for (int y = 0; y < 25; ++y) EXPECT_EQ(r.values[y], y);
    }
  }
  // Two strips of SHORT values lie in the entry itself; a wrong count is refused.
  TiffBuilder t;
  const std::uint32_t a = t.AddData({1}), b = t.AddData({2});
  t.Short(256, {1});
  t.Short(257, {2});
  t.Short(258, {8});
  t.Short(262, {1});
  t.Short(278, {1});
  // Two 16-bit values take exactly the four bytes of the entry's value field, so no separate array
  // is stored for them.
  t.Short(273, {a, b});
  t.Short(279, {1, 1});
  EXPECT_EQ(ReadBytes(dir, t.Build()).values, (std::vector<double>{1, 2}));
  TiffBuilder u;
  const std::uint32_t c = u.AddData({1, 2});
  u.Short(256, {1});
  u.Short(257, {2});
  u.Short(258, {8});
  u.Short(262, {1});
  u.Short(278, {1});
  // Two rows at one row per strip need two offsets, but only one is given. The byte counts below
  // do have two, which leaves the offsets as the mismatch.
  u.Long(273, {c});
  u.Long(279, {1, 1});
  EXPECT_EQ(ReadBytes(dir, u.Build()).error, "bad number of strip offset.");
}

TEST(TiffReader, RowsPerStripBeyondTheHeightMeansOneStrip) {
  TempDir dir;
  // The first value is just above the height of 2, the second the largest that 32 bits hold. With
  // the latter, a strip count rounded up as (2 + rps - 1) / rps in 32-bit arithmetic would wrap to
  // 0.
  for (std::uint32_t rps : {3u, 0xFFFFFFFFu}) {
    TiffBuilder t;
    const std::uint32_t off = t.AddData({4, 5});
    t.Long(256, {1});
    t.Long(257, {2});
    t.Short(258, {8});
    t.Short(262, {0});  // white is zero: values are taken as stored
    t.Long(278, {rps});
    t.Long(273, {off});
    t.Long(279, {2});
    EXPECT_EQ(ReadBytes(dir, t.Build()).values, (std::vector<double>{4, 5}));
  }
}

TEST(TiffReader, UncompressedStripWithAByteTooManyWarns) {
  TempDir dir;
  Tags t;
  // The one-pixel image needs a single byte. The surplus one is reported on standard error, while
  // the read succeeds and keeps the first.
  t.strip = {9, 9};
  t.stripCount = 2;
  Result r = ReadBytes(dir, t.Build());
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.values, (std::vector<double>{9}));
  EXPECT_EQ(r.warnings, dir / "a.tif" + " : too many codes (warning).\n");
}

// A read on another thread under a capture keeps its warning for the caller to write later.
TEST(TiffReader, WarningsOfAThreadGoToItsCapture) {
  TempDir dir;
  Tags t;
  t.strip = {9, 9};
  t.stripCount = 2;
  std::vector<std::string> captured;
  Result r;
  std::thread worker([&] {
    WarningCapture capture;
    r = ReadBytes(dir, t.Build());
    captured = capture.Take();
  });
  worker.join();
  EXPECT_EQ(r.values, (std::vector<double>{9}));
  EXPECT_EQ(r.warnings, "");
  EXPECT_EQ(captured, (std::vector<std::string>{dir / "a.tif" + " : too many codes (warning)."}));
}

TEST(TiffReader, DescriptionMapsIntegerSamples) {
  TempDir dir;
  // Writes the codes as an image of the given depth and returns the mapped values. A null
  // description leaves the field unset, which differs from the empty string that is also tried
  // below.
  auto read = [&](int bits, std::vector<double> codes, const char* description) {
    TiffImage image;
    image.width = static_cast<int>(codes.size());
    image.bits = bits;
    image.values = codes;
    if (description) image.description = description;
    return ReadBytes(dir, MakeTiff(image)).values;
  };
  // Two numbers are the values of code 0 and of the highest code, with the codes between them
  // spaced evenly: at one bit, code 1 is already the upper value.
  EXPECT_EQ(read(1, {0, 1}, "0.000000\t2.000000"), (std::vector<double>{0, 2}));
  EXPECT_EQ(read(16, {0, 65535}, "0\t2"), (std::vector<double>{0, 2}));
  EXPECT_EQ(read(32, {0, 4294967295.0}, "-1 1"), (std::vector<double>{-1, 1}));
  EXPECT_EQ(read(8, {0, 255}, "a b c d 10 20"), (std::vector<double>{10, 20}));  // six words: last two
  // Offset and scale work without the depth: 1 x 0.5 + 5 = 5.5 and 3 x 0.5 + 5 = 6.5. In the
  // nine-word text below, the seventh and eighth words play these parts, giving 7 + 0.5 and 7 +
  // 1.5.
  EXPECT_EQ(read(8, {1, 3}, "x 5 0.5"), (std::vector<double>{5.5, 6.5}));        // three: offset, scale
  EXPECT_EQ(read(8, {1, 3}, "1 2 3 4 5 6 7 0.5 9"), (std::vector<double>{7.5, 8.5}));  // more than eight
  EXPECT_EQ(read(8, {2}, "3 4x"), (std::vector<double>{2 * (1.0 / 255) + 3}));  // text after a number
  EXPECT_EQ(read(8, {0}, "0x10 20"), (std::vector<double>{0}));  // decimal only: "0x10" reads as 0
  const std::vector<double> kept = {1, 3};
  // None of these gives a usable mapping, so the codes come back unchanged: equal or descending
  // limits, word counts with no meaning, a negative scale, words that are no number, an infinite
  // limit, or no text.
  for (const char* d : std::vector<const char*>{"2 2", "3 1", "1", "1 2 3 4 5", "1 2 3 4 5 6 7", "x 1 -1",
                                                "a 0", "", "inf 5", nullptr})
    EXPECT_EQ(read(8, kept, d), kept) << (d ? d : "none");
}

TEST(TiffReader, DescriptionInTheValueFieldAndTruncated) {
  TempDir dir;
  TiffBuilder t;
  const std::uint32_t off = t.AddData({0, 255});
  t.Long(256, {2});
  t.Long(257, {1});
  t.Short(258, {8});
  t.Short(262, {1});
  t.Ascii(270, "0 2");  // four bytes with its NUL: in the entry itself
  t.Long(273, {off});
  t.Long(279, {2});
  EXPECT_EQ(ReadBytes(dir, t.Build()).values, (std::vector<double>{0, 2}));

  TiffBuilder u;
  u.Long(256, {1});
  u.Long(257, {1});
  u.Short(258, {8});
  u.RawEntry(270, 2, 100, 8);  // 100 bytes announced at offset 8, the file is shorter
  Bytes bytes = u.Build();
  dir.Write("d.tif", bytes);
  char* description = nullptr;
  try {
    // Only the description is asked for. Rows are null, so the missing strip tags do not matter
    // and the truncated text is the fault that gets reported.
    ReadImageFile_Float((dir / "d.tif").c_str(), nullptr, nullptr, nullptr, &description);
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.line, dir / "d.tif" + " : missing image description.");
  }
}

// ---- strip decoders ----

// Packs LZW codes most significant bit first at the widths a decoder reads them.
Bytes LzwCodes(const std::vector<std::uint32_t>& codes, std::vector<int> widths = {}) {
  Bytes out;
  // Pending bits sit in the low n bits and older ones are simply shifted out of the way. At most 7
  // are left over before a code of up to 12 bits is added, so 64 bits are ample.
  std::uint64_t acc = 0;
  // Codes 256 (Clear) and 257 (end) are reserved, so the first free table entry is 258 and codes
  // start at 9 bits.
  int n = 0, width = 9;
  std::uint32_t next = 258;
  bool first = true;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // Explicit widths replace the computed ones and need one element for each code.
    const int w = widths.empty() ? width : widths[i];
    acc = (acc << w) | codes[i];
    n += w;
    while (n >= 8) {
      n -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> n));
    }
    // A Clear is itself written at the width in force before it; the reset applies from the
    // following code. That code adds no entry, as it has no predecessor to extend, which is what
    // first records.
    if (codes[i] == 256) {
      width = 9, next = 258, first = true;
    } else if (first) {
      first = false;
    } else {
      ++next;
      // The width grows one entry early, when next reaches 511, 1023 or 2047. From 258 that takes
      // 253 entries, so 254 data codes after a Clear are written at 9 bits. At 12 bits it stays.
      if (next == (1u << width) - 1 && width <= 11) ++width;
    }
  }
  // Pads the last byte with zero bits on the right, and adds no byte when the codes end on a
  // boundary.
  if (n) out.push_back(static_cast<std::uint8_t>(acc << (8 - n)));
  return out;
}

// Wraps encoded bytes as an 8-bit image of one strip, so that a decoder can be tested through the
// whole reader. compression is the TIFF tag value: 32773 for PackBits, 5 for LZW.
Bytes StripImage(const Bytes& strip, int width, int height, int compression, int fill = 1,
                 std::uint32_t count = 0xFFFFFFFF) {
  TiffBuilder t;
  const std::uint32_t off = t.AddData(strip);
  t.Long(256, {static_cast<std::uint32_t>(width)});
  t.Long(257, {static_cast<std::uint32_t>(height)});
  t.Short(258, {8});
  t.Short(259, {static_cast<std::uint32_t>(compression)});
  t.Short(262, {1});
  if (fill != 1) t.Short(266, {static_cast<std::uint32_t>(fill)});
  t.Long(273, {off});
  t.Long(279, {count == 0xFFFFFFFF ? static_cast<std::uint32_t>(strip.size()) : count});
  return t.Build();
}

std::vector<double> Bytes2(std::initializer_list<int> v) { return std::vector<double>(v.begin(), v.end()); }

TEST(PackBits, RunsLiteralsAndNoOps) {
  TempDir dir;
  Bytes literal = {127};
  for (int i = 0; i < 128; ++i) literal.push_back(static_cast<std::uint8_t>(i));
  std::vector<double> literalValues;
  for (int i = 0; i < 128; ++i) literalValues.push_back(i);
  // A header up to 127 copies the next header + 1 bytes, and one from 129 repeats the next byte
  // 257 - header times: 255 gives 2 copies, 129 gives 128, and 254 gives 3, one too many for a row
  // of 2. The header 128 is skipped.
  const struct {
    Bytes strip;
    int width;
    std::vector<double> values;
    const char* warning;
    const char* error;
  } cases[] = {
      {{255, 7}, 2, Bytes2({7, 7}), "", ""},
      {{129, 7}, 128, std::vector<double>(128, 7), "", ""},
      {literal, 128, literalValues, "", ""},
      {{128, 1, 3, 4}, 2, Bytes2({3, 4}), "", ""},
      {{254, 7}, 2, {}, "MPB too many data", ""},
      {{0, 5, 0}, 1, {}, "MPB too many code", ""},
      {{1, 5}, 2, {}, "", "MPB too few codes."},
  };
  for (const auto& c : cases) {
    Result r = ReadBytes(dir, StripImage(c.strip, c.width, 1, 32773));
    EXPECT_EQ(r.error, c.error);
    // Cases with no values listed check only the error and the warning.
    if (!c.values.empty()) {
      EXPECT_EQ(r.values, c.values);
    }
    const std::string warning = *c.warning ? dir / "a.tif" + " : " + c.warning + " (warning).\n" : "";
    EXPECT_EQ(r.warnings, warning);
  }
  // Fill order 2 reverses run headers too: a stored 0x01 reads as 128 and is skipped.
  Result r = ReadBytes(dir, StripImage({0x01, 0xFF, 0xE0}, 2, 1, 32773, 2));
  // With its bits reversed, 0xFF stays 255 and 0xE0 becomes 7, so after the skipped header the run
  // yields two sevens.
  EXPECT_EQ(r.values, Bytes2({7, 7}));
}

TEST(Lzw, CodeSequences) {
  TempDir dir;
  // After 65 and 66 the table's first entry, 258, stands for the pair 65 66. When 258 comes
  // directly after 65 it is not yet in the table, and means the previous string plus its own first
  // byte, 65 65. A 300 at that point is beyond the next free entry and is refused.
  const struct {
    const char* name;
    Bytes strip;
    int width;
    std::vector<double> values;
    const char* error;
    const char* warning;
  } cases[] = {
      {"table entry", LzwCodes({256, 65, 66, 258, 257}), 4, Bytes2({65, 66, 65, 66}), "", ""},
      {"code equal to next", LzwCodes({256, 65, 258, 257}), 3, Bytes2({65, 65, 65}), "", ""},
      {"no leading clear", LzwCodes({65, 66, 258, 257}), 4, Bytes2({65, 66, 65, 66}), "", ""},
      {"clear in the middle", LzwCodes({256, 65, 66, 256, 67, 257}), 3, Bytes2({65, 66, 67}), "", ""},
      {"no end code", LzwCodes({256, 65, 66}), 2, Bytes2({65, 66}), "", "LZW missing end of code"},
      {"rows need fewer bytes", LzwCodes({256, 65, 66, 258, 257}), 3, Bytes2({65, 66, 65}), "", "LZW too many data"},
      {"code bytes left", LzwCodes({256, 65, 257, 0, 0, 0}), 1, Bytes2({65}), "", "LZW too many code"},
      {"end code too early", LzwCodes({256, 65, 257}), 2, {}, "LZW unexpected end of code.", ""},
      {"table code after clear", LzwCodes({256, 258, 257}), 1, {}, "LZW bad code after clear code.", ""},
      {"code beyond next", LzwCodes({256, 65, 300, 257}), 3, {}, "LZW bad code.", ""},
      {"too few code bytes", LzwCodes({256, 65}), 2, {}, "LZW too few codes.", ""},
  };
  for (const auto& c : cases) {
    Result r = ReadBytes(dir, StripImage(c.strip, c.width, 1, 5));
    EXPECT_EQ(r.error, c.error) << c.name;
    if (!c.values.empty()) {
      EXPECT_EQ(r.values, c.values) << c.name;
    }
    const std::string warning = *c.warning ? dir / "a.tif" + " : " + c.warning + " (warning).\n" : "";
    EXPECT_EQ(r.warnings, warning) << c.name;
  }
}

// Strips that decode to megabytes from a few kilobytes of codes: strings are cut where the
// decoder's buffer grows, short strings are moved close behind their own copies, and every
// byte must still come out as a plain table decoder makes it.
TEST(Lzw, LongStripsFromFewCodesDecodeExactly) {
  TempDir dir;
  const int width = 4096, strips = 3;
  Bytes data;
  std::vector<std::uint32_t> offsets, counts;
  std::vector<double> expected;
  std::uint32_t seed = 12345;
  auto random = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  std::size_t rowsPerStrip = 0;
  for (int s = 0; s < strips; ++s) {
    // A valid code sequence: mostly the newest codes (long strings), now and then an old
    // one or a single byte; a Clear before the table is full.
    std::vector<std::uint32_t> codes;
    std::string out;
    std::vector<std::string> table;
    std::string prev;
    const std::size_t target = 5u << 19;
    while (out.size() < target || out.size() % width != 0) {
      if (table.empty() || table.size() == 4094 - 258 + 256) {
        codes.push_back(256);
        table.clear();
        for (int b = 0; b < 256; ++b) table.push_back(std::string(1, static_cast<char>(b)));
        table.push_back("");
        table.push_back("");
        const std::uint32_t c = random(256);
        codes.push_back(c);
        prev = table[c];
        out += prev;
        continue;
      }
      const std::uint32_t next = static_cast<std::uint32_t>(table.size());
      std::uint32_t c;
      const std::uint32_t pick = random(128);
      if (out.size() >= target) c = random(256);  // single bytes to reach a row's end
      else if (pick == 0) c = random(256);
      else if (pick < 4) c = 258 + random(next - 258 + 1);
      else c = next - random(2);
      if (c == 256 || c == 257) c = 65;
      const std::string cur = c < next ? table[c] : prev + prev[0];
      table.push_back(prev + cur[0]);
      codes.push_back(c);
      out += cur;
      prev = cur;
    }
    codes.push_back(257);
    const Bytes stored = LzwCodes(codes);
    offsets.push_back(8 + static_cast<std::uint32_t>(data.size()));
    counts.push_back(static_cast<std::uint32_t>(stored.size()));
    data.insert(data.end(), stored.begin(), stored.end());
    // Every strip the same number of rows: the strip is cut to that many rows' bytes.
    if (s == 0) rowsPerStrip = out.size() / width;
    ASSERT_GE(out.size(), rowsPerStrip * width);
    for (std::size_t i = 0; i < rowsPerStrip * width; ++i) expected.push_back(static_cast<std::uint8_t>(out[i]));
  }
  // The file as it is, then with a fourth strip of one code byte: that file cannot fill its
  // image, so its strips decode into a buffer that grows piece by piece, cutting strings
  // where it grows. The strips before the short one must end exactly as in the whole read.
  auto build = [&](bool withShortStrip) {
    TiffBuilder t;
    t.AddData(data);
    std::vector<std::uint32_t> o = offsets, c = counts;
    if (withShortStrip) o.push_back(8), c.push_back(1);
    t.Long(256, {static_cast<std::uint32_t>(width)});
    t.Long(257, {static_cast<std::uint32_t>(rowsPerStrip * o.size())});
    t.Short(258, {8});
    t.Short(259, {5});
    t.Short(262, {1});
    t.Long(273, o);
    t.Long(278, {static_cast<std::uint32_t>(rowsPerStrip)});
    t.Long(279, c);
    return t.Build();
  };
  const Bytes file = build(false);
  ASSERT_LT(file.size(), expected.size() / 16);  // far beyond a usual ratio
  Result r = ReadBytes(dir, file, false);
  EXPECT_EQ(r.error, "");
  ASSERT_EQ(r.values.size(), expected.size());
  EXPECT_TRUE(r.values == expected);
  // Strips 2 and 3 may end inside a string or before codes: their surplus is a warning.
  const std::string prefix = dir / "a.tif" + " : LZW too many ";
  EXPECT_TRUE(r.warnings == "" || r.warnings.find(prefix) != std::string::npos) << r.warnings;
  Result cut = ReadBytes(dir, build(true), false);
  EXPECT_EQ(cut.error, "LZW too few codes.");
  EXPECT_EQ(cut.warnings, r.warnings);
}

TEST(Lzw, WidthGrowsAtCode510AndTheFullTableNeedsAClear) {
  TempDir dir;
  // Single-byte codes each add one table entry; the widths follow the table's growth.
  auto stream = [](int n, std::vector<std::uint32_t> tail) {
    std::vector<std::uint32_t> codes = {256};
    // The remainder keeps each code below 256, so it stands for one byte and can't be taken for
    // Clear, end or a table entry.
    for (int i = 0; i < n; ++i) codes.push_back(static_cast<std::uint32_t>(i % 200));
    codes.insert(codes.end(), tail.begin(), tail.end());
    return LzwCodes(codes);
  };
  auto values = [](int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(i % 200);
    return v;
  };
  // 254 codes bring the table to the change to 10 bits just before the end code, and 255 and 256
  // pass it. 1000 codes reach 11 bits, and 3839 reach 12 bits with a full table.
  for (int n : {254, 255, 256, 1000, 3839}) {
    Result r = ReadBytes(dir, StripImage(stream(n, {257}), n, 1, 5));
    EXPECT_EQ(r.error, "") << n;
    EXPECT_EQ(r.warnings, "") << n;
    EXPECT_EQ(r.values, values(n)) << n;
  }
  // After code 510 the decoder reads 10 bits; an end code written at 9 bits still ends the
  // strip cleanly, whichever way the bits fall on the byte boundary.
  for (int n = 254; n < 262; ++n) {
    std::vector<std::uint32_t> codes = {256};
    std::vector<int> widths = {9};
    for (int i = 0; i < n; ++i) {
      codes.push_back(static_cast<std::uint32_t>(i % 200));
      // The 254 codes after the Clear are the ones read at 9 bits. With the 9-bit Clear and end
      // code the stream is 2304 + 10 x (n - 254) bits long, so over the eight lengths it ends 0,
      // 2, 4 or 6 bits past a byte boundary.
      widths.push_back(i < 254 ? 9 : 10);
    }
    codes.push_back(257);
    widths.push_back(9);
    Result r = ReadBytes(dir, StripImage(LzwCodes(codes, widths), n, 1, 5));
    EXPECT_EQ(r.error, "") << n;
    EXPECT_EQ(r.warnings, "") << n;
    EXPECT_EQ(r.values, values(n)) << n;
  }
  // 3839 codes fill the table (entries 258..4095); one more code needs a Clear first.
  EXPECT_EQ(ReadBytes(dir, StripImage(stream(3840, {257}), 3840, 1, 5)).error, "LZW missing clear code.");
  // The Clear goes out at 12 bits and empties the full table, after which the 5 is written at 9
  // bits again and supplies the last pixel.
  Result r = ReadBytes(dir, StripImage(stream(3839, {256, 5, 257}), 3840, 1, 5));
  EXPECT_EQ(r.error, "");
  std::vector<double> expect = values(3839);
  expect.push_back(5);
  EXPECT_EQ(r.values, expect);
}

TEST(Lzw, StripsDecodeIndependently) {
  TempDir dir;
  TiffBuilder t;
  // The second strip has no leading Clear and uses 258 for its own pair 3 4. If the table of the
  // first strip were kept, that code would yield 1 2.
  const Bytes a = LzwCodes({256, 1, 2, 258, 257}), b = LzwCodes({3, 4, 258, 257});
  const std::uint32_t oa = t.AddData(a), ob = t.AddData(b);
  t.Long(256, {2});
  t.Long(257, {4});
  t.Short(258, {8});
  t.Short(259, {5});
  t.Short(262, {1});
  t.Long(278, {2});
  t.Long(273, {oa, ob});
  t.Long(279, {static_cast<std::uint32_t>(a.size()), static_cast<std::uint32_t>(b.size())});
  Result r = ReadBytes(dir, t.Build());
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.warnings, "");
  EXPECT_EQ(r.values, Bytes2({1, 2, 1, 2, 3, 4, 3, 4}));
}

}  // namespace

namespace {

// Offsets are unsigned 32-bit: a strip and a description beyond 2 GiB are read (sparse file).
TEST(TiffReader, OffsetsBeyondTwoGigabytes) {
  TempDir dir;
  // Too large for a signed 32-bit integer, so an offset held in one would turn negative.
  const std::uint32_t far = 0xC0000000u;  // 3 GiB
  TiffBuilder t;
  t.Long(256, {2});
  t.Long(257, {1});
  t.Short(258, {8});
  t.Short(262, {1});
  // Type 2 is ASCII. The six bytes start right behind the two bytes of the strip.
  t.RawEntry(270, 2, 6, far + 2);
  t.Long(273, {far});
  t.Long(279, {2});
  Bytes head = t.Build();
  const std::string path = dir / "far.tif";
  dir.Write("far.tif", head);
  {
    // Opened for update so that the header written above is kept. Seeking past the end and writing
    // there leaves a gap that file systems with sparse files store without using 3 GiB.
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_TRUE(f);
    ASSERT_EQ(fseeko(f, static_cast<off_t>(far), SEEK_SET), 0);
    const char tail[] = {0, 1, '0', ' ', '1', '0', '\0', '\0'};  // strip, then the description
    std::fwrite(tail, 1, sizeof tail, f);
    std::fclose(f);
  }
  int w = 0, h = 0;
  double** rows = nullptr;
  ReadImageFile_Raw(path.c_str(), &w, &h, &rows);
  // Stops the test on a wrong width, before the row is indexed.
  ASSERT_EQ(w, 2);
  EXPECT_EQ(rows[0][0], 0.0);
  EXPECT_EQ(rows[0][1], 10.0 / 255);  // the description "0 10" maps code 1
  std::free(rows[0]);
  std::free(rows);
}

}  // namespace
