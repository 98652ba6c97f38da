// Benchmark of the integer output forms (OUTPUT_BENCH_BITS 16: uncompressed, 8: LZW) against libtiff writing the same samples.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "imageio/rangescan.h"
#include "imageio/sif.h"
#include "imageio/sif_r.h"

namespace {

constexpr int kSize = 2048;
constexpr int kBits = OUTPUT_BENCH_BITS;
// The sample width alone selects the compression, so one build measures one form only.
constexpr bool kLzw = kBits == 8;
// Rows per strip of the suite's writer (8192 bytes of row data), given to libtiff as well.
constexpr int kRowsPerStrip = 8192 / (kSize * kBits / 8);

std::string OutputPath(const char* name) {
  // An unset or empty TMPDIR falls back to /tmp. The process id in the name keeps builds running
  // at the same time from writing to each other's files.
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/output_bench_" + std::to_string(getpid()) + "_" + name;
}

// A smooth image with noise, as a reconstructed slice looks: it compresses somewhat.
const std::vector<double>& Values() {
  // Built on the first call and kept, so the benchmarks share one image; they call this before
  // their loops, which keeps the cost out of the timings.
  static const std::vector<double> values = [] {
    std::vector<double> v(static_cast<std::size_t>(kSize) * kSize);
    std::uint32_t seed = 12345;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        // The top 8 bits of the seed give noise from 0 to 255 x 0.05 = 12.75, on a wave between
        // -100 and 100.
        seed = seed * 1664525u + 1013904223u;
        v[static_cast<std::size_t>(y) * kSize + x] =
            std::sin(x * 0.01) * std::cos(y * 0.013) * 100.0 + (seed >> 24) * 0.05;
      }
    return v;
  }();
  return values;
}

// The codes the form stores for Values() (computed by the form itself).
const std::vector<std::uint16_t>& Codes() {
  static const std::vector<std::uint16_t> codes = [] {
    const std::vector<double>& v = Values();
    std::vector<double*> rows(kSize);
    // StoreImageFile_Raw overwrites the rows it is given, so it works on a copy and Values() stays
    // intact.
    std::vector<double> copy = v;
    for (int y = 0; y < kSize; ++y) rows[y] = copy.data() + static_cast<std::size_t>(y) * kSize;
    const RangeScan scan = ScanRows(rows.data(), kSize, kSize);
    const std::string path = OutputPath("codes.tif");
    StoreImageFile_Raw(path.c_str(), kSize, kSize, scan.min, scan.max, rows.data());
    std::remove(path.c_str());
    std::vector<std::uint16_t> c(v.size());
    // After the call each row of doubles holds its codes packed at the front, 2 bytes each: the
    // first 4096 of its 16384 bytes. They are gathered here into one contiguous array.
    for (int y = 0; y < kSize; ++y)
      std::memcpy(c.data() + static_cast<std::size_t>(y) * kSize, rows[y], 2 * kSize);
    return c;
  }();
  return codes;
}

// The whole form: quantisation in place and the file (the image is refilled untimed).
void BM_Form(benchmark::State& state) {
  const std::vector<double>& v = Values();
  std::vector<double> image = v;
  std::vector<double*> rows(kSize);
  for (int y = 0; y < kSize; ++y) rows[y] = image.data() + static_cast<std::size_t>(y) * kSize;
  // One scan is enough, because every iteration starts from the same values.
  const RangeScan scan = ScanRows(rows.data(), kSize, kSize);
  const std::string path = OutputPath("form.tif");
  for (auto _ : state) {
    // The previous iteration left codes where the doubles were, so the image must be restored
    // before each store. The pause keeps this copy of 32 MiB out of the result.
    state.PauseTiming();
    std::memcpy(image.data(), v.data(), v.size() * sizeof(double));
    state.ResumeTiming();
    StoreImageFile_Raw(path.c_str(), kSize, kSize, scan.min, scan.max, rows.data());
  }
  std::remove(path.c_str());
}

// The writer alone, from the codes.
void BM_Writer(benchmark::State& state) {
  // A private copy, since the writer takes pointers to mutable rows and the shared codes are
  // const.
  std::vector<std::uint16_t> codes = Codes();
  std::vector<std::uint16_t*> rows(kSize);
  for (int y = 0; y < kSize; ++y) rows[y] = codes.data() + static_cast<std::size_t>(y) * kSize;
  const std::string path = OutputPath("writer.tif");
  for (auto _ : state) StoreImageFile(path.c_str(), kSize, kSize, kBits, rows.data(), "0.000000\t1.000000");
  std::remove(path.c_str());
}

// libtiff writing the same samples with the same strips and compression.
void BM_Libtiff(benchmark::State& state) {
  const std::vector<std::uint16_t>& codes = Codes();
  std::vector<std::uint8_t> bytes(codes.size());
  // Codes occupy 16 bits each even in the 8-bit build, while libtiff expects packed bytes there.
  // Narrowing before the loop keeps it untimed; the 16-bit build passes the codes directly.
  for (std::size_t k = 0; k < codes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(codes[k]);
  const std::string path = OutputPath("libtiff.tif");
  TIFFSetWarningHandler(nullptr);
  for (auto _ : state) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kSize);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kSize);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, kBits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, kLzw ? COMPRESSION_LZW : COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
    TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, "0.000000\t1.000000");
    // This is 8192 bytes in both builds: 2 rows of 4096 bytes at 16 bits, or 4 rows of 2048 bytes
    // at 8 bits.
    const std::size_t stripBytes = static_cast<std::size_t>(kRowsPerStrip) * kSize * kBits / 8;
    const unsigned char* data = kLzw ? bytes.data() : reinterpret_cast<const unsigned char*>(codes.data());
    // The rows per strip divide 2048 exactly, so there is no short last strip: 1024 strips at 16
    // bits, 512 at 8 bits.
    for (int s = 0; s < kSize / kRowsPerStrip; ++s)
      TIFFWriteEncodedStrip(t, s, const_cast<unsigned char*>(data + s * stripBytes), static_cast<tmsize_t>(stripBytes));
    // Closing stays inside the timed loop because it writes the directory, without which the file
    // is not complete.
    TIFFClose(t);
  }
  std::remove(path.c_str());
}

}  // namespace

BENCHMARK(BM_Form)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Writer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libtiff)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
