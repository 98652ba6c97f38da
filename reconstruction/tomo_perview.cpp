// Per-view back projection: the geometry of every pixel for one view, then that view added; the baseline of the blocked stage.
#include <cmath>
#include <cstddef>
#include <cstdint>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "reconstruction/tomo_fbp.h"

// The programs add blocks of views (tomo_bp); this form adds one view at a time through the
// records of S4BP. The tests take it as the oracle of the blocked stage and the benchmarks
// as its baseline.
namespace {

// One pixel vector: acc[l] += q0[l] * g + q1[l] * f, the sum formed in double and stored back
// in the accumulator type (so the float builds round each pixel's sum once per view and layer).
template <class Acc>
inline __attribute__((always_inline)) void AddLayers(Acc* __restrict acc,
                                                     const double* __restrict q0,
                                                     const double* __restrict q1, double g,
                                                     double f, int nl) {
  for (int l = 0; l < nl; ++l)
    acc[l] = static_cast<Acc>(static_cast<double>(acc[l]) + (q0[l] * g + q1[l] * f));
}

template <class Acc>
inline __attribute__((always_inline)) void ProjectRow(const BPSample* samples, Acc* const* acc,
                                                      double* const* Q, int n, int nl) {
  // The pixel vectors of a row follow each other in memory; asking for the vector eight
  // pixels ahead keeps more lines on their way than the hardware prefetcher does alone (a
  // prefetch never faults, so running past the row or the block is harmless).
  constexpr std::uintptr_t kAhead = 8;
  const std::size_t bytes = static_cast<std::size_t>(nl) * sizeof(Acc);
  for (int x = 0; x < n; ++x) {
    const BPSample s = samples[x];
    if (s.index < 0) continue;
    const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(acc[x]) + kAhead * bytes;
    for (std::size_t b = 0; b < bytes; b += 64)
      __builtin_prefetch(reinterpret_cast<const void*>(ahead + b), 1);
    const double f = s.fraction, g = 1.0 - f;
    AddLayers(acc[x], Q[s.index], Q[s.index + 1], g, f, nl);
  }
}

// The hot loop, compiled for several instruction sets and chosen at run time: the results are
// the same in every clone (no contraction, the same operations per lane).
__attribute__((target_clones("avx512f", "avx2", "default"))) void ProjectRowFloat(
    const BPSample* samples, float* const* acc, double* const* Q, int n, int nl) {
  ProjectRow(samples, acc, Q, n, nl);
}
__attribute__((target_clones("avx512f", "avx2", "default"))) void ProjectRowDouble(
    const BPSample* samples, double* const* acc, double* const* Q, int n, int nl) {
  ProjectRow(samples, acc, Q, n, nl);
}
inline void ProjectRowOf(const BPSample* s, float* const* a, double* const* Q, int n, int nl) {
  ProjectRowFloat(s, a, Q, n, nl);
}
inline void ProjectRowOf(const BPSample* s, double* const* a, double* const* Q, int n, int nl) {
  ProjectRowDouble(s, a, Q, n, nl);
}

// Record x of a slice row: t = (X * cos + Or) + Y * sin with X = x - r and Y * sin given as
// ys, index = t truncated toward zero, fraction = t - index.
inline BPSample Record(int x, int r, double cs, double Or, double ys) {
  const double t = (static_cast<double>(x - r) * cs + Or) + ys;
  const std::int32_t index = static_cast<std::int32_t>(t);
  return {index, t - index};
}

// Records x0 ... x1-1 of a slice row. The main thread writes them for every pixel of every
// view while the convolution workers run, so this is worth doing fast: where the processor
// has AVX2, four records are built at a time and, since they are read only by the next stage
// after the accumulators have streamed through the caches, written straight to memory.
void RowGeometryPlain(BPSample* row, int x0, int x1, int r, double cs, double Or, double ys) {
  for (int x = x0; x < x1; ++x) row[x] = Record(x, r, cs, Or, ys);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void RowGeometryWide(BPSample* row, int x0, int x1, int r,
                                                     double cs, double Or, double ys) {
  static_assert(sizeof(BPSample) == 16 && offsetof(BPSample, fraction) == 8);
  int x = x0;
  if (x < x1 && (reinterpret_cast<std::uintptr_t>(row + x) & 31) != 0) {
    row[x] = Record(x, r, cs, Or, ys);
    ++x;
  }
  const __m256d c = _mm256_set1_pd(cs), o = _mm256_set1_pd(Or), y = _mm256_set1_pd(ys);
  const __m128i step = _mm_setr_epi32(0, 1, 2, 3);
  for (; x + 4 <= x1; x += 4) {
    // The same operations as Record, lane by lane: X exact, (X * cos + Or) + ys, truncation.
    const __m256d X = _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(x - r), step));
    const __m256d t = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(X, c), o), y);
    const __m128i index = _mm256_cvttpd_epi32(t);
    const __m256d fraction = _mm256_sub_pd(t, _mm256_cvtepi32_pd(index));
    const __m256d wide = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(index));
    const __m256d even = _mm256_unpacklo_pd(wide, fraction);  // records 0 and 2
    const __m256d odd = _mm256_unpackhi_pd(wide, fraction);   // records 1 and 3
    double* out = reinterpret_cast<double*>(row + x);
    _mm256_stream_pd(out, _mm256_permute2f128_pd(even, odd, 0x20));
    _mm256_stream_pd(out + 4, _mm256_permute2f128_pd(even, odd, 0x31));
  }
  for (; x < x1; ++x) row[x] = Record(x, r, cs, Or, ys);
}

using RowGeometryFn = void (*)(BPSample*, int, int, int, double, double, double);
// Chosen while the program's static objects are made, which may come before the runtime has
// looked at the processor: so look first.
const RowGeometryFn RowGeometry = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? RowGeometryWide : RowGeometryPlain;
}();
#else
constexpr auto RowGeometry = RowGeometryPlain;
#endif

}  // namespace

template <class Acc>
void ViewGeometry(TomoState<Acc>& s, double Or, int r, double theta) {
  const double sn = std::sin(theta), cs = std::cos(theta);
  if (!std::isfinite(sn) || !std::isfinite(cs)) {
    // An angle that is not a finite number has no detector position: every pixel gets one
    // that is not a number, so the slices become NaN instead of reading outside Q.
    for (int y = 0; y < s.N; ++y) {
      const int h = CircleHalfWidth(r, y);
      for (int x = r - h; x <= r + h; ++x) s.S4BP[y][x] = {0, std::nan("")};
    }
    return;
  }
  for (int y = 0; y < s.N; ++y) {
    const int h = CircleHalfWidth(r, y);
    RowGeometry(s.S4BP[y], r - h, r + h + 1, r, cs, Or, static_cast<double>(r - y) * sn);
  }
#if defined(__x86_64__)
  _mm_sfence();  // the streamed records are complete before any worker is started
#endif
}

template <class Acc>
void BackProjectRows(const TomoState<Acc>& s, int t) {
  for (int y = t; y < s.N; y += s.Threads) ProjectRowOf(s.S4BP[y], s.F[y], s.Q, s.N, s.Nl);
}

template void ViewGeometry(TomoState<float>&, double, int, double);
template void ViewGeometry(TomoState<double>&, double, int, double);
template void BackProjectRows(const TomoState<float>&, int);
template void BackProjectRows(const TomoState<double>&, int);
