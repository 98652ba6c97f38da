// Blocked back projection: a block of filtered views added into one tile of slice pixels at a time.
#include "reconstruction/tomo_bp.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "reconstruction/tomo_fbp.h"

// Adding the views one by one streams every accumulator through memory once per view. Here
// a block of views is added into a tile of pixels while the tile's accumulators and the
// block's filtered rows under it stay in the caches: for each pixel a group of layers is
// loaded into vector registers, every view of the block is added in view order (the
// detector position computed on the spot, with the same operations as the per-view
// geometry), and the group is stored once. Each accumulator still receives the same
// additions in the same order, each rounded to the accumulator type, so the slices keep
// their bits; the many independent layers of a group hide the latency of each addition.
// The helpers below pass vectors of four doubles by value; they are internal and inlined, so
// the calling convention such values would have between clones does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

typedef double Double4 __attribute__((vector_size(32)));
typedef float Float4 __attribute__((vector_size(16)));

inline Double4 Load4(const double* p) {
  Double4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Four accumulators as the registers hold them and back.
struct FloatLanes {
  using Acc = float;
  using Reg = Float4;
  static Reg Load(const float* p) {
    Reg v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static void Store(float* p, Reg v) { std::memcpy(p, &v, sizeof v); }
  // acc + increment formed in double, rounded to float.
  static Reg Add(Reg acc, Double4 inc) {
    return __builtin_convertvector(__builtin_convertvector(acc, Double4) + inc, Float4);
  }
};

struct DoubleLanes {
  using Acc = double;
  using Reg = Double4;
  static Reg Load(const double* p) { return Load4(p); }
  static void Store(double* p, Reg v) { std::memcpy(p, &v, sizeof v); }
  static Reg Add(Reg acc, Double4 inc) { return acc + inc; }
};

// Detector position of pixel X for a view: index and the two weights. A view angle that is
// not a finite number gives index 0 and a NaN fraction.
struct Position {
  std::int32_t index;
  double f, g;
};

inline Position Locate(double X, double ys, const BlockView& v, double Or, bool finite) {
  if (!finite) {
    const double f = std::nan("");
    return {0, f, 1.0 - f};
  }
  const double t = (X * v.cs + Or) + ys;
  const std::int32_t index = static_cast<std::int32_t>(t);
  const double f = t - index;
  return {index, f, 1.0 - f};
}

constexpr int kMaxViews = 64;  // views per block at most (the plan never asks for more)

// Pixels x0 ... x1-1 of row y, layers l0 ... l0 + 4K - 1, every view of the block.
template <class Lanes, int K>
inline __attribute__((always_inline)) void RowGroup(typename Lanes::Acc* row, int x0, int x1,
                                                    int r, int nl, int l0, double Or,
                                                    const BlockView* views, int count,
                                                    const double* ys, const bool* finite) {
  for (int x = x0; x < x1; ++x) {
    typename Lanes::Acc* acc = row + static_cast<std::size_t>(x) * nl + l0;
    typename Lanes::Reg a[K];
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) a[k] = Lanes::Load(acc + 4 * k);
    const double X = static_cast<double>(x - r);
    for (int v = 0; v < count; ++v) {
      const Position p = Locate(X, ys[v], views[v], Or, finite[v]);
      const double* q0 = views[v].Q + static_cast<std::size_t>(p.index) * nl + l0;
      const double* q1 = q0 + nl;
      const Double4 g = {p.g, p.g, p.g, p.g}, f = {p.f, p.f, p.f, p.f};
#pragma GCC unroll 16
      for (int k = 0; k < K; ++k)
        a[k] = Lanes::Add(a[k], Load4(q0 + 4 * k) * g + Load4(q1 + 4 * k) * f);
    }
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) Lanes::Store(acc + 4 * k, a[k]);
  }
}

// The last nl - l0 < 4 layers, one at a time.
template <class Lanes>
inline void RowTail(typename Lanes::Acc* row, int x0, int x1, int r, int nl, int l0,
                    double Or, const BlockView* views, int count, const double* ys,
                    const bool* finite) {
  using Acc = typename Lanes::Acc;
  for (int x = x0; x < x1; ++x) {
    Acc* acc = row + static_cast<std::size_t>(x) * nl;
    const double X = static_cast<double>(x - r);
    for (int v = 0; v < count; ++v) {
      const Position p = Locate(X, ys[v], views[v], Or, finite[v]);
      const double* q0 = views[v].Q + static_cast<std::size_t>(p.index) * nl;
      const double* q1 = q0 + nl;
      for (int l = l0; l < nl; ++l)
        acc[l] = static_cast<Acc>(static_cast<double>(acc[l]) + (q0[l] * p.g + q1[l] * p.f));
    }
  }
}

// The walk of a tile that both forms share: groups of 32 layers (eight registers of four
// lanes) first, then 16, 8 and 4, then the rest; in each group the tile's rows, each cut to
// its pixels inside the circle. Every Next() steps to the next such piece: `lanes` layers from
// l0 of pixels x0 ... x1-1 of the accumulator row `row`, with ys[v] = Y * sin of view v for
// the piece's row. It holds integers and pointers only, so the AVX2 form inlines it as it is.
template <class Acc>
class TileWalk {
 public:
  TileWalk(Acc* acc, int n, int r, int nl, const BlockView* views, int count,
           const PixelTile& tile, double* ys)
      : acc_(acc), n_(n), r_(r), nl_(nl), count_(count), y_(tile.y1), views_(views),
        tile_(tile), ys_(ys) {}

  inline __attribute__((always_inline)) bool Next() {
    while (true) {
      if (y_ == tile_.y1) {
        l0 += lanes;
        if (l0 >= nl_) return false;
        const int left = nl_ - l0;
        lanes = left >= 32 ? 32 : left >= 16 ? 16 : left >= 8 ? 8 : left >= 4 ? 4 : left;
        y_ = tile_.y0;
      }
      const int y = y_++;
      const int h = CircleHalfWidth(r_, y);
      x0 = tile_.x0 > r_ - h ? tile_.x0 : r_ - h;
      x1 = tile_.x1 < r_ + h + 1 ? tile_.x1 : r_ + h + 1;
      if (x0 >= x1) continue;
      for (int v = 0; v < count_; ++v) ys_[v] = static_cast<double>(r_ - y) * views_[v].sn;
      row = acc_ + static_cast<std::size_t>(y) * n_ * nl_;
      return true;
    }
  }

  Acc* row = nullptr;
  int l0 = 0, lanes = 0, x0 = 0, x1 = 0;

 private:
  Acc* acc_;
  int n_, r_, nl_, count_, y_;
  const BlockView* views_;
  PixelTile tile_;
  double* ys_;
};

template <class Lanes>
inline __attribute__((always_inline)) void Tile(typename Lanes::Acc* acc, int n, int r, int nl,
                                                double Or, const BlockView* views, int count,
                                                const PixelTile& tile) {
  bool finite[kMaxViews];
  double ys[kMaxViews];
  for (int v = 0; v < count; ++v) finite[v] = std::isfinite(views[v].sn) && std::isfinite(views[v].cs);
  for (TileWalk<typename Lanes::Acc> w(acc, n, r, nl, views, count, tile, ys); w.Next();) {
    const auto row = w.row;
    const int x0 = w.x0, x1 = w.x1, l0 = w.l0;
    switch (w.lanes) {
      case 32: RowGroup<Lanes, 8>(row, x0, x1, r, nl, l0, Or, views, count, ys, finite); break;
      case 16: RowGroup<Lanes, 4>(row, x0, x1, r, nl, l0, Or, views, count, ys, finite); break;
      case 8: RowGroup<Lanes, 2>(row, x0, x1, r, nl, l0, Or, views, count, ys, finite); break;
      case 4: RowGroup<Lanes, 1>(row, x0, x1, r, nl, l0, Or, views, count, ys, finite); break;
      default: RowTail<Lanes>(row, x0, x1, r, nl, l0, Or, views, count, ys, finite); break;
    }
  }
}

#if defined(__x86_64__)
// The AVX2 form: every group of four layers lives in a register of four doubles across the
// block; in the float form each sum is rounded to float and back after every view (the value
// the float accumulator would hold), and the group is stored as floats at the end. The same
// operations as the generic form, lane by lane (no contraction).
#define TOMO_AVX2 __attribute__((target("avx2"), always_inline)) inline

TOMO_AVX2 __m256d LoadAcc(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
TOMO_AVX2 __m256d LoadAcc(const double* p) { return _mm256_loadu_pd(p); }
TOMO_AVX2 void StoreAcc(float* p, __m256d v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
TOMO_AVX2 void StoreAcc(double* p, __m256d v) { _mm256_storeu_pd(p, v); }
TOMO_AVX2 __m256d Round(const float*, __m256d v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
TOMO_AVX2 __m256d Round(const double*, __m256d v) { return v; }

// The views of a block as the pixel loop reads them.
struct ViewColumns {
  const double* Q[kMaxViews];
  double cs[kMaxViews], ys[kMaxViews];
};

// A pixel's detector positions for the views of a block.
struct PixelPositions {
  alignas(32) double f[kMaxViews];
  alignas(32) double g[kMaxViews];
  alignas(32) std::int32_t index[kMaxViews];
};

// The positions of pixel X for every view, four views at a time: lane by lane the same
// operations as one view at a time, t = (X * cos + Or) + Y * sin, truncated toward zero,
// f = t - index, g = 1 - f. The vector conversions leave the conversion units to the sums.
TOMO_AVX2 void Locate4(double X, double Or, const ViewColumns& c, int count, PixelPositions& p) {
  const __m256d x = _mm256_set1_pd(X), o = _mm256_set1_pd(Or), one = _mm256_set1_pd(1.0);
  int v = 0;
  for (; v + 4 <= count; v += 4) {
    const __m256d t =
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, _mm256_loadu_pd(c.cs + v)), o),
                      _mm256_loadu_pd(c.ys + v));
    const __m128i index = _mm256_cvttpd_epi32(t);
    const __m256d f = _mm256_sub_pd(t, _mm256_cvtepi32_pd(index));
    _mm256_store_pd(p.f + v, f);
    _mm256_store_pd(p.g + v, _mm256_sub_pd(one, f));
    _mm_store_si128(reinterpret_cast<__m128i*>(p.index + v), index);
  }
  for (; v < count; ++v) {
    const double t = (X * c.cs[v] + Or) + c.ys[v];
    const std::int32_t index = static_cast<std::int32_t>(t);
    const double f = t - index;
    p.f[v] = f;
    p.g[v] = 1.0 - f;
    p.index[v] = index;
  }
}

template <int K, class Acc>
TOMO_AVX2 void RowGroupAvx2(Acc* row, int x0, int x1, int r, int nl, int l0, double Or,
                            const ViewColumns& c, int count) {
  PixelPositions p;
  for (int x = x0; x < x1; ++x) {
    Acc* acc = row + static_cast<std::size_t>(x) * nl + l0;
    Locate4(static_cast<double>(x - r), Or, c, count, p);
    __m256d a[K];
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) a[k] = LoadAcc(acc + 4 * k);
    for (int v = 0; v < count; ++v) {
      const __m256d fv = _mm256_broadcast_sd(p.f + v), gv = _mm256_broadcast_sd(p.g + v);
      const double* q0 = c.Q[v] + static_cast<std::size_t>(p.index[v]) * nl + l0;
      const double* q1 = q0 + nl;
#pragma GCC unroll 8
      for (int k = 0; k < K; ++k) {
        const __m256d inc = _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(q0 + 4 * k), gv),
                                          _mm256_mul_pd(_mm256_loadu_pd(q1 + 4 * k), fv));
        a[k] = Round(acc, _mm256_add_pd(a[k], inc));
      }
    }
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) StoreAcc(acc + 4 * k, a[k]);
  }
}

template <class Lanes>
__attribute__((target("avx2"))) void TileAvx2(typename Lanes::Acc* acc, int n, int r, int nl,
                                              double Or, const BlockView* views, int count,
                                              const PixelTile& tile) {
  ViewColumns c;
  for (int v = 0; v < count; ++v) {
    c.Q[v] = views[v].Q;
    c.cs[v] = views[v].cs;
  }
  // The rest of the layers goes one at a time through the generic form.
  bool finite[kMaxViews];
  for (int v = 0; v < count; ++v) finite[v] = true;
  for (TileWalk<typename Lanes::Acc> w(acc, n, r, nl, views, count, tile, c.ys); w.Next();) {
    const auto row = w.row;
    const int x0 = w.x0, x1 = w.x1, l0 = w.l0;
    switch (w.lanes) {
      case 32: RowGroupAvx2<8>(row, x0, x1, r, nl, l0, Or, c, count); break;
      case 16: RowGroupAvx2<4>(row, x0, x1, r, nl, l0, Or, c, count); break;
      case 8: RowGroupAvx2<2>(row, x0, x1, r, nl, l0, Or, c, count); break;
      case 4: RowGroupAvx2<1>(row, x0, x1, r, nl, l0, Or, c, count); break;
      default: RowTail<Lanes>(row, x0, x1, r, nl, l0, Or, views, count, c.ys, finite); break;
    }
  }
}
#endif

// The generic form serves processors without AVX2 and blocks with a view whose angle is not
// a finite number; the AVX2 form (where the processor has it) all other blocks. Both give
// the same bits.
template <class Lanes>
void TileOf(typename Lanes::Acc* acc, int n, int r, int nl, double Or, const BlockView* views,
            int count, const PixelTile& tile) {
#if defined(__x86_64__)
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  bool finite = true;
  for (int v = 0; v < count; ++v)
    finite = finite && std::isfinite(views[v].sn) && std::isfinite(views[v].cs);
  if (avx2 && finite) return TileAvx2<Lanes>(acc, n, r, nl, Or, views, count, tile);
#endif
  Tile<Lanes>(acc, n, r, nl, Or, views, count, tile);
}

std::size_t SecondLevelCache() {
  const long bytes = sysconf(_SC_LEVEL2_CACHE_SIZE);
  if (bytes < 256 * 1024) return 512 * 1024;  // unknown (or implausibly small): a common size
  return bytes > 4 * 1024 * 1024 ? 4 * 1024 * 1024 : static_cast<std::size_t>(bytes);
}

}  // namespace

BlockPlan ChooseBlockPlan(int n, int nr, int nl, std::size_t accBytes, int nUsed,
                          int forcedViews) {
  BlockPlan plan;
  plan.tile = n < 32 ? (n < 1 ? 1 : n) : 32;
  int views;
  if (forcedViews > 0) {
    views = forcedViews;
  } else {
    // The filtered rows a tile reads from one view: the detectors under its diagonal, each
    // the cache lines of one group of up to 32 layers.
    const std::size_t span = static_cast<std::size_t>(plan.tile) * 3 / 2 + 2;
    const std::size_t group = static_cast<std::size_t>(nl < 32 ? nl : 32);
    const std::size_t lines = (group * sizeof(double) + 63) / 64 + 1;
    const std::size_t perView = span * lines * 64;
    const std::size_t fit = SecondLevelCache() / 2 / perView;
    views = fit < 1 ? 1 : fit > 32 ? 32 : static_cast<int>(fit);
    // Memory bound: 2 * views * (nr + 1) * nl doubles against the accumulators.
    const double accumulators = static_cast<double>(n) * n * nl * static_cast<double>(accBytes);
    const double allowed = std::fmax(accumulators / 2, 64.0 * 1024 * 1024);
    const double perBlockView = 2.0 * (nr + 1.0) * nl * sizeof(double);
    const double bound = std::floor(allowed / perBlockView);
    if (bound < views) views = bound < 1 ? 1 : static_cast<int>(bound);
  }
  if (views > kMaxViews) views = kMaxViews;
  if (views > nUsed) views = nUsed < 1 ? 1 : nUsed;
  plan.views = views;
  return plan;
}

std::vector<PixelTile> CircleTiles(int r, int side) {
  const int n = 2 * r + 1;
  std::vector<PixelTile> tiles;
  for (int y0 = 0; y0 < n; y0 += side) {
    const int y1 = y0 + side < n ? y0 + side : n;
    // The widest row of the band is the one nearest the centre row.
    const int yc = y1 <= r ? y1 - 1 : y0 >= r ? y0 : r;
    const int h = CircleHalfWidth(r, yc);
    for (int x0 = 0; x0 < n; x0 += side) {
      const int x1 = x0 + side < n ? x0 + side : n;
      if (x1 <= r - h || x0 > r + h) continue;
      tiles.push_back({y0, y1, x0, x1});
    }
  }
  return tiles;
}

void BackProjectTile(float* acc, int n, int r, int nl, double Or, const BlockView* views,
                     int count, const PixelTile& tile) {
  TileOf<FloatLanes>(acc, n, r, nl, Or, views, count, tile);
}
void BackProjectTile(double* acc, int n, int r, int nl, double Or, const BlockView* views,
                     int count, const PixelTile& tile) {
  TileOf<DoubleLanes>(acc, n, r, nl, Or, views, count, tile);
}
