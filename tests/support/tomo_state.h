// A tomogram state with every array allocated and initialised as the tomogram programs do it.
#pragma once

#include <cmath>

#include "reconstruction/tomo_fbp.h"
#include "reconstruction/tomo_kernels.h"

// The state of slices of radius r = floor(min(Or, Nr - 1 - Or)) (N = 2r + 1) for `nl` layers
// and `threads` workers, with the kernel h; its arrays are freed with it. f4cbp is left to
// the test.
template <class Acc>
struct AllocatedTomoState {
  TomoState<Acc> s;
  int r;
  AllocatedTomoState(int nr, int nl, double Or, int threads, double (*h)(int) = ramp::Chesler) {
    s.Threads = threads;
    s.Nl = nl;
    SetTransformSize(s, nr);
    r = static_cast<int>(std::floor(std::fmin(Or, (nr - 1) - Or)));
    s.N = 2 * r + 1;
    AllocateState(s);
    SetKernelSpectrum(s, h);
    ClearSlices(s, r);
  }
  ~AllocatedTomoState() {
    FreeFilterArrays(s);
    FreeSliceArrays(s);
  }
  AllocatedTomoState(const AllocatedTomoState&) = delete;
  AllocatedTomoState& operator=(const AllocatedTomoState&) = delete;
};
