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
// zero) gives N, the code of a value at the top of the range.
inline std::uint16_t Code(double v, double min, double max, double step) {
  if (v < min) return 0;
  if (v > max) return kTop;
  const double q = (v - min) / step + 0.5;
  if (q != q) return 0;
  if (q >= kTop) return kTop;
  return static_cast<std::uint16_t>(q);
}

}  // namespace
#endif

void StoreImageFile_Raw(const char* path, int width, int height, double min, double max,
                        double** rows) {
  char desc[2048];
  std::snprintf(desc, sizeof desc, "%lf\t%lf", min, max);
#if defined(SIF_FLOAT32) || defined(SIF_FLOAT64)
  StoreImageFile_Float(path, width, height, rows, desc);
#else
  // Quantisation in place: column k's code goes into bytes 2k and 2k + 1 of its row, which
  // belong to doubles already read (column k / 4 at most). The bytes are written with memcpy,
  // so the doubles' storage is only ever reused through its bytes.
  const double step = min >= max ? 1.0 : (max - min) / kTop;
  for (int y = 0; y < height; ++y) {
    double* row = rows[y];
    unsigned char* bytes = reinterpret_cast<unsigned char*>(row);
    for (int x = 0; x < width; ++x) {
      const std::uint16_t code = Code(row[x], min, max, step);
      std::memcpy(bytes + 2 * static_cast<std::size_t>(x), &code, 2);
    }
  }
  StoreImageFile(path, width, height, kBits, rows, desc);
#endif
}
