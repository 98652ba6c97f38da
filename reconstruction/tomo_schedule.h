// Schedule of the tomogram programs: views read and filtered in blocks on the workers while the previous block is back-projected.
//
// Used by tomoforge, tomocast_u16 and tomocast_f64.
#pragma once

#include "reconstruction/threads.h"
#include "reconstruction/tomo_fbp.h"

// The selected views of a run. Load(i, P) reads and converts the i-th selected view into
// P[0 ... Nl-1] (Nr values each, P[l] layer layer1 + l). It is called on worker threads,
// for several views at once; a failure is raised as it would be in one thread (Error).
// ReadBytes() bounds the memory one Load holds while it runs (0: too little to count).
class ViewSource {
 public:
  virtual ~ViewSource() = default;
  virtual void Load(int i, double* const* P) = 0;
  virtual double ReadBytes() const { return 0.0; }
};

// The geometry of a run: rotation centre, slice radius, first angle (radians), views.
struct RunGeometry {
  double Or;
  int r;
  double angle0;
  int nUsed;
};

// Reconstructs the run's views into the accumulators of s (state allocated, kernel spectrum
// and f4cbp set); the workers zero every accumulator first, while they read and filter the
// first block (so the pages of the block are first touched on many threads at once). The
// views pass in blocks: while the workers add block b
// into the slices, tile by tile, they read, convert and filter the views of block b + 1.
// Warnings raised while a view is read are written after the stage, in view order; when
// views fail, the failure of the first in view order is raised, after the warnings of the
// views before it, as a run that reads one view after the other would. View i has the
// angle (i * pi) / nUsed + angle0. s.Threads workers per stage, in `handles`, and the
// calling thread, which takes jobs of the stage as well while the workers run. Views whose
// reads hold much memory are read by only as many hands at once as a quarter of the
// accumulators' memory (or 64 MiB, whichever is more) holds, but at least two; the other
// hands add tiles meanwhile. viewsPerBlock
// > 0 forces the block size (tests), 0 chooses it from the caches and the sizes.
template <class Acc>
void ReconstructViews(const TomoState<Acc>& s, const RunGeometry& geometry, ViewSource& source,
                      WorkerHandle* handles, int viewsPerBlock = 0);
