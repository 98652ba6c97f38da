// Filtered back projection of the tomogram programs: state, FFT, convolution, per-view back projection.
//
// Used by tomoforge, tomocast_u16 and tomocast_f64.
#pragma once

#include <cstdint>

struct Complex {
  double re, im;
};

// Detector position of one slice pixel for the current view.
struct BPSample {
  std::int32_t index;  // -1: outside the inscribed circle, never projected; else the detector
  double fraction;     // position between detector index and index + 1
};

// The convolution stage's part of the module state.
struct FilterState {
  int Threads = 1;         // workers per stage
  int Nr = 0;              // detectors: the largest image width, the length of every P row
  int N1 = 0;              // smallest power of two not below Nr: offset of the data, kernel centre
  int N2 = 0;              // transform length, 2 * N1
  int Nl = 0;              // layers
  Complex* E = nullptr;    // twiddles: E[k] = (cos, sin) of k * pi / N2
  Complex* G = nullptr;    // spectrum of the sampled kernel
  Complex** W = nullptr;   // one work buffer of N2 values per worker
  double** P = nullptr;    // P[l]: layer l of the current view, Nr values
  double** Q = nullptr;    // Q[j][l]: filtered detector j of layer l; Q[Nr] is the row Q[0]
  double f4cbp = 0.0;      // scale of every filtered value: ((scale0 / N2) * pi) / nUsed
};

// The whole module state that the main thread and the workers of both stages share.
template <class Acc>
struct TomoState : FilterState {
  int N = 0;                  // side of the square slice grid, 2r + 1
  BPSample** S4BP = nullptr;  // S4BP[y][x]: the current view's detector position of pixel (x, y)
  Acc*** F = nullptr;         // F[y][x][l]: accumulator of pixel (x, y) in layer l
};

constexpr double kPi = 3.141592653589793;

// Sizes from the detector count: N1 the smallest power of two not below Nr, N2 = 2 * N1.
void SetTransformSize(FilterState& s, int Nr);

// Allocates every array of the state (Threads, Nr, N1, N2, Nl and N set) in the program's
// order: E, G, W, P, Q, S4BP, F, each table before its block. Any failure, or a size that
// does not fit in memory, ends with "memory allocation error.".
template <class Acc>
void AllocateState(TomoState<Acc>& s);
// Releases the arrays of the filter stage (after the last view); then those of the slices.
void FreeFilterArrays(FilterState& s);
template <class Acc>
void FreeSliceArrays(TomoState<Acc>& s);

// Twiddles and the kernel spectrum G[k] = FFT of (h(k - N1), 0).
void SetKernelSpectrum(FilterState& s, double (*h)(int));
// Marks the pixels outside the inscribed circle of radius r (index -1) and zeroes every
// accumulator.
template <class Acc>
void ClearSlices(TomoState<Acc>& s, int r);

// Forward DFT of the N2 values at x in place, without scaling; the inverse transform (the
// same butterflies with the twiddles not conjugated, again without scaling).
void FFT(const FilterState& s, Complex* x);
void InverseFFT(const FilterState& s, Complex* x);

// Convolution worker t: filters layers t, t + Threads, ... of P into the columns of Q.
void ConvolveLayers(const FilterState& s, int t);
// Four complex values of four layers side by side: one entry of a work buffer that filters
// four layers at once (N2 entries, on a 32-byte boundary).
struct alignas(32) LaneComplex {
  double re[4], im[4];
};

// Filters the Nl layers P[0 ... Nl-1] of one view (Nr values each) into the table Q of
// Nr + 1 rows of Nl values (Q[j * Nl + l]: detector j of layer l), the same values as
// ConvolveLayers gives: four layers at a time in the lanes of `lanes` (N2 entries), the
// rest one at a time in w (N2 values). Row Nr repeats row 0.
void FilterView(const FilterState& s, const double* const* P, double* Q, Complex* w,
                LaneComplex* lanes);

// Half width of row y of the inscribed circle of radius r: the largest h with
// h * h <= r * r - (r - y)^2, so that the pixels x = r - h ... r + h are exactly those inside.
int CircleHalfWidth(int r, int y);

// The per-view form of the back projection (tomo_perview): the programs add blocks of views
// through the schedule (tomo_schedule, tomo_bp); this form is the tests' oracle and the
// benchmarks' baseline.
// Detector position of every pixel inside the circle for the view angle theta (radians):
// t = (X * cos + Or) + Y * sin with X = x - r, Y = r - y.
template <class Acc>
void ViewGeometry(TomoState<Acc>& s, double Or, int r, double theta);

// Back-projection worker t: adds the view in Q into the slice rows t, t + Threads, ... of F.
template <class Acc>
void BackProjectRows(const TomoState<Acc>& s, int t);
