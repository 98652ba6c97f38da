// Benchmarks of the tomogram stages (back projection, convolution, geometry) against a STREAM triad.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "reconstruction/threads.h"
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
  const int threads = static_cast<int>(state.range(0));
  TomoState<Acc>& s = State<Acc>(threads);
  Shared<Acc> = &s;
  std::vector<WorkerHandle> handles(threads);
  int view = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ViewGeometry(s, kOr, kR, (view++ * kPi) / 720);
    state.ResumeTiming();
    StartStage("BackProjection", ProjectWorker<Acc>, threads, handles.data());
    JoinStage("BackProjection", handles.data(), threads);
  }
  const double updates = double(InsidePixels()) * kNl * state.iterations();
  state.counters["updates/s"] = benchmark::Counter(updates, benchmark::Counter::kIsRate);
  state.counters["bytes/s"] =
      benchmark::Counter(updates * 2 * sizeof(Acc), benchmark::Counter::kIsRate);
}

unsigned ConvolveWorker(std::uintptr_t t) {
  ConvolveLayers(*Shared<float>, static_cast<int>(t));
  return 0;
}

// One view of the convolution stage (64 layers) with the geometry on the main thread while
// the workers run, as in the program.
void BM_ConvolutionAndGeometry(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  TomoState<float>& s = State<float>(threads);
  Shared<float> = &s;
  std::vector<WorkerHandle> handles(threads);
  int view = 0;
  for (auto _ : state) {
    StartStage("Convolution", ConvolveWorker, threads, handles.data());
    ViewGeometry(s, kOr, kR, (view++ * kPi) / 720);
    JoinStage("Convolution", handles.data(), threads);
  }
}

void BM_Convolution(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  Shared<float> = &State<float>(threads);
  std::vector<WorkerHandle> handles(threads);
  for (auto _ : state) {
    StartStage("Convolution", ConvolveWorker, threads, handles.data());
    JoinStage("Convolution", handles.data(), threads);
  }
}

void BM_Geometry(benchmark::State& state) {
  TomoState<float>& s = State<float>(1);
  int view = 0;
  for (auto _ : state) ViewGeometry(s, kOr, kR, (view++ * kPi) / 720);
}

// STREAM triad a[i] = b[i] + q * c[i] over arrays as large as the float accumulator block,
// split into contiguous parts among the threads; counted as 24 bytes per element like STREAM.
void BM_Triad(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const std::size_t n = std::size_t(2 * kR + 1) * (2 * kR + 1) * kNl / 2;  // doubles
  static std::vector<double> a, b, c;
  if (a.empty()) {
    a.assign(n, 0.0);
    b.assign(n, 1.0);
    c.assign(n, 2.0);
  }
  for (auto _ : state) {
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([t, threads, n] {
        const std::size_t begin = n * t / threads, end = n * (t + 1) / threads;
        double* __restrict pa = a.data();
        const double* __restrict pb = b.data();
        const double* __restrict pc = c.data();
        for (std::size_t i = begin; i < end; ++i) pa[i] = pb[i] + 3.0 * pc[i];
      });
    for (std::thread& w : workers) w.join();
    benchmark::DoNotOptimize(a.data());
  }
  state.counters["bytes/s"] =
      benchmark::Counter(24.0 * n * state.iterations(), benchmark::Counter::kIsRate);
}

int AllCores() { return static_cast<int>(std::thread::hardware_concurrency()); }

}  // namespace

BENCHMARK(BM_Triad)->Arg(1)->Arg(AllCores())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_BackProjection, float)
    ->Arg(1)->Arg(AllCores())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_BackProjection, double)
    ->Arg(1)->Arg(AllCores())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvolutionAndGeometry)
    ->Arg(1)->Arg(AllCores())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convolution)->Arg(1)->Arg(AllCores())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Geometry)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
