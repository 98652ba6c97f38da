// Schedule of the tomogram programs: views read and filtered in blocks on the workers while the previous block is back-projected.
#include "reconstruction/tomo_schedule.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "imageio/error.h"
#include "reconstruction/tomo_bp.h"

namespace {

constexpr const char* kConvolution = "Convolution";
constexpr const char* kBackProjection = "BackProjection";
constexpr int kBand = 8;  // slice rows zeroed by one job of the first stage

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Block = std::unique_ptr<double[], FreeDeleter>;

// a * b * c doubles on a cache line; "memory allocation error." when it cannot be had.
Block AllocateDoubles(std::size_t a, std::size_t b, std::size_t c) {
  std::size_t ab, abc, bytes;
  if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc) ||
      __builtin_mul_overflow(abc, sizeof(double), &bytes) || bytes > SIZE_MAX - 64)
    Error("memory allocation error.");
  void* p = std::aligned_alloc(64, (bytes + 63) / 64 * 64 + 64);
  if (!p) Error("memory allocation error.");
  return Block(static_cast<double*>(p));
}

// What a view's read left for the main thread: its warnings and its failure.
struct ViewOutcome {
  std::vector<std::string> warnings;
  std::exception_ptr failure;
};

// One run of the schedule, shared by the workers of every stage (they receive only their
// index). A stage's jobs are numbered: the views to read and filter, which the readers take
// first, and the bands to zero or the tiles to back-project; each hand takes the next job
// until none is left.
template <class Acc>
struct Run {
  const TomoState<Acc>& s;
  const RunGeometry& geometry;
  ViewSource& source;
  BlockPlan plan;
  std::vector<PixelTile> tiles;
  std::size_t tableSize;     // (Nr + 1) * Nl: one view's filtered table
  Block tables[2];           // the filtered tables of two blocks of views
  int hands;                 // Threads workers and the main thread
  int readers;               // the hands 0 ... readers-1 read views
  int buffers;               // layer buffers: min(readers, views per block)
  Block layers;              // `buffers` times Nl rows of Nr values
  std::vector<double*> rows; // their row pointers, Nl per buffer
  Block lanes;               // per hand, N2 entries of four layers side by side
  Block work;                // per hand, N2 complex values for the layers left over
  std::vector<ViewOutcome> outcomes;

  // The current stage.
  int loadFirst = 0, loadCount = 0;  // views loaded, their ordinals from loadFirst
  double* loadTables = nullptr;
  std::vector<BlockView> projected;  // the views being back-projected (empty: none)
  int bands = 0;                     // bands of accumulator rows to zero (first stage only)
  int jobs = 0;                     // bands or tiles
  std::atomic<int> nextLoad{0}, next{0};

  Run(const TomoState<Acc>& state, const RunGeometry& g, ViewSource& src, int forced)
      : s(state), geometry(g), source(src) {
    plan = ChooseBlockPlan(s.N, s.Nr, s.Nl, sizeof(Acc), g.nUsed, forced);
    tiles = CircleTiles(g.r, plan.tile);
    const std::size_t nr = static_cast<std::size_t>(s.Nr), nl = static_cast<std::size_t>(s.Nl);
    const std::size_t views = static_cast<std::size_t>(plan.views);
    tableSize = (nr + 1) * nl;
    tables[0] = AllocateDoubles(views, nr + 1, nl);
    tables[1] = AllocateDoubles(views, nr + 1, nl);
    hands = s.Threads + 1;
    readers = hands;
    if (src.ReadBytes() > 0.0) {
      const double accumulators = static_cast<double>(s.N) * s.N * s.Nl * sizeof(Acc);
      const double fit = std::floor(std::fmax(accumulators / 4, 64.0 * 1024 * 1024) / src.ReadBytes());
      if (fit < readers) readers = fit < 2 ? 2 : static_cast<int>(fit);
    }
    buffers = readers < plan.views ? readers : plan.views;
    layers = AllocateDoubles(static_cast<std::size_t>(buffers), nl, nr);
    rows.resize(static_cast<std::size_t>(buffers) * nl);
    for (std::size_t k = 0; k < rows.size(); ++k) rows[k] = layers.get() + k * nr;
    static_assert(sizeof(LaneComplex) == 8 * sizeof(double));
    lanes = AllocateDoubles(static_cast<std::size_t>(hands), static_cast<std::size_t>(s.N2), 8);
    work = AllocateDoubles(static_cast<std::size_t>(hands), static_cast<std::size_t>(s.N2), 2);
    outcomes.resize(views);
    projected.reserve(views);
  }

  void LoadView(int worker, int job) {
    // With fewer readers than views a reader's buffer is free whenever it takes a job;
    // otherwise every view of the stage has a buffer of its own.
    const int buffer = readers <= plan.views ? worker : job;
    double* const* P = rows.data() + static_cast<std::size_t>(buffer) * s.Nl;
    ViewOutcome& outcome = outcomes[static_cast<std::size_t>(job)];
    WarningCapture capture;
    try {
      source.Load(loadFirst + job, P);
      FilterView(s, P, loadTables + static_cast<std::size_t>(job) * tableSize,
                 reinterpret_cast<Complex*>(work.get()) + static_cast<std::size_t>(worker) * s.N2,
                 reinterpret_cast<LaneComplex*>(lanes.get()) +
                     static_cast<std::size_t>(worker) * s.N2);
    } catch (...) {
      outcome.failure = std::current_exception();
    }
    outcome.warnings = capture.Take();
  }

  void Work(int worker) {
    if (worker < readers)
      for (int job; (job = nextLoad.fetch_add(1, std::memory_order_relaxed)) < loadCount;)
        LoadView(worker, job);
    for (int job; (job = next.fetch_add(1, std::memory_order_relaxed)) < jobs;) {
      if (bands > 0) {
        // Rows kBand * band ... of every pixel and layer, outside the circle too.
        const std::size_t row = static_cast<std::size_t>(s.N) * s.Nl;
        const std::size_t y0 = static_cast<std::size_t>(job) * kBand;
        const std::size_t y1 = y0 + kBand < static_cast<std::size_t>(s.N) ? y0 + kBand : s.N;
        std::memset(s.F[0][0] + y0 * row, 0, (y1 - y0) * row * sizeof(Acc));
      } else {
        BackProjectTile(s.F[0][0], s.N, geometry.r, s.Nl, geometry.Or, projected.data(),
                        static_cast<int>(projected.size()),
                        tiles[static_cast<std::size_t>(job)]);
      }
    }
  }

  static Run* current;
  static unsigned Worker(std::uintptr_t t) {
    current->Work(static_cast<int>(t));
    return 0;
  }

  // Stage b: loads block b (when there is one) while block b - 1 (when there is one) is
  // back-projected; then hands over the loaded views' warnings and first failure.
  void Stage(int b, int blocks, WorkerHandle* handles) {
    const int per = plan.views;
    projected.clear();
    if (b > 0) {
      const int first = (b - 1) * per;
      const int count = geometry.nUsed - first < per ? geometry.nUsed - first : per;
      const double* table = tables[(b - 1) % 2].get();
      for (int k = 0; k < count; ++k) {
        const double theta =
            (static_cast<double>(first + k) * kPi) / geometry.nUsed + geometry.angle0;
        projected.push_back({table + static_cast<std::size_t>(k) * tableSize, std::sin(theta),
                             std::cos(theta)});
      }
    }
    loadFirst = b * per;
    loadCount = b < blocks ? (geometry.nUsed - loadFirst < per ? geometry.nUsed - loadFirst : per) : 0;
    loadTables = tables[b % 2].get();
    for (int k = 0; k < loadCount; ++k) outcomes[static_cast<std::size_t>(k)] = ViewOutcome{};
    bands = b == 0 ? (s.N + kBand - 1) / kBand : 0;
    jobs = bands + (projected.empty() ? 0 : static_cast<int>(tiles.size()));
    nextLoad.store(0, std::memory_order_relaxed);
    next.store(0, std::memory_order_relaxed);
    const char* stage = projected.empty() ? kConvolution : kBackProjection;
    current = this;
    StartStage(stage, Worker, s.Threads, handles);
    Work(s.Threads);  // the main thread takes jobs too (it catches what a view raises)
    JoinStage(stage, handles, s.Threads);
    for (int k = 0; k < loadCount; ++k) {
      ViewOutcome& outcome = outcomes[static_cast<std::size_t>(k)];
      WriteWarnings(outcome.warnings);
      if (outcome.failure) std::rethrow_exception(outcome.failure);
    }
  }
};

template <class Acc>
Run<Acc>* Run<Acc>::current = nullptr;

}  // namespace

template <class Acc>
void ReconstructViews(const TomoState<Acc>& s, const RunGeometry& geometry, ViewSource& source,
                      WorkerHandle* handles, int viewsPerBlock) {
  Run<Acc> run(s, geometry, source, viewsPerBlock);
  const int blocks = (geometry.nUsed + run.plan.views - 1) / run.plan.views;
  for (int b = 0; b <= blocks; ++b) run.Stage(b, blocks, handles);
}

template void ReconstructViews(const TomoState<float>&, const RunGeometry&, ViewSource&,
                               WorkerHandle*, int);
template void ReconstructViews(const TomoState<double>&, const RunGeometry&, ViewSource&,
                               WorkerHandle*, int);
