// Benchmarks of the tomogram stages (back projection, convolution, geometry) against a STREAM triad.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "reconstruction/threads.h"
#include "reconstruction/tomo_bp.h"
#include "reconstruction/tomo_fbp.h"
#include "reconstruction/tomo_kernels.h"

namespace {

// The sizes of the reference job: 1023 detectors, a 1023 x 1023 slice, 64 layers.
constexpr int kNr = 1023, kNl = 64;
constexpr double kOr = 511.0;
constexpr int kR = 511;

template <class Acc>
TomoState<Acc>& State(int threads) {
  static TomoState<Acc> s;
  static bool ready = false;
  if (!ready) {
    s.Threads = 64;  // work buffers for any thread count
    s.Nl = kNl;
    SetTransformSize(s, kNr);
    s.N = 2 * kR + 1;
    AllocateState(s);
    SetKernelSpectrum(s, ramp::Chesler);
    ClearSlices(s, kR);
    s.f4cbp = ((1.0 / s.N2) * kPi) / 720;
    std::mt19937 random(1);
    std::uniform_real_distribution<double> value(0.0, 1.0);
    for (int l = 0; l < kNl; ++l)
      for (int i = 0; i < kNr; ++i) s.P[l][i] = value(random);
    for (int j = 0; j < kNr; ++j)
      for (int l = 0; l < kNl; ++l) s.Q[j][l] = value(random) * 1e-3;
    ready = true;
  }
  s.Threads = threads;
  return s;
}

long long InsidePixels() {
  long long n = 0;
  for (int y = 0; y <= 2 * kR; ++y)
    for (int x = 0; x <= 2 * kR; ++x)
      if ((x - kR) * (x - kR) <= kR * kR - (kR - y) * (kR - y)) ++n;
  return n;
}

// The state the workers of the running benchmark share; they receive only their index.
template <class Acc>
TomoState<Acc>* Shared = nullptr;

// The state for `threads` workers, made the one they share.
template <class Acc>
TomoState<Acc>& SharedState(int threads) {
  Shared<Acc> = &State<Acc>(threads);
  return *Shared<Acc>;
}

// The workers of one stage, started and joined as the program does.
class Stage {
 public:
  Stage(const char* name, WorkerProc worker, int threads)
      : name_(name), worker_(worker), handles_(static_cast<std::size_t>(threads)) {}
  void Start() { StartStage(name_, worker_, Count(), handles_.data()); }
  void Join() { JoinStage(name_, handles_.data(), Count()); }
  void Run() {
    Start();
    Join();
  }

 private:
  int Count() const { return static_cast<int>(handles_.size()); }
  const char* name_;
  WorkerProc worker_;
  std::vector<WorkerHandle> handles_;
};

template <class Acc>
unsigned ProjectWorker(std::uintptr_t t) {
  BackProjectRows(*Shared<Acc>, static_cast<int>(t));
  return 0;
}

// One view of the back-projection stage per iteration, started and joined as the program
// does; the counter is updates (inside pixels x layers) per second and the accumulator
// traffic (one read and one write per update).
template <class Acc>
void BM_BackProjection(benchmark::State& state) {
  TomoState<Acc>& s = SharedState<Acc>(static_cast<int>(state.range(0)));
  Stage stage("BackProjection", ProjectWorker<Acc>, s.Threads);
  int view = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ViewGeometry(s, kOr, kR, (view++ * kPi) / 720);
    state.ResumeTiming();
    stage.Run();
  }
  const double updates = double(InsidePixels()) * kNl * static_cast<double>(state.iterations());
  state.counters["updates/s"] = benchmark::Counter(updates, benchmark::Counter::kIsRate);
  state.counters["bytes/s"] =
      benchmark::Counter(updates * 2 * sizeof(Acc), benchmark::Counter::kIsRate);
}

// A block of filtered views (random tables, the angles of views 0 ... B-1 of 720) and the
// tiles of the slice, as the program's schedule adds them; the block size from the plan the
// program chooses, or forced by the second argument.
template <class Acc>
struct BlockBench {
  std::vector<double> tables;
  std::vector<BlockView> views;
  std::vector<PixelTile> tiles;
  std::atomic<int> next{0};
  int count = 0;  // tiles to add per pass
};
template <class Acc>
BlockBench<Acc>* Blocks = nullptr;

template <class Acc>
unsigned BlockWorker(std::uintptr_t) {
  BlockBench<Acc>& b = *Blocks<Acc>;
  TomoState<Acc>& s = *Shared<Acc>;
  for (int j; (j = b.next.fetch_add(1)) < b.count;)
    BackProjectTile(s.F[0][0], s.N, kR, kNl, kOr, b.views.data(), static_cast<int>(b.views.size()),
                    b.tiles[static_cast<std::size_t>(j)]);
  return 0;
}

template <class Acc>
void PrepareBlock(BlockBench<Acc>& b, int views, int side) {
  std::mt19937 random(2);
  std::uniform_real_distribution<double> value(0.0, 1e-3);
  const std::size_t table = std::size_t(kNr + 1) * kNl;
  b.tables.resize(table * views);
  for (double& v : b.tables) v = value(random);
  for (int k = 0; k < views; ++k)
    b.views.push_back({b.tables.data() + table * k, std::sin((k * kPi) / 720), std::cos((k * kPi) / 720)});
  b.tiles = CircleTiles(kR, side);
}

// One block per iteration over the whole slice; updates per second as for the per-view stage.
template <class Acc>
void BM_BlockedBackProjection(benchmark::State& state) {
  TomoState<Acc>& s = SharedState<Acc>(static_cast<int>(state.range(0)));
  const BlockPlan plan = ChooseBlockPlan(s.N, kNr, kNl, sizeof(Acc), 720, static_cast<int>(state.range(1)));
  BlockBench<Acc> b;
  PrepareBlock(b, plan.views, plan.tile);
  Blocks<Acc> = &b;
  Stage stage("BackProjection", BlockWorker<Acc>, s.Threads);
  for (auto _ : state) {
    b.count = static_cast<int>(b.tiles.size());
    b.next.store(0);
    stage.Run();
  }
  const double updates = double(InsidePixels()) * kNl * plan.views * state.iterations();
  state.counters["updates/s"] = benchmark::Counter(updates, benchmark::Counter::kIsRate);
  state.counters["views"] = plan.views;
}

// The same arithmetic with the accumulators held in registers: one pixel and a block of 16
// views, added again and again, so that its 64 accumulators are loaded and stored once per
// 16 views and its filtered rows stay in the first-level cache: the compute bound of one core.
template <class Acc>
void BM_RegisterBound(benchmark::State& state) {
  TomoState<Acc>& s = State<Acc>(1);
  BlockBench<Acc> b;
  PrepareBlock(b, 16, 32);
  const PixelTile tile{kR - 100, kR - 99, kR + 50, kR + 51};
  for (auto _ : state) BackProjectTile(s.F[0][0], s.N, kR, kNl, kOr, b.views.data(), 16, tile);
  state.counters["updates/s"] =
      benchmark::Counter(double(kNl) * 16 * state.iterations(), benchmark::Counter::kIsRate);
}

unsigned ConvolveWorker(std::uintptr_t t) {
  ConvolveLayers(*Shared<float>, static_cast<int>(t));
  return 0;
}

// One view of the convolution stage (64 layers) with the geometry on the main thread while
// the workers run, as in the program.
void BM_ConvolutionAndGeometry(benchmark::State& state) {
  TomoState<float>& s = SharedState<float>(static_cast<int>(state.range(0)));
  Stage stage("Convolution", ConvolveWorker, s.Threads);
  int view = 0;
  for (auto _ : state) {
    stage.Start();
    ViewGeometry(s, kOr, kR, (view++ * kPi) / 720);
    stage.Join();
  }
}

void BM_Convolution(benchmark::State& state) {
  Stage stage("Convolution", ConvolveWorker, SharedState<float>(static_cast<int>(state.range(0))).Threads);
  for (auto _ : state) stage.Run();
}

// The filtering of one view's 64 layers as a reader of the blocked schedule does it, four
// layers at a time in vector lanes, on one thread.
void BM_FilterView(benchmark::State& state) {
  TomoState<float>& s = State<float>(1);
  std::vector<double> table(std::size_t(kNr + 1) * kNl);
  std::vector<Complex> work(static_cast<std::size_t>(s.N2));
  std::vector<LaneComplex> lanes(static_cast<std::size_t>(s.N2));
  for (auto _ : state) {
    FilterView(s, s.P, table.data(), work.data(), lanes.data());
    benchmark::DoNotOptimize(table.data());
  }
}

void BM_Geometry(benchmark::State& state) {
  TomoState<float>& s = State<float>(1);
  int view = 0;
  for (auto _ : state) ViewGeometry(s, kOr, kR, (view++ * kPi) / 720);
}

// STREAM triad a[i] = b[i] + q * c[i] over arrays as large as the float accumulator block,
// split into contiguous parts among the threads, started and joined like the stages;
// counted as 24 bytes per element as STREAM counts it.
struct TriadArrays {
  std::vector<double> a, b, c;
  int threads = 1;
};
TriadArrays Triad;

unsigned TriadWorker(std::uintptr_t t) {
  const std::size_t n = Triad.a.size(), T = static_cast<std::size_t>(Triad.threads);
  const std::size_t begin = n * t / T, end = n * (t + 1) / T;
  double* __restrict pa = Triad.a.data();
  const double* __restrict pb = Triad.b.data();
  const double* __restrict pc = Triad.c.data();
  for (std::size_t i = begin; i < end; ++i) pa[i] = pb[i] + 3.0 * pc[i];
  return 0;
}

void BM_Triad(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const std::size_t n = std::size_t(2 * kR + 1) * (2 * kR + 1) * kNl / 2;  // doubles
  if (Triad.a.empty()) {
    Triad.a.assign(n, 0.0);
    Triad.b.assign(n, 1.0);
    Triad.c.assign(n, 2.0);
  }
  Triad.threads = threads;
  Stage stage("Triad", TriadWorker, threads);
  for (auto _ : state) {
    stage.Run();
    benchmark::DoNotOptimize(Triad.a.data());
  }
  const double bytes = 24.0 * n * static_cast<double>(state.iterations());
  state.counters["bytes/s"] = benchmark::Counter(bytes, benchmark::Counter::kIsRate);
}

int AllCores() { return static_cast<int>(std::thread::hardware_concurrency()); }

extern "C" char** environ;

// Runs a program to its end; its exit status.
int Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A whole tomocast_u16 run of the reference job: 720 phantom views of 1023 x 64 (float32
// RI, made once into the build tree), all 64 layers, 1023 x 1023 slices, all cores. Time
// per run and slices per second.
void BM_TomocastRun(benchmark::State& state) {
  const std::string stack = std::string(TOMO_BENCH_DIR) + "/stack";
  const std::string out = std::string(TOMO_BENCH_DIR) + "/tg";
  struct stat info;
  if (stat((stack + ".names.txt").c_str(), &info) != 0) {
    mkdir(TOMO_BENCH_DIR, 0755);
    mkdir(stack.c_str(), 0755);
    if (Spawn({std::string(TOMO_BENCH_TOOLS) + "/phantom", "RI", stack, "1023", "64", "720"}) != 0) {
      state.SkipWithError("phantom stack not made");
      return;
    }
  }
  mkdir(out.c_str(), 0755);
  setenv("THREADS", std::to_string(state.range(0)).c_str(), 1);
  for (auto _ : state) {
    if (Spawn({std::string(TOMO_BENCH_BIN) + "/tomocast_u16", stack + "/", stack + ".names.txt",
               stack + ".vlr.txt", "1", "511", "0", out + "/tg%02d.tif"}) != 0) {
      state.SkipWithError("tomocast_u16 failed");
      return;
    }
  }
  state.counters["slices/s"] =
      benchmark::Counter(64.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_Triad)->Arg(1)->Arg(AllCores())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_BackProjection, float)
    ->Arg(1)->Arg(AllCores())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_BackProjection, double)
    ->Arg(1)->Arg(AllCores())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_BlockedBackProjection, float)
    ->Args({1, 0})->Args({2, 0})->Args({4, 0})->Args({8, 0})->Args({AllCores(), 0})
    ->Args({1, 4})->Args({1, 8})->Args({1, 32})->Args({AllCores(), 8})->Args({AllCores(), 32})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_BlockedBackProjection, double)
    ->Args({1, 0})->Args({AllCores(), 0})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RegisterBound, float)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_RegisterBound, double)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvolutionAndGeometry)
    ->Arg(1)->Arg(AllCores())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convolution)->Arg(1)->Arg(AllCores())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Geometry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TomocastRun)->Arg(AllCores())->UseRealTime()->Unit(benchmark::kSecond)->Iterations(3);

BENCHMARK_MAIN();
