// Convolution and back-projection stages, view geometry and a whole reconstruction of the phantom, in process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "reconstruction/tomo_fbp.h"
#include "reconstruction/tomo_kernels.h"
#include "reconstruction/tomo_phantom.h"
#include "reconstruction/tomo_range.h"
#include "tests/support/tomo_state.h"

namespace {

// A state with all arrays allocated and initialised as the program does it, f4cbp 1.
template <class Acc>
struct Stage : AllocatedTomoState<Acc> {
  using AllocatedTomoState<Acc>::s;
  Stage(int nr, int nl, double Or, int threads, double (*h)(int) = ramp::Chesler)
      : AllocatedTomoState<Acc>(nr, nl, Or, threads, h) {
    s.f4cbp = 1.0;
  }
  void Convolve() {
    for (int t = 0; t < s.Threads; ++t) ConvolveLayers(s, t);
  }
  void Project() {
    for (int t = 0; t < s.Threads; ++t) BackProjectRows(s, t);
  }
  std::vector<double> QValues() const {
    std::vector<double> q;
    for (int j = 0; j < s.Nr; ++j)
      for (int l = 0; l < s.Nl; ++l) q.push_back(s.Q[j][l]);
    return q;
  }
};

double Delta(int n) { return n == 0 ? 1.0 : 0.0; }

// With a unit kernel the stage neither shifts nor wraps: Q[j][l] = f4cbp * N2 * P[l][j], also
// when Nr is itself a power of two (no zeros after the data) and when Nr = 2.
TEST(TomoConvolution, DeltaKernelNeitherShiftsNorWraps) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (int nr : {2, 5, 8}) {
    Stage<float> st(nr, 3, 0.5, 2, Delta);
    st.s.f4cbp = 0.25;
    for (int l = 0; l < 3; ++l)
      for (int i = 0; i < nr; ++i) st.s.P[l][i] = value(random);
    st.Convolve();
    for (int l = 0; l < 3; ++l)
      for (int j = 0; j < nr; ++j)
        ASSERT_NEAR(st.s.Q[j][l], 0.25 * st.s.N2 * st.s.P[l][j], 1e-13) << nr << " " << j;
    EXPECT_EQ(st.s.Q[nr], st.s.Q[0]);
  }
}

// A single value at the last detector gives h(j - Nr + 1) at every detector j, with no
// wrapped term, whether or not Nr is a power of two.
TEST(TomoConvolution, LastDetectorGivesShiftedKernel) {
  for (int nr : {6, 8}) {
    Stage<float> st(nr, 1, 1.0, 1);
    for (int i = 0; i < nr; ++i) st.s.P[0][i] = i == nr - 1 ? 1.0 : 0.0;
    st.Convolve();
    for (int j = 0; j < nr; ++j)
      EXPECT_NEAR(st.s.Q[j][0], st.s.N2 * ramp::Chesler(j - nr + 1), 1e-13) << nr << " " << j;
  }
}

// The linear convolution with the kernel, scaled by f4cbp * N2; the same bits whatever the
// number of workers (also more workers than layers, one layer with several workers, and
// layer counts that split into groups of every size).
TEST(TomoConvolution, LinearConvolutionIndependentOfWorkers) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> value(0.0, 2.0);
  for (int nl : {1, 5, 20, 64}) {
    std::vector<double> reference;
    for (int threads : {1, 3, 9}) {
      Stage<double> st(37, nl, 18.0, threads);
      random.seed(11);
      for (int l = 0; l < nl; ++l)
        for (int i = 0; i < 37; ++i) st.s.P[l][i] = value(random);
      st.s.f4cbp = 0.5;
      std::memset(st.s.Q[0], 0xff, sizeof(double) * 37 * nl);  // NaN until written
      st.Convolve();
      if (reference.empty()) {
        reference = st.QValues();
        for (int l = 0; l < nl; ++l)
          for (int j = 0; j < 37; ++j) {
            double sum = 0;
            for (int i = 0; i < 37; ++i) sum += st.s.P[l][i] * ramp::Chesler(j - i);
            ASSERT_NEAR(st.s.Q[j][l], 0.5 * st.s.N2 * sum, 1e-12) << l << " " << j;
          }
      } else {
        ASSERT_EQ(std::memcmp(st.QValues().data(), reference.data(), reference.size() * 8), 0)
            << threads << " workers, " << nl << " layers";
      }
    }
  }
}

// Nr = 2 and Or = 0.5: one pixel at detector 0.5 whatever the angle.
TEST(TomoGeometry, OnePixelSlice) {
  Stage<float> st(2, 1, 0.5, 1);
  ASSERT_EQ(st.s.N, 1);
  for (double theta : {0.0, 1.0, 2.5}) {
    ViewGeometry(st.s, 0.5, st.r, theta);
    EXPECT_EQ(st.s.S4BP[0][0].index, 0);
    EXPECT_EQ(st.s.S4BP[0][0].fraction, 0.5);
  }
}

// At 0 degrees the detector coordinate is X + Or, at 90 degrees Y + Or; pixels outside the
// circle keep index -1; Or = (Nr - 1) / 2 with an odd Nr lets the circle touch both ends.
TEST(TomoGeometry, DetectorPositions) {
  Stage<double> st(9, 1, 4.0, 1);
  ASSERT_EQ(st.r, 4);
  ViewGeometry(st.s, 4.0, 4, 0.0);
  int inside = 0;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      const BPSample b = st.s.S4BP[y][x];
      const bool in = (x - 4) * (x - 4) <= 16 - (4 - y) * (4 - y);
      if (!in) {
        EXPECT_EQ(b.index, -1) << x << "," << y;
        continue;
      }
      ++inside;
      EXPECT_EQ(b.index + b.fraction, x - 4 + 4.0);
    }
  EXPECT_EQ(inside, 49);
  EXPECT_EQ(st.s.S4BP[4][0].index, 0);
  EXPECT_EQ(st.s.S4BP[4][8].index, 8);
  EXPECT_EQ(st.s.S4BP[4][8].fraction, 0.0);
  ViewGeometry(st.s, 4.0, 4, kPi / 2);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      if (st.s.S4BP[y][x].index >= 0) {
        EXPECT_NEAR(st.s.S4BP[y][x].index + st.s.S4BP[y][x].fraction, 4 - y + 4.0, 1e-14);
      }
}

// Every record is the formula's, whichever form of the row loop the processor runs, for rows
// that start on any alignment (N odd) and for angles in every quadrant.
TEST(TomoGeometry, EveryRecordIsTheFormulas) {
  Stage<float> st(64, 1, 31.25, 1);
  for (double theta : {0.3, 1.9, 3.5, 5.2, -0.7}) {
    ViewGeometry(st.s, 31.25, st.r, theta);
    const double sn = std::sin(theta), cs = std::cos(theta);
    for (int y = 0; y < st.s.N; ++y)
      for (int x = 0; x < st.s.N; ++x) {
        const BPSample b = st.s.S4BP[y][x];
        if ((x - st.r) * (x - st.r) > st.r * st.r - (st.r - y) * (st.r - y)) {
          ASSERT_EQ(b.index, -1);
          continue;
        }
        const double t = (double(x - st.r) * cs + 31.25) + double(st.r - y) * sn;
        ASSERT_EQ(b.index, static_cast<std::int32_t>(t)) << x << "," << y;
        ASSERT_EQ(b.fraction, t - static_cast<std::int32_t>(t)) << x << "," << y;
      }
  }
}

// An angle that is not a number makes the slices NaN instead of reading outside Q.
TEST(TomoGeometry, AngleNotANumber) {
  Stage<float> st(9, 2, 4.0, 1);
  ViewGeometry(st.s, 4.0, 4, std::nan(""));
  st.Project();
  EXPECT_TRUE(std::isnan(st.s.F[4][4][1]));
  EXPECT_EQ(st.s.F[0][0][0], 0.0f);
}

template <class Acc>
void SetSample(Stage<Acc>& st, int x, int y, int index, double fraction) {
  st.s.S4BP[y][x] = {index, fraction};
}

// Interpolation between the two detector rows; fraction 0 takes q0 alone, and the last
// detector with fraction 0 takes nothing of the guard row; index -1 stays 0; more workers
// than rows still handle each row once.
TEST(TomoBackProjection, InterpolatesAndSkipsOutside) {
  for (int threads : {1, 2, 7}) {
    Stage<double> st(4, 2, 1.5, threads);  // r = 1, N = 3
    for (int j = 0; j < 4; ++j)
      for (int l = 0; l < 2; ++l) st.s.Q[j][l] = 10.0 * j + l + 1;
    st.s.Q[0][0] = 1e300;  // the guard row Q[4] is Q[0]
    SetSample(st, 1, 1, 1, 0.25);
    SetSample(st, 0, 1, 2, 0.0);
    SetSample(st, 2, 1, 3, 0.0);
    SetSample(st, 1, 0, -1, 0.5);
    SetSample(st, 1, 2, 1, 0.5);
    for (int view = 0; view < 2; ++view) st.Project();
    EXPECT_EQ(st.s.F[1][1][0], 2 * (11.0 * 0.75 + 21.0 * 0.25));
    EXPECT_EQ(st.s.F[1][1][1], 2 * (12.0 * 0.75 + 22.0 * 0.25));
    EXPECT_EQ(st.s.F[1][0][0], 2 * 21.0);
    EXPECT_EQ(st.s.F[1][2][0], 2 * 31.0);
    EXPECT_EQ(st.s.F[1][2][1], 2 * 32.0);
    EXPECT_EQ(st.s.F[0][1][0], 0.0);
    EXPECT_EQ(st.s.F[0][0][1], 0.0);  // a corner, outside the circle
    EXPECT_EQ(st.s.F[2][1][0], 2 * (11.0 * 0.5 + 21.0 * 0.5));
  }
}

// The sum is formed in double and stored in the accumulator type: 1.0 + 1.0e-8 stays 1.0 in
// float and becomes 1.00000001 in double.
TEST(TomoBackProjection, AccumulatorPrecision) {
  Stage<float> f(2, 1, 0.5, 1);
  Stage<double> d(2, 1, 0.5, 1);
  f.s.F[0][0][0] = 1.0f;
  d.s.F[0][0][0] = 1.0;
  f.s.Q[0][0] = d.s.Q[0][0] = 1.0e-8;
  f.s.Q[1][0] = d.s.Q[1][0] = 1.0e-8;
  f.Project();
  d.Project();
  EXPECT_EQ(f.s.F[0][0][0], 1.0f);
  EXPECT_EQ(d.s.F[0][0][0], 1.0 + 1.0e-8);
  EXPECT_NE(d.s.F[0][0][0], 1.0);
}

// A whole reconstruction of the phantom through the library: every stage as the program runs
// it, the same bits for 1 and 4 workers, and every interior region within 1% of its value.
template <class Acc>
std::vector<double> Reconstruct(int nr, int nl, int views, int threads) {
  const PhantomGeometry g = PhantomFor(nr);
  Stage<Acc> st(nr, nl, g.Or, threads);
  st.s.f4cbp = ((1.0 / st.s.N2) * kPi) / views;
  for (int i = 0; i < views; ++i) {
    const double theta = (double(i) * kPi) / views;
    for (int l = 0; l < nl; ++l)
      for (int x = 0; x < nr; ++x) st.s.P[l][x] = PhantomProjection(g, l, theta, x - g.Or);
    st.Convolve();
    ViewGeometry(st.s, g.Or, st.r, theta);
    st.Project();
  }
  std::vector<double> slices;
  for (int l = 0; l < nl; ++l)
    for (int y = 0; y < st.s.N; ++y)
      for (int x = 0; x < st.s.N; ++x) slices.push_back(st.s.F[y][x][l]);
  return slices;
}

// Mean of the reconstruction over the pixels that lie at least `margin` pixels inside a region
// of constant phantom value, per value; the largest deviation from the value in those pixels.
struct RegionStats {
  double sum = 0, worst = 0;
  int count = 0;
};

std::map<double, RegionStats> Regions(const PhantomGeometry& g, int layer, int n,
                                      const double* slice, double margin) {
  const int r = n / 2;
  std::map<double, RegionStats> regions;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double X = x - r, Y = r - y;
      if (X * X + Y * Y > (r - margin) * (r - margin)) continue;
      const double v = PhantomValue(g, layer, X, Y);
      bool interior = true;
      for (int k = 0; k < 16 && interior; ++k)
        interior = PhantomValue(g, layer, X + margin * std::cos(k * kPi / 8),
                                Y + margin * std::sin(k * kPi / 8)) == v;
      if (!interior) continue;
      RegionStats& s = regions[v];
      s.sum += slice[y * n + x];
      s.count += 1;
      s.worst = std::fmax(s.worst, std::fabs(slice[y * n + x] - v));
    }
  return regions;
}

TEST(TomoReconstruction, PhantomInProcess) {
  const int nr = 96, nl = 2, views = 120;
  const PhantomGeometry g = PhantomFor(nr);
  const std::vector<double> one = Reconstruct<float>(nr, nl, views, 1);
  const std::vector<double> four = Reconstruct<float>(nr, nl, views, 4);
  ASSERT_EQ(std::memcmp(one.data(), four.data(), one.size() * sizeof(double)), 0);
  const int n = static_cast<int>(std::lround(std::sqrt(one.size() / nl)));
  const double scale = 0.6 / g.R;  // the value of the large disc
  for (int l = 0; l < nl; ++l) {
    const auto regions = Regions(g, l, n, one.data() + l * n * n, 3.0);
    ASSERT_EQ(regions.size(), l == 0 ? 3u : 4u);
    for (const auto& [value, s] : regions) {
      EXPECT_NEAR(s.sum / s.count, value, 0.01 * scale) << "layer " << l << " value " << value;
      EXPECT_LT(s.worst, 0.04 * scale) << "layer " << l << " value " << value;
    }
  }
}

// The range scan joined from rows scanned on their own equals the scan of the whole image:
// NaNs anywhere but first, a NaN first value, all-NaN rows, and ties of 0 and -0 (whose first
// occurrence is the bound the statistics line prints).
TEST(SliceRange, RowPartsJoinToTheWholeScan) {
  const double nan = std::nan("");
  const std::vector<std::vector<double>> images[] = {
      {{0.0, 1.0, -2.0}, {3.0, -2.5, 0.5}},
      {{nan, 1.0, -2.0}, {3.0, -2.5, 0.5}},
      {{0.0, nan, nan}, {nan, nan, nan}, {-1.0, nan, 4.0}},
      {{nan, nan}, {nan, nan}},
      {{0.0, -0.0}, {-0.0, 0.0}},
      {{-0.0, 0.0}, {0.0, -0.0}},
      {{0.0, 0.0}, {-0.0, -1.0}, {-1.0, 0.0}},
      {{5.0}},
  };
  for (const auto& image : images) {
    std::vector<double*> rows;
    std::vector<RangeScan> parts;
    for (const auto& row : image) {
      rows.push_back(const_cast<double*>(row.data()));
      parts.push_back(ScanRowPart(row.data(), static_cast<int>(row.size())));
    }
    const int width = static_cast<int>(image[0].size()), height = static_cast<int>(image.size());
    const RangeScan whole = ScanRows(rows.data(), width, height);
    const RangeScan joined = JoinRowParts(image[0][0], parts.data(), height);
    char a[64], b[64];
    std::snprintf(a, sizeof a, "%lf %lf", whole.min, whole.max);
    std::snprintf(b, sizeof b, "%lf %lf", joined.min, joined.max);
    EXPECT_STREQ(b, a);
    EXPECT_EQ(std::signbit(joined.min), std::signbit(whole.min)) << a;
    EXPECT_EQ(std::signbit(joined.max), std::signbit(whole.max)) << a;
  }
}

}  // namespace
