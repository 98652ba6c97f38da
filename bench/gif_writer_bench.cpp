// Benchmarks of the GIF writer: LZW coding of grey images and RGB images with colour reduction.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "imageio/sgif.h"

namespace {

// A grey image: smooth gradients with some noise, like a quantised projection; or pure noise.
std::vector<unsigned char> Grey(int w, int h, bool noise) {
  // The fixed seed gives the same pixels on every run, so timings stay comparable.
  std::mt19937 random(1);
  std::vector<unsigned char> p(static_cast<std::size_t>(w) * h);
  // The gradient sum can pass 255 and wraps: at x = y = 2047 it is 255 + 127 plus noise of 0 to 2,
  // so 382 becomes 126.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[static_cast<std::size_t>(y) * w + x] =
          static_cast<unsigned char>(noise ? random() : (x / 8 + y / 16 + random() % 3));
  return p;
}

void BM_StoreGIF(benchmark::State& state) {
  const int w = 2048, h = 2048;
  std::vector<unsigned char> pixels = Grey(w, h, state.range(0) != 0);
  std::vector<unsigned char*> rows;
  // These pointers lead into pixels, which must not be resized while they are in use.
  for (int y = 0; y < h; ++y) rows.push_back(pixels.data() + static_cast<std::size_t>(y) * w);
  std::FILE* out = std::fopen("/dev/null", "wb");
  for (auto _ : state) StoreGIF(out, 0, 0, w, h, nullptr, nullptr, nullptr, rows.data());
  std::fclose(out);
  state.SetBytesProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_StoreGIF)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_StoreGIF_RGB(benchmark::State& state) {
  const int w = 1024, h = 1024;
  std::mt19937 random(2);
  std::vector<unsigned char> plane[3];
  std::vector<unsigned char*> rows[3];
  for (int p = 0; p < 3; ++p) {
    plane[p] = Grey(w, h, false);
    // The planes are offset by 0, 40 and 80 and each pixel gets its own noise of 0 to 15, so the
    // channels differ; sums above 255 wrap.
    for (auto& v : plane[p]) v = static_cast<unsigned char>(v + p * 40 + random() % 16);
    for (int y = 0; y < h; ++y) rows[p].push_back(plane[p].data() + static_cast<std::size_t>(y) * w);
  }
  std::FILE* out = std::fopen("/dev/null", "wb");
  for (auto _ : state) StoreGIF_RGB(out, 0, 0, w, h, rows[0].data(), rows[1].data(), rows[2].data());
  // Runs once after the loop, so its time is not measured, and before fclose because it takes the
  // stream.
  TermStoreGIF(out);
  std::fclose(out);
  state.SetBytesProcessed(state.iterations() * w * h * 3);
}
BENCHMARK(BM_StoreGIF_RGB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
