// Reads a 2048 x 2048 16-bit image (uncompressed, LZW, PackBits) with our reader and with libtiff.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imageio/rif_r.h"

namespace {

constexpr int kSize = 2048;

// Writes the test image with libtiff in the given compression; rows of 16 per strip.
std::string MakeFile(int compression) {
  const std::string path = "/tmp/suite-bench-read-" + std::to_string(compression) + ".tif";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kSize);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kSize);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  // A strip is 16 rows of 4096 bytes, 65536 bytes before compression, which gives 128 strips.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
  std::vector<unsigned short> row(kSize);
  unsigned seed = 1;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Unsigned arithmetic wraps modulo 2^32, and the seed restarts at 1 for each file, so every
      // compression stores identical pixels. The largest sample is 20000 + 9990 + 63 = 30053,
      // which fits 16 bits.
      seed = seed * 1103515245u + 12345u;
      // A smooth projection-like profile with a little noise.
      row[x] = static_cast<unsigned short>(20000 + 10 * ((x + y) % 1000) + ((seed >> 16) & 63));
    }
    TIFFWriteScanline(t, row.data(), static_cast<unsigned>(y), 0);
  }
  // Closing writes out what is still buffered and the directory; only then can the path be handed
  // to a reader.
  TIFFClose(t);
  return path;
}

void Ours(benchmark::State& state, int compression) {
  const std::string path = MakeFile(compression);
  for (auto _ : state) {
    int w, h;
    double** rows;
    ReadImageFile_Raw(path.c_str(), &w, &h, &rows);
    benchmark::DoNotOptimize(rows[h - 1][w - 1]);
    // The caller owns each row and the row table. Freeing them is part of the timed work here and
    // in Libtiff, so the two stay comparable.
    for (int y = 0; y < h; ++y) std::free(rows[y]);
    std::free(rows);
  }
  // Counts decoded samples, 2048 x 2048 x 2 = 8388608 bytes per iteration, not file size, so rates
  // compare across compressions.
  state.SetBytesProcessed(state.iterations() * kSize * kSize * 2);
}

void Libtiff(benchmark::State& state, int compression) {
  const std::string path = MakeFile(compression);
  TIFFSetWarningHandler(nullptr);
  for (auto _ : state) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    const tstrip_t strips = TIFFNumberOfStrips(t);
    // TIFFStripSize is in bytes and the buffer holds 16-bit samples, hence the halving: 65536
    // bytes become 32768 elements.
    std::vector<unsigned short> strip(static_cast<std::size_t>(TIFFStripSize(t)) / 2);
    // The same result as ours: one malloc'd row of doubles per image row.
    double** rows = static_cast<double**>(std::malloc(sizeof(double*) * kSize));
    for (int y = 0; y < kSize; ++y) rows[y] = static_cast<double*>(std::malloc(sizeof(double) * kSize));
    // Declared outside the strip loop because the image row runs on across strips: strip 0 fills
    // rows 0 to 15 and strip 1 starts at row 16.
    int y = 0;
    for (tstrip_t s = 0; s < strips; ++s) {
      // A size of -1 asks for the whole strip; the result is a byte count, halved to samples.
      const tmsize_t n = TIFFReadEncodedStrip(t, s, strip.data(), -1) / 2;
      for (tmsize_t i = 0; i < n; i += kSize, ++y)
        for (int x = 0; x < kSize; ++x) rows[y][x] = strip[static_cast<std::size_t>(i + x)];
    }
    TIFFClose(t);
    benchmark::DoNotOptimize(rows[kSize - 1][kSize - 1]);
    for (int r = 0; r < kSize; ++r) std::free(rows[r]);
    std::free(rows);
  }
  state.SetBytesProcessed(state.iterations() * kSize * kSize * 2);
}

BENCHMARK_CAPTURE(Ours, none, COMPRESSION_NONE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Libtiff, none, COMPRESSION_NONE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, lzw, COMPRESSION_LZW)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Libtiff, lzw, COMPRESSION_LZW)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, packbits, COMPRESSION_PACKBITS)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Libtiff, packbits, COMPRESSION_PACKBITS)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
