// Tomogram programs: slices of a projection stack by filtered back projection in pipelined workers.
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

// The output phase: the layers l0 ... l0 + group - 1 of every pixel staged one layer after
// the other (when there is memory for it), and layer l0 + k copied into image k % 2, each
// row's part of the range scan into parts[k % 2].
struct SliceOutput {
  const TomoState<Accumulator>& s;
  Accumulator* staged = nullptr;
  int group = 1;
  int l0 = 0, k = 0;
  double** image[2] = {nullptr, nullptr};
  std::vector<RangeScan> parts[2] = {{}, {}};
};
SliceOutput* Output = nullptr;
// The output's workers copy what the back projection built; their start and end messages
// are that stage's.
constexpr const char* kOutputStage = "BackProjection";

// Worker t stages its share of the pixels.
unsigned StageLayers(std::uintptr_t t) {
  const SliceOutput& o = *Output;
  const std::size_t pixels = static_cast<std::size_t>(o.s.N) * o.s.N;
  const std::size_t T = static_cast<std::size_t>(o.s.Threads);
  const int n = o.s.Nl - o.l0 < o.group ? o.s.Nl - o.l0 : o.group;
  for (std::size_t p = pixels * t / T, end = pixels * (t + 1) / T; p < end; ++p) {
    const Accumulator* f = o.s.F[0][p] + o.l0;
    for (int k = 0; k < n; ++k) o.staged[k * pixels + p] = f[k];
  }
  return 0;
}

// Worker t copies the rows t, t + Threads, ... of layer l0 + k into its image and scans
// them (the main thread only joins the rows' parts of the scan).
unsigned CopyLayer(std::uintptr_t t) {
  SliceOutput& o = *Output;
  const std::size_t pixels = static_cast<std::size_t>(o.s.N) * o.s.N;
  double** image = o.image[o.k % 2];
  RangeScan* parts = o.parts[o.k % 2].data();
  for (int y = static_cast<int>(t); y < o.s.N; y += o.s.Threads) {
    for (int x = 0; x < o.s.N; ++x)
      image[y][x] = static_cast<double>(
          o.staged ? o.staged[o.k * pixels + static_cast<std::size_t>(y) * o.s.N + x]
                   : o.s.F[y][x][o.l0 + o.k]);
    parts[y] = ScanRowPart(image[y], o.s.N);
  }
  return 0;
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

  // The slices of each layer, as doubles in the storage of S4BP (two images of N x N
  // doubles: row y of image b at the start of record row y, shifted by b * N doubles), then
  // scanned, reported and stored in layer order. The workers copy the next layer's image
  // while the main thread stores the current one.
  static_assert(sizeof(BPSample) == 2 * sizeof(double), "two images fit in the records");
  SliceOutput out{s};
  const std::size_t pixels = static_cast<std::size_t>(s.N) * s.N;
  for (int b = 0; b < 2; ++b) {
    out.image[b] = static_cast<double**>(std::malloc(static_cast<std::size_t>(s.N) * sizeof(double*)));
    if (!out.image[b]) Error("memory allocation error.");
    for (int y = 0; y < s.N; ++y)
      out.image[b][y] = reinterpret_cast<double*>(s.S4BP[0]) + b * pixels + static_cast<std::size_t>(y) * s.N;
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
  bool copying = false;
  try {
    for (out.l0 = 0; out.l0 < s.Nl; out.l0 += out.group) {
      const int n = s.Nl - out.l0 < out.group ? s.Nl - out.l0 : out.group;
      if (out.staged) {
        StartStage(kOutputStage, StageLayers, s.Threads, workers);
        JoinStage(kOutputStage, workers, s.Threads);
      }
      out.k = 0;
      StartStage(kOutputStage, CopyLayer, s.Threads, workers);
      JoinStage(kOutputStage, workers, s.Threads);
      for (int k = 0; k < n; ++k) {
        double** image = out.image[k % 2];
        if (k + 1 < n) {
          out.k = k + 1;
          StartStage(kOutputStage, CopyLayer, s.Threads, workers);
          copying = true;
        }
        const int layer = layer1 + out.l0 + k;
        const RangeScan range = JoinRowParts(image[0][0], out.parts[k % 2].data(), s.N);
        std::printf("%d\t%lf\t%lf\n", layer, range.min, range.max);
        FormatName(name, format, layer);
        StoreImageFile_Raw(name, s.N, s.N, range.min, range.max, image);
        if (copying) {
          copying = false;
          JoinStage(kOutputStage, workers, s.Threads);
        }
      }
    }
  } catch (...) {
    // A failure while the workers copy the next layer (the writer's) waits for them first.
    if (copying) AbandonStage(workers, s.Threads);
    throw;
  }
  std::free(workers);
  std::free(out.staged);
  std::free(out.image[0]);
  std::free(out.image[1]);
  FreeSliceArrays(s);
  return 0;
}
