// The blocked schedule against the per-view stages: the same bits for every block size and worker count, failures in view order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imageio/error.h"
#include "reconstruction/tomo_fbp.h"
#include "reconstruction/tomo_kernels.h"
#include "reconstruction/tomo_schedule.h"
#include "tests/support/tomo_state.h"

namespace {

// Views made of values that depend only on the view, the layer and the detector; a view
// may be narrower than Nr (zeros on the right) or shorter than the layers (zero rows).
// Heavy views say that a read holds more memory than there is, so only two hands read.
class Synthetic : public ViewSource {
 public:
  Synthetic(int nr, int nl, bool heavy = false) : nr_(nr), nl_(nl), heavy_(heavy) {}
  double ReadBytes() const override { return heavy_ ? 1e18 : 0.0; }
  static double Value(int i, int l, int x) {
    std::uint32_t h = static_cast<std::uint32_t>(i * 7919 + l * 104729 + x * 1299709) * 2654435761u;
    return static_cast<double>(h >> 8) / 16777216.0 - 0.25;
  }
  void Fill(int i, double* const* P) const {
    const int width = i % 3 == 1 ? nr_ / 2 + 1 : nr_;  // every third view narrow
    const int height = i % 4 == 2 ? nl_ / 2 : nl_;      // some views short
    for (int l = 0; l < nl_; ++l)
      for (int x = 0; x < nr_; ++x) P[l][x] = l < height && x < width ? Value(i, l, x) : 0.0;
  }
  void Load(int i, double* const* P) override { Fill(i, P); }

 private:
  int nr_, nl_;
  bool heavy_;
};

template <class Acc>
struct Slices : AllocatedTomoState<Acc> {
  using AllocatedTomoState<Acc>::s;
  double Or;
  Slices(int nr, int nl, double orValue, int threads)
      : AllocatedTomoState<Acc>(nr, nl, orValue, threads), Or(orValue) {}
  std::vector<Acc> Values() const {
    const Acc* f = s.F[0][0];
    return std::vector<Acc>(f, f + static_cast<std::size_t>(s.N) * s.N * s.Nl);
  }
};

double Angle(int i, int nUsed, double angle0) {
  return (static_cast<double>(i) * kPi) / nUsed + angle0;
}

// The per-view design: each view filtered, its geometry computed, then added.
template <class Acc>
std::vector<Acc> PerView(int nr, int nl, double Or, int nUsed, double angle0) {
  Slices<Acc> run(nr, nl, Or, 1);
  run.s.f4cbp = ((1.0 / run.s.N2) * kPi) / nUsed;
  Synthetic views(nr, nl);
  for (int i = 0; i < nUsed; ++i) {
    views.Fill(i, run.s.P);
    ConvolveLayers(run.s, 0);
    ViewGeometry(run.s, Or, run.r, Angle(i, nUsed, angle0));
    BackProjectRows(run.s, 0);
  }
  return run.Values();
}

template <class Acc>
std::vector<Acc> Blocked(int nr, int nl, double Or, int nUsed, double angle0, int threads,
                         int block, bool heavy) {
  Slices<Acc> run(nr, nl, Or, threads);
  run.s.f4cbp = ((1.0 / run.s.N2) * kPi) / nUsed;
  Synthetic views(nr, nl, heavy);
  std::vector<WorkerHandle> handles(static_cast<std::size_t>(threads));
  ReconstructViews(run.s, RunGeometry{Or, run.r, angle0, nUsed}, views, handles.data(), block);
  return run.Values();
}

struct Size {
  int nr, nl;
  double Or;
  int views;
};

// One pixel; more workers than rows; an odd layer count (groups of 4 and the rest); one
// view; layer counts that use every group width (32 + 16 + 8 + 4 + 2); an axis off centre.
const Size kSizes[] = {{2, 1, 0.5, 3},   {9, 3, 4.0, 5},    {37, 5, 18.0, 23}, {16, 7, 7.5, 1},
                       {24, 62, 11.0, 9}, {40, 33, 23.25, 13}};

template <class Acc>
void ExpectSameBits() {
  for (const Size& z : kSizes) {
    const std::vector<Acc> reference = PerView<Acc>(z.nr, z.nl, z.Or, z.views, 0.3);
    for (int threads : {1, 3, 16})
      for (int block : {1, 2, 5, 16, 0})
        for (bool heavy : {false, true}) {
          const std::vector<Acc> got =
              Blocked<Acc>(z.nr, z.nl, z.Or, z.views, 0.3, threads, block, heavy);
          ASSERT_EQ(got.size(), reference.size());
          ASSERT_EQ(std::memcmp(got.data(), reference.data(), got.size() * sizeof(Acc)), 0)
              << "Nr " << z.nr << " Nl " << z.nl << " views " << z.views << " threads "
              << threads << " block " << block << " heavy " << heavy;
        }
  }
}

TEST(TomoSchedule, FloatSlicesBitIdenticalToPerView) { ExpectSameBits<float>(); }
TEST(TomoSchedule, DoubleSlicesBitIdenticalToPerView) { ExpectSameBits<double>(); }

// Views 3 and 5 fail and every view warns: the warnings of views 0 to 3 come out in view
// order, then the failure of view 3, whatever the block size and the number of workers.
class Failing : public Synthetic {
 public:
  using Synthetic::Synthetic;
  void Load(int i, double* const* P) override {
    Warning("view " + std::to_string(i) + " (warning).");
    if (i == 3 || i == 5) Error("view " + std::to_string(i) + " : bad.");
    Fill(i, P);
  }
};

TEST(TomoSchedule, FirstFailureInViewOrder) {
  for (int threads : {1, 4, 9})
    for (int block : {1, 2, 4, 8})
      for (bool heavy : {false, true}) {
        Slices<float> run(12, 2, 5.5, threads);
        run.s.f4cbp = 1.0;
        Failing views(12, 2, heavy);
        std::vector<WorkerHandle> handles(static_cast<std::size_t>(threads));
        testing::internal::CaptureStderr();
        std::string line;
        try {
          ReconstructViews(run.s, RunGeometry{5.5, run.r, 0.0, 8}, views, handles.data(), block);
        } catch (const Failure& f) {
          line = f.line;
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(line, "view 3 : bad.") << threads << " " << block << " " << heavy;
        EXPECT_EQ(err,
                  "view 0 (warning).\nview 1 (warning).\nview 2 (warning).\nview 3 (warning).\n")
            << threads << " " << block << " " << heavy;
      }
}

}  // namespace
