// StoreImageFile_Raw of one output form: SIF_FLOAT32, SIF_FLOAT64, SIF_UINT16 or SIF_UINT8.
#include "imageio/sif_r.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(SIF_FLOAT32) || defined(SIF_FLOAT64)
#include "imageio/sif_f_fast.h"
#elif defined(SIF_UINT16) || defined(SIF_UINT8)
#include "imageio/sif.h"
#else
#error "build sif_r with SIF_FLOAT32, SIF_FLOAT64, SIF_UINT16 or SIF_UINT8"
#endif

#if defined(SIF_UINT16) || defined(SIF_UINT8)
namespace {

#if defined(SIF_UINT16)
constexpr int kBits = 16;
#else
constexpr int kBits = 8;
#endif
constexpr unsigned kTop = (1u << kBits) - 1;  // N, the code of the maximum

// The code of v: 0 below min, N above max, else (v - min) / step + 0.5 cut to its integer
// part (halves round up). A NaN result gives 0; a result past N (a step that underflowed to
// zero) gives N, the code of a value at the top of the range. Written without branches so
// that a block of values is coded in vector registers.
//
// A value below min needs no select of its own: the step is positive (or zero, infinite or
// NaN), so v - min < 0 makes q below 0.5, -inf or NaN, all of which cut to 0. It is only kept
// from the N of the values above max, which it can also be when min > max.
inline std::uint16_t Code(double v, double min, double max, double step) {
  const double q = (v - min) / step + 0.5;
  const double cut = q >= kTop ? kTop : q >= 0.0 ? q : 0.0;  // NaN: 0
  const std::uint16_t inside = static_cast<std::uint16_t>(static_cast<std::int32_t>(cut));
  return v > max && !(v < min) ? static_cast<std::uint16_t>(kTop) : inside;
}

constexpr int kBlock = 64;  // values coded before their codes are stored

// Codes n (at most kBlock) values; built for AVX2 as well, chosen at run time (the same
// operations in the same order, so the same codes).
__attribute__((target_clones("avx2", "default"))) void CodeBlock(const double* values, int n,
                                                                  double min, double max,
                                                                  double step,
                                                                  std::uint16_t* codes) {
  for (int i = 0; i < n; ++i) codes[i] = Code(values[i], min, max, step);
}

}  // namespace
#endif

void PrepareImageRows_Raw([[maybe_unused]] int width, [[maybe_unused]] int count,
                          [[maybe_unused]] double* const* rows, [[maybe_unused]] double min,
                          [[maybe_unused]] double max) {
#if defined(SIF_UINT16) || defined(SIF_UINT8)
  // Quantisation in place, a block of columns at a time: the codes of columns x to x + 63 go
  // into bytes 2x to 2x + 127 of their row, which belong to doubles already read (columns
  // x / 4 to x + 15). The bytes are written with memcpy, so the doubles' storage is only ever
  // reused through its bytes.
  const double step = min >= max ? 1.0 : (max - min) / kTop;
  for (int y = 0; y < count; ++y) {
    double* row = rows[y];
    unsigned char* bytes = reinterpret_cast<unsigned char*>(row);
    for (int x = 0; x < width; x += kBlock) {
      const int n = width - x < kBlock ? width - x : kBlock;
      std::uint16_t codes[kBlock];
      CodeBlock(row + x, n, min, max, step, codes);
      std::memcpy(bytes + 2 * static_cast<std::size_t>(x), codes, 2 * static_cast<std::size_t>(n));
    }
  }
#endif
}

void StorePreparedImageFile_Raw(const char* path, int width, int height, double min, double max,
                                double** rows) {
  char desc[2048];
  std::snprintf(desc, sizeof desc, "%lf\t%lf", min, max);
#if defined(SIF_FLOAT32) || defined(SIF_FLOAT64)
  StoreImageFile_Float(path, width, height, rows, desc);
#else
  StoreImageFile(path, width, height, kBits, rows, desc);
#endif
}

void StoreImageFile_Raw(const char* path, int width, int height, double min, double max,
                        double** rows) {
  PrepareImageRows_Raw(width, height, rows, min, max);
  StorePreparedImageFile_Raw(path, width, height, min, max, rows);
}
