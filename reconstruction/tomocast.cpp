// Tomogram programs: slices of a projection stack by filtered back projection in pipelined workers.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imageio/args.h"
#include "imageio/csi_f.h"
#include "imageio/error.h"
#include "imageio/listfit.h"
#include "imageio/samefile.h"
#include "imageio/outname.h"
#include "imageio/rangescan.h"
#include "imageio/sif_r.h"
#include "imageio/vlr.h"
#include "projection/viewconvert.h"
#include "reconstruction/threads.h"
#include "reconstruction/tomo_fbp.h"
#include "reconstruction/tomo_kernels.h"
#include "reconstruction/tomo_range.h"
#include "reconstruction/tomo_schedule.h"

#if defined(CONVERTER_RR) + defined(CONVERTER_XP) != 1 || defined(CONVERTER_XT)
#error "build with exactly one of CONVERTER_RR (RR stacks) and CONVERTER_XP (RI stacks)"
#endif

#if defined(TOMO_ACC_FLOAT)
using Accumulator = float;
#elif defined(TOMO_ACC_DOUBLE)
using Accumulator = double;
#else
#error "build with TOMO_ACC_FLOAT or TOMO_ACC_DOUBLE"
#endif

#ifndef TOMO_FILTER
#error "build with TOMO_FILTER=Ramachandran, Shepp or Chesler"
#endif
#if defined(TOMO_HILBERT)
#define TOMO_KERNEL hilbert::TOMO_FILTER
#elif defined(TOMO_RAMP)
#define TOMO_KERNEL ramp::TOMO_FILTER
#else
#error "build with TOMO_RAMP or TOMO_HILBERT"
#endif

namespace {

#if defined(CONVERTER_RR)
constexpr const char* kUsage =
    "usage : tomoforge RR/ nameFile VLR_file {layer1 layer2} SDD {-}Dp Or RA0 TG_format";
constexpr int kShortArgc = 9;
#else
constexpr const char* kUsage =
    "usage : tomocast RI/ nameFile VLR_file {layer1 layer2} Dr Or RA0 TG_format";
constexpr int kShortArgc = 8;
#endif

// The module state, shared by the main thread and the workers of both stages; each worker
// receives only its index.
TomoState<Accumulator> S;

// The selected views of the list, read and converted on the workers: only the rows of the
// layer range are converted (by GRADFORGE with the factor 1: the scale is applied later),
// then copied out with zeros to Nr values and zero rows below the image.
class Views : public ViewSource {
 public:
  Views(char** paths, const VLR* vlr, int count, int layer1, int layer2, int height, int nr)
      : paths_(paths), vlr_(vlr), layer1_(layer1), layer2_(layer2), height_(height), nr_(nr) {
    while (first_ < count && !vlr[first_].selected) ++first_;
    convert_.Only(LayerRange{layer1, layer2});
  }

  // The image as doubles and at most eight bytes a sample of its file.
  double ReadBytes() const override { return 16.0 * nr_ * height_; }

  void Load(int i, double* const* P) override {
    const int v = first_ + i;
    int w = 0, h = 0;
    double** rows = ReadConvertedView(paths_[v], vlr_[v], convert_, &w, &h);
    // An image larger than the list said (changed since its header was read) is cut to it.
    CutToListSize(rows, &w, &h, nr_, height_);
    const int copied = w;
    for (int y = layer1_; y <= layer2_ && y < height_; ++y) {
      double* p = P[y - layer1_];
      int x = 0;
      if (y < h)
        for (; x < copied; ++x) p[x] = rows[y][x];
      for (; x < nr_; ++x) p[x] = 0.0;
    }
    for (int y = 0; y < h; ++y) std::free(rows[y]);
    std::free(rows);
  }

 private:
  char** paths_;
  const VLR* vlr_;
  int first_ = 0;
  int layer1_, layer2_, height_, nr_;
  ViewConverter convert_;  // factor 1
};

// The output phase. Layer l's slice passes through image l % 3: copied out of the
// accumulators as doubles (each row's part of the range scan into parts[l % 3]), then, once
// the main thread has joined the parts into range[l % 3], prepared for its file (the integer
// forms code it in place), then stored by the main thread. One job of the workers prepares
// layer k + 1 and copies layer k + 2 while the main thread stores layer k. The layers
// l0 ... l0 + group - 1 of every pixel are first staged one layer after the other (when there
// is memory for it), in the job that copies layer l0.
struct SliceOutput {
  const TomoState<Accumulator>& s;
  Accumulator* staged = nullptr;
  int group = 1;
  double** image[3] = {nullptr, nullptr, nullptr};
  std::vector<RangeScan> parts[3] = {{}, {}, {}};
  RangeScan range[3] = {};
  // The job: the layer prepared and the layer copied (-1: none), and its next rows to take.
  int prepare = -1, copy = -1;
  std::atomic<int> next{0};
  std::atomic<bool> unused{false};  // the accumulators and records are no longer read
};
SliceOutput* Output = nullptr;
// The output's workers copy what the back projection built; their start and end messages
// are that stage's.
constexpr const char* kOutputStage = "BackProjection";

// Frees the accumulators and the records (FreeSliceArrays) on a thread of its own, once the
// main thread says that they are no longer read, while it goes on storing slices. The thread
// is started with the output phase: started later, it might have to be created while memory
// is being returned, and creating a thread waits for that.
unsigned ReleaseSlices(std::uintptr_t) {
  Output->unused.wait(false, std::memory_order_acquire);
  FreeSliceArrays(S);
  return 0;
}

// The rows y0 ... y1 - 1 of every step of the job: rows are whole, so each row's part of the
// scan is one thread's.
void OutputRowsOf(SliceOutput& o, int y0, int y1) {
  const std::size_t N = static_cast<std::size_t>(o.s.N);
  if (o.prepare >= 0) {
    const RangeScan& range = o.range[o.prepare % 3];
    PrepareImageRows_Raw(o.s.N, y1 - y0, o.image[o.prepare % 3] + y0, range.min, range.max);
  }
  if (o.copy < 0) return;
  const std::size_t pixels = N * N;
  const int k = o.copy % o.group;  // the layer's place in its group
  if (o.staged && k == 0) {
    const int l0 = o.copy;
    const int n = o.s.Nl - l0 < o.group ? o.s.Nl - l0 : o.group;
    for (std::size_t p = static_cast<std::size_t>(y0) * N, end = static_cast<std::size_t>(y1) * N;
         p < end; ++p) {
      const Accumulator* f = o.s.F[0][p] + l0;
      for (int j = 0; j < n; ++j) o.staged[j * pixels + p] = f[j];
    }
  }
  double** image = o.image[o.copy % 3];
  RangeScan* parts = o.parts[o.copy % 3].data();
  for (int y = y0; y < y1; ++y) {
    for (std::size_t x = 0; x < N; ++x)
      image[y][x] = static_cast<double>(o.staged ? o.staged[k * pixels + y * N + x]
                                                 : o.s.F[y][x][o.copy]);
    parts[y] = ScanRowPart(image[y], o.s.N);
  }
}

// Takes the job's rows a few at a time until none is left: a worker held up by the system
// delays only the rows it has taken, and the main thread, once its slice is stored, takes
// rows too.
unsigned OutputRows(std::uintptr_t) {
  constexpr int kRows = 8;
  SliceOutput& o = *Output;
  for (;;) {
    const int y0 = kRows * o.next.fetch_add(1, std::memory_order_relaxed);
    if (y0 >= o.s.N) return 0;
    OutputRowsOf(o, y0, o.s.N - y0 < kRows ? o.s.N : y0 + kRows);
  }
}

}  // namespace

int run(int argc, char** argv) {
  if (argc != kShortArgc && argc != kShortArgc + 2) Error(kUsage);
  const bool longForm = argc == kShortArgc + 2;
  TomoState<Accumulator>& s = S;
  s = TomoState<Accumulator>{};
  if (const char* threads = std::getenv("THREADS")) {
    s.Threads = AtoiClamped(threads);
    if (s.Threads <= 0) Error("bad number of THREADS.");
  }
  const char* format = argv[argc - 1];
  CheckNameFormat(format);

  int nr = 0, height = 0, count = 0;
  char** paths = CheckSliceImages_Float(argv[1], argv[2], &nr, &height, &count, nullptr);
  VLR* vlr = ViewRangeListWithLeftAndRightMargin(count, argv[3]);

  const int nUsed = SelectedViewRun(vlr, count);

  const LayerRange layers = ReadLayerRange(longForm ? argv + 4 : nullptr, height);
  const int layer1 = layers.first, layer2 = layers.last;
  s.Nl = layer2 - layer1 + 1;

#if defined(CONVERTER_RR)
  // The tomogram program refuses only |Dp| < 1e-9: a Dp of exactly +-1e-9 is accepted here,
  // where the projection and sinogram programs refuse it.
  const double scale0 = RefractionFactor(argv[argc - 5], argv[argc - 4], DpBound::kAccepted);
#else
  const double Dr = Atof(argv[argc - 4]);
  if (Dr < 1e-9) Error("bad interval of detectors.");
  const double scale0 = 1.0 / Dr;
#endif
  // A rotation centre that is not a number would make every detector position undefined.
  const double Or = Atof(argv[argc - 3]);
  if (Or <= 0.0 || Or >= static_cast<double>(nr - 1) || std::isnan(Or))
    Error("bad rotation center (used as origin of detector array).");
  // A first angle that is not a finite number (RA0 nan, inf, or too large for its radians)
  // would give every view an undefined angle and every slice NaN.
  const double RA0 = Atof(argv[argc - 2]);
  const double angle0 = (RA0 * kPi) / 180.0;
  if (!std::isfinite(angle0)) Error("bad rotation offset (angle of first view).");
  // The longest name is that of the highest layer: refuse a name that cannot fit now,
  // before the reconstruction, rather than after it.
  char name[kNameSize];
  FormatName(name, format, layer2);
  InputFiles().AddStack(paths, count, argv[2], argv[3]).CheckOutputs(format, layer1, layer2);

  // The transform of a row longer than 2^29 detectors would not even have its length in an
  // int, let alone fit in memory.
  if (nr > (1 << 29)) Error("memory allocation error.");
  SetTransformSize(s, nr);
  const int r = static_cast<int>(std::floor(std::fmin(Or, static_cast<double>(nr - 1) - Or)));
  s.N = 2 * r + 1;

  WorkerHandle* handles = static_cast<WorkerHandle*>(
      std::malloc(static_cast<std::size_t>(s.Threads) * sizeof(WorkerHandle)));
  if (!handles) Error("memory allocation error.");
  AllocateState(s);

  SetKernelSpectrum(s, TOMO_KERNEL);
  s.f4cbp = ((scale0 / s.N2) * kPi) / nUsed;

  // The views pass in blocks: the workers read, convert and filter the views of the next
  // block while they add the current one into the slices.
  Views views(paths, vlr, count, layer1, layer2, height, s.Nr);
  ReconstructViews(s, RunGeometry{Or, r, angle0, nUsed}, views, handles);
  for (int v = 0; v < count; ++v) std::free(paths[v]);
  FreeFilterArrays(s);
  std::free(handles);
  std::free(vlr);
  std::free(paths);

  // The slices of each layer, as doubles in three images of their own, scanned, reported
  // and stored in layer order.
  SliceOutput out{s};
  const std::size_t pixels = static_cast<std::size_t>(s.N) * s.N;
  double* images = pixels <= SIZE_MAX / sizeof(double) / 3
                       ? static_cast<double*>(std::malloc(3 * pixels * sizeof(double)))
                       : nullptr;
  if (!images) Error("memory allocation error.");
  for (int b = 0; b < 3; ++b) {
    out.image[b] = static_cast<double**>(std::malloc(static_cast<std::size_t>(s.N) * sizeof(double*)));
    if (!out.image[b]) Error("memory allocation error.");
    for (int y = 0; y < s.N; ++y)
      out.image[b][y] = images + b * pixels + static_cast<std::size_t>(y) * s.N;
    out.parts[b].resize(static_cast<std::size_t>(s.N));
  }
  // The layers of a pixel are contiguous, so taking one layer at a time reads a whole cache
  // line for every value: the layers are first copied out a cache line's worth at a time
  // (when there is memory for that; otherwise one at a time, straight from F).
  out.group = 64 / static_cast<int>(sizeof(Accumulator));
  if (pixels <= SIZE_MAX / sizeof(Accumulator) / out.group)
    out.staged = static_cast<Accumulator*>(std::malloc(pixels * out.group * sizeof(Accumulator)));
  if (!out.staged) out.group = 1;
  Output = &out;
  WorkerHandle* workers = static_cast<WorkerHandle*>(
      std::malloc(static_cast<std::size_t>(s.Threads) * sizeof(WorkerHandle)));
  if (!workers) Error("memory allocation error.");
  // The accumulators are read last by the job that stages the last group of layers (or, with
  // no staging, copies the last layer); once it is done they are freed on the side.
  const int lastRead = out.staged ? (s.Nl - 1) / out.group * out.group : s.Nl - 1;
  WorkerHandle release = nullptr;
  bool running = false, releasing = false;
  // Starts the job that prepares layer `prepare` and copies layer `copy` (either past the
  // last layer: none), unless it has nothing to do.
  const auto start = [&](int prepare, int copy) {
    out.prepare = prepare < s.Nl ? prepare : -1;
    out.copy = copy < s.Nl ? copy : -1;
    if (out.prepare < 0 && out.copy < 0) return;
    out.next.store(0, std::memory_order_relaxed);
    StartStage(kOutputStage, OutputRows, s.Threads, workers);
    running = true;
  };
  const auto markUnused = [&] {
    out.unused.store(true, std::memory_order_release);
    out.unused.notify_one();
  };
  // The main thread takes what rows of the job are left, then waits for the workers.
  const auto join = [&] {
    if (!running) return;
    OutputRows(0);
    running = false;
    JoinStage(kOutputStage, workers, s.Threads);
    // The copied layer's range, joined before its image is prepared.
    if (out.copy >= 0) {
      const int b = out.copy % 3;
      out.range[b] = JoinRowParts(out.image[b][0][0], out.parts[b].data(), s.N);
    }
    if (out.copy == lastRead) markUnused();
  };
  try {
    StartStage(kOutputStage, ReleaseSlices, 1, &release);
    releasing = true;
    start(-1, 0);
    join();
    start(0, 1);
    join();
    for (int k = 0; k < s.Nl; ++k) {
      start(k + 1, k + 2);
      const int layer = layer1 + k;
      const RangeScan& range = out.range[k % 3];
      std::printf("%d\t%lf\t%lf\n", layer, range.min, range.max);
      FormatName(name, format, layer);
      StorePreparedImageFile_Raw(name, s.N, s.N, range.min, range.max, out.image[k % 3]);
      join();
    }
  } catch (...) {
    // A failure while the workers run a job (the writer's) waits for them first.
    if (running) AbandonStage(workers, s.Threads);
    if (releasing) {
      markUnused();
      AbandonStage(&release, 1);
    }
    throw;
  }
  std::free(workers);
  std::free(out.staged);
  for (double** image : out.image) std::free(image);
  std::free(images);
  JoinStage(kOutputStage, &release, 1);
  return 0;
}
