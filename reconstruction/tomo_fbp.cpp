// Filtered back projection: state arrays, FFT and the convolution of one view, four layers at a time in vector lanes.
#include "reconstruction/tomo_fbp.h"

#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "imageio/error.h"

namespace {

[[noreturn]] void NoMemory() { Error("memory allocation error."); }

// a * b * c bytes, refused when the product does not fit in a size_t.
std::size_t Bytes(std::size_t a, std::size_t b, std::size_t c = 1) {
  std::size_t ab, abc;
  if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) NoMemory();
  return abc;
}

template <class T>
T* Allocate(std::size_t bytes) {
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) NoMemory();
  return static_cast<T*>(p);
}

// The large blocks start on a cache line, so that vectors of layers do not straddle lines.
template <class T>
T* AllocateAligned(std::size_t bytes) {
  std::size_t rounded;
  if (__builtin_add_overflow(bytes, std::size_t{63}, &rounded)) NoMemory();
  rounded = rounded / 64 * 64;
  void* p = std::aligned_alloc(64, rounded ? rounded : 64);
  if (!p) NoMemory();
  return static_cast<T*>(p);
}

// Work on vectors of four doubles passed by value stays inside this file (inlined), so the
// calling convention such values would have between clones does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"

// Four layers side by side, one in each lane: the transform, the kernel product and the
// scaling are the same operations for every layer, so a lane computes exactly the values
// the one-layer form computes for its layer (no contraction, no reassociation).
typedef double Lane4 __attribute__((vector_size(32)));
struct Complex4 {
  Lane4 re, im;
};

// The helpers below serve one layer (Complex, plain doubles) and four layers (Complex4, four
// lanes) alike; they are always inlined, so that inside the clone of a function built for a
// wider instruction set they are built for it too.
#define TOMO_LANES inline __attribute__((always_inline))

// v as a lane value: the value itself, or v in each of four lanes.
template <class L>
TOMO_LANES L Splat(double v) {
  if constexpr (std::is_same_v<L, double>)
    return v;
  else
    return L{v, v, v, v};
}

// The complex product (re, im) * v, in this order of operations.
template <class C, class L>
TOMO_LANES C Times(L re, L im, const C& v) {
  return {re * v.re - im * v.im, v.re * im + v.im * re};
}

// The transform of the N2 values at x in place: bit-reversal permutation, then the butterflies
// of half-size h = 1, 2, ..., N1 with the twiddle of j loaded once per stage (j outer, blocks
// inner). The forward transform conjugates the twiddles, the inverse takes them as they are.
template <class C>
TOMO_LANES void TransformOf(const FilterState& s, C* x, bool inverse) {
  using L = decltype(C::re);
  const int n2 = s.N2, n1 = s.N1;
  // i runs down from N2 - 1 and j holds i with its bits reversed, stepped down in reversed order.
  for (int i = n2 - 2, j = n2 - 1; i >= 1; --i) {
    int bit = n1;
    while (true) {
      if (j & bit) {
        j &= ~bit;
        break;
      }
      j |= bit;
      bit >>= 1;
    }
    if (j > i) {
      const C t = x[i];
      x[i] = x[j];
      x[j] = t;
    }
  }
  for (int h = 1; h <= n1; h *= 2) {
    const int step = n2 / h;
    for (int j = 0; j < h; ++j) {
      const Complex e = s.E[j * step];
      const L wr = Splat<L>(e.re), wi = Splat<L>(inverse ? e.im : -e.im);
      for (int b = 0; b < n2; b += 2 * h) {
        const C a = x[b + j], t = Times(wr, wi, x[b + j + h]);
        x[b + j + h] = {a.re - t.re, a.im - t.im};
        x[b + j] = {a.re + t.re, a.im + t.im};
      }
    }
  }
}

// The transformed values at x times the kernel spectrum.
template <class C>
TOMO_LANES void MultiplyKernel(const FilterState& s, C* x) {
  using L = decltype(C::re);
  for (int k = 0; k < s.N2; ++k) {
    const Complex g = s.G[k];
    x[k] = Times(Splat<L>(g.re), Splat<L>(g.im), x[k]);
  }
}

void Transform(const FilterState& s, Complex* x, bool inverse) { TransformOf(s, x, inverse); }

}  // namespace

// Half width of row y of the inscribed circle: the largest h with h * h <= r * r - (r - y)^2,
// so that the pixels x = r - h ... r + h are exactly those inside.
int CircleHalfWidth(int r, int y) {
  const long long d = static_cast<long long>(r) * r - static_cast<long long>(r - y) * (r - y);
  long long h = static_cast<long long>(std::sqrt(static_cast<double>(d)));
  while (h * h > d) --h;
  while ((h + 1) * (h + 1) <= d) ++h;
  return static_cast<int>(h);
}

void SetTransformSize(FilterState& s, int Nr) {
  s.Nr = Nr;
  s.N1 = 1;
  while (s.N1 < Nr) s.N1 *= 2;
  s.N2 = 2 * s.N1;
}

template <class Acc>
void AllocateState(TomoState<Acc>& s) {
  const std::size_t n2 = static_cast<std::size_t>(s.N2), nr = static_cast<std::size_t>(s.Nr);
  const std::size_t nl = static_cast<std::size_t>(s.Nl), n = static_cast<std::size_t>(s.N);
  const std::size_t threads = static_cast<std::size_t>(s.Threads);
  s.E = Allocate<Complex>(Bytes(n2, sizeof(Complex)));
  s.G = Allocate<Complex>(Bytes(n2, sizeof(Complex)));
  s.W = Allocate<Complex*>(Bytes(threads, sizeof(Complex*)));
  s.W[0] = AllocateAligned<Complex>(Bytes(threads, n2, sizeof(Complex)));
  s.P = Allocate<double*>(Bytes(nl, sizeof(double*)));
  s.P[0] = AllocateAligned<double>(Bytes(nl, nr, sizeof(double)));
  s.Q = Allocate<double*>(Bytes(nr + 1, sizeof(double*)));
  s.Q[0] = AllocateAligned<double>(Bytes(nr, nl, sizeof(double)));
  s.S4BP = Allocate<BPSample*>(Bytes(n, sizeof(BPSample*)));
  s.S4BP[0] = AllocateAligned<BPSample>(Bytes(n, n, sizeof(BPSample)));
  s.F = Allocate<Acc**>(Bytes(n, sizeof(Acc**)));
  s.F[0] = Allocate<Acc*>(Bytes(n, n, sizeof(Acc*)));
  Acc* block = AllocateAligned<Acc>(Bytes(n, n, Bytes(nl, sizeof(Acc))));
  for (std::size_t t = 1; t < threads; ++t) s.W[t] = s.W[0] + t * n2;
  for (std::size_t l = 1; l < nl; ++l) s.P[l] = s.P[0] + l * nr;
  for (std::size_t j = 1; j < nr; ++j) s.Q[j] = s.Q[0] + j * nl;
  s.Q[nr] = s.Q[0];
  for (std::size_t y = 0; y < n; ++y) {
    s.S4BP[y] = s.S4BP[0] + y * n;
    s.F[y] = s.F[0] + y * n;
    for (std::size_t x = 0; x < n; ++x) s.F[y][x] = block + (y * n + x) * nl;
  }
}

void FreeFilterArrays(FilterState& s) {
  std::free(s.Q[0]);
  std::free(s.Q);
  std::free(s.P[0]);
  std::free(s.P);
  std::free(s.W[0]);
  std::free(s.W);
  std::free(s.G);
  std::free(s.E);
  s.Q = s.P = nullptr;
  s.W = nullptr;
  s.G = s.E = nullptr;
}

template <class Acc>
void FreeSliceArrays(TomoState<Acc>& s) {
  std::free(s.F[0][0]);
  std::free(s.F[0]);
  std::free(s.F);
  std::free(s.S4BP[0]);
  std::free(s.S4BP);
  s.F = nullptr;
  s.S4BP = nullptr;
}

void SetKernelSpectrum(FilterState& s, double (*h)(int)) {
  for (int k = 0; k < s.N2; ++k) {
    const double a = (static_cast<double>(k) * kPi) / static_cast<double>(s.N2);
    s.E[k] = {std::cos(a), std::sin(a)};
    s.G[k] = {h(k - s.N1), 0.0};
  }
  FFT(s, s.G);
}

template <class Acc>
void ClearSlices(TomoState<Acc>& s, int r) {
  for (int y = 0; y < s.N; ++y)
    for (int x = 0; x < s.N; ++x) {
      const long long dx = x - r, dy = r - y;
      s.S4BP[y][x] = {dx * dx > static_cast<long long>(r) * r - dy * dy ? -1 : 0, 0.0};
      std::memset(s.F[y][x], 0, static_cast<std::size_t>(s.Nl) * sizeof(Acc));
    }
}

void FFT(const FilterState& s, Complex* x) { Transform(s, x, false); }
void InverseFFT(const FilterState& s, Complex* x) { Transform(s, x, true); }

namespace {

// One layer p (Nr values) filtered into out[j * stride], j = 0 ... Nr-1: the row at offset N1
// of the zeroed work buffer w, transformed, multiplied by the kernel spectrum, transformed
// back, the real parts scaled by f4cbp.
void FilterLayer(const FilterState& s, const double* p, Complex* w, double* out,
                 std::size_t stride) {
  for (int k = 0; k < s.N1; ++k) w[k] = {0.0, 0.0};
  for (int i = 0; i < s.Nr; ++i) w[s.N1 + i] = {p[i], 0.0};
  for (int k = s.N1 + s.Nr; k < s.N2; ++k) w[k] = {0.0, 0.0};
  FFT(s, w);
  MultiplyKernel(s, w);
  InverseFFT(s, w);
  for (int j = 0; j < s.Nr; ++j) out[static_cast<std::size_t>(j) * stride] = w[j].re * s.f4cbp;
}

}  // namespace

void ConvolveLayers(const FilterState& s, int t) {
  // The workers take the layers in groups of consecutive layers (worker t the groups t,
  // t + Threads, ...) rather than one by one: the values of eight layers of one detector share
  // a cache line of Q, and a line written by several workers in turn travels between their
  // cores for every value. The groups are as large as a line, or smaller where that leaves
  // every worker some layers. Which worker filters a layer changes nothing in its values.
  const int share = (s.Nl + s.Threads - 1) / s.Threads;
  const int group = share < 8 ? share : 8;
  Complex* w = s.W[t];
  for (long long l0 = static_cast<long long>(t) * group; l0 < s.Nl;
       l0 += static_cast<long long>(s.Threads) * group) {
    const int end = static_cast<int>(s.Nl - l0 < group ? s.Nl : l0 + group);
    for (int l = static_cast<int>(l0); l < end; ++l) FilterLayer(s, s.P[l], w, s.Q[0] + l, s.Nl);
  }
}

namespace {

__attribute__((target_clones("avx2", "default"))) void FilterFour(const FilterState& s,
                                                                   const double* const* p,
                                                                   LaneComplex* buffer,
                                                                   double* out,
                                                                   std::size_t stride) {
  Complex4* x = reinterpret_cast<Complex4*>(buffer);
  const int n1 = s.N1, n2 = s.N2;
  const Lane4 zero = {0.0, 0.0, 0.0, 0.0};
  for (int k = 0; k < n1; ++k) x[k] = {zero, zero};
  for (int i = 0; i < s.Nr; ++i) x[n1 + i] = {Lane4{p[0][i], p[1][i], p[2][i], p[3][i]}, zero};
  for (int k = n1 + s.Nr; k < n2; ++k) x[k] = {zero, zero};
  TransformOf(s, x, false);
  MultiplyKernel(s, x);
  TransformOf(s, x, true);
  const double f = s.f4cbp;
  const Lane4 scale = {f, f, f, f};
  for (int j = 0; j < s.Nr; ++j) {
    const Lane4 v = x[j].re * scale;
    double* o = out + static_cast<std::size_t>(j) * stride;
    o[0] = v[0];
    o[1] = v[1];
    o[2] = v[2];
    o[3] = v[3];
  }
}

}  // namespace

void FilterView(const FilterState& s, const double* const* P, double* Q, Complex* w,
                LaneComplex* lanes) {
  int l = 0;
  for (; l + 4 <= s.Nl; l += 4) FilterFour(s, P + l, lanes, Q + l, s.Nl);
  for (; l < s.Nl; ++l) FilterLayer(s, P[l], w, Q + l, s.Nl);
  const std::size_t nl = static_cast<std::size_t>(s.Nl);
  std::memcpy(Q + static_cast<std::size_t>(s.Nr) * nl, Q, nl * sizeof(double));
}


template void AllocateState(TomoState<float>&);
template void AllocateState(TomoState<double>&);
template void FreeSliceArrays(TomoState<float>&);
template void FreeSliceArrays(TomoState<double>&);
template void ClearSlices(TomoState<float>&, int);
template void ClearSlices(TomoState<double>&, int);
