// Kernel values, the cosine integral and the FFT of the tomogram programs against known values.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "reconstruction/tomo_fbp.h"
#include "reconstruction/tomo_kernels.h"

namespace {

struct KernelCase {
  const char* name;
  double (*h)(int);
  int n;
  double value;
  double tolerance;  // 0: the exact double
};

TEST(TomoKernels, KnownValues) {
  const KernelCase cases[] = {
      {"ramp Chesler", ramp::Chesler, 0, 0.07433940817883111, 0},
      {"ramp Chesler", ramp::Chesler, 1, 0.011839408178831112, 0},
      {"ramp Chesler", ramp::Chesler, -1, 0.011839408178831112, 0},
      {"ramp Chesler", ramp::Chesler, 2, -0.028144773233982717, 1e-17},
      {"ramp Chesler", ramp::Chesler, -2, -0.028144773233982717, 1e-17},
      {"ramp Chesler", ramp::Chesler, 3, -0.005628954646796543, 1e-17},
      {"ramp Chesler", ramp::Chesler, -3, -0.005628954646796543, 1e-17},
      {"ramp Ramachandran", ramp::Ramachandran, 0, 0.25, 0},
      {"ramp Ramachandran", ramp::Ramachandran, 1, -1.0 / 9.869604401089358, 0},
      {"ramp Ramachandran", ramp::Ramachandran, 2, 0.0, 0},
      {"ramp Ramachandran", ramp::Ramachandran, 3, -1.0 / (9.869604401089358 * 3 * 3), 1e-18},
      {"ramp Shepp", ramp::Shepp, 0, 2.0 / 9.869604401089358, 0},
      {"ramp Shepp", ramp::Shepp, 1, 2.0 / (-3.0 * 9.869604401089358), 0},
      {"Hilbert Ramachandran", hilbert::Ramachandran, 1, 0.10132118364233778, 0},
      {"Hilbert Ramachandran", hilbert::Ramachandran, -1, -0.10132118364233778, 0},
      {"Hilbert Ramachandran", hilbert::Ramachandran, 0, 0.0, 0},
      {"Hilbert Ramachandran", hilbert::Ramachandran, 2, 0.0, 0},
      {"Hilbert Ramachandran", hilbert::Ramachandran, -4, 0.0, 0},
      {"Hilbert Shepp", hilbert::Shepp, 0, 0.0, 0},
      {"Hilbert Shepp", hilbert::Shepp, 1, 0.0896196255143104, 1e-15},
      {"Hilbert Shepp", hilbert::Shepp, -1, -0.0896196255143104, 1e-15},
      {"Hilbert Chesler", hilbert::Chesler, 0, 0.0, 0},
      {"Hilbert Chesler", hilbert::Chesler, 1, 1.0 / 19.739208802178716, 0},
      {"Hilbert Chesler", hilbert::Chesler, 2, (2.0 / 3.0) / 19.739208802178716, 0},
  };
  for (const KernelCase& c : cases) {
    const double v = c.h(c.n);
    if (c.tolerance == 0)
      EXPECT_EQ(v, c.value) << c.name << " at " << c.n;
    else
      EXPECT_NEAR(v, c.value, c.tolerance) << c.name << " at " << c.n;
  }
}

// Ramp kernels are even in n, Hilbert kernels odd; every window lowers the unwindowed
// kernel's centre and the windowed ramps keep a zero mean response (sum close to 0).
TEST(TomoKernels, SymmetryAndZeroFrequency) {
  double (*const even[])(int) = {ramp::Ramachandran, ramp::Shepp, ramp::Chesler};
  double (*const odd[])(int) = {hilbert::Ramachandran, hilbert::Shepp, hilbert::Chesler};
  for (auto h : even) {
    double sum = h(0);
    for (int n = 1; n <= 200000; ++n) {
      ASSERT_EQ(h(n), h(-n)) << n;
      sum += 2 * h(n);
    }
    EXPECT_NEAR(sum, 0.0, 1e-5);
  }
  // The Hilbert Shepp formula is odd only to rounding: ln(p/m) and Ci(a) - Ci(b) change
  // their operands, not just their sign.
  for (auto h : odd)
    for (int n = 0; n <= 300; ++n) ASSERT_NEAR(h(n), -h(-n), 1e-16) << n;
  for (int n = 0; n <= 300; ++n)
    ASSERT_EQ(hilbert::Chesler(n), -hilbert::Chesler(-n)) << n;
}

TEST(TomoKernels, CosineIntegral) {
  const struct {
    double x, ci;
  } cases[] = {{0.1, -1.7278683866572966}, {1.0, 0.3374039229009681},
               {1.5707963267948966, 0.47200065143956865}, {4.0, -0.14098169788693041},
               {4.71238898038469, -0.19840756069235804}, {5.0, -0.19002974965664387},
               {10.0, -0.04545643300445537}, {100.0, -0.005148825142610493}};
  for (const auto& c : cases) EXPECT_NEAR(Ci(c.x), c.ci, 4e-16 + 1e-14 * std::fabs(c.ci)) << c.x;
}

FilterState Sized(int nr) {
  FilterState s;
  SetTransformSize(s, nr);
  return s;
}

TEST(TomoFFT, Sizes) {
  const int cases[][3] = {{2, 2, 4}, {3, 4, 8}, {4, 4, 8}, {5, 8, 16}, {1023, 1024, 2048},
                          {1024, 1024, 2048}, {1025, 2048, 4096}};
  for (const auto& c : cases) {
    const FilterState s = Sized(c[0]);
    EXPECT_EQ(s.N1, c[1]) << c[0];
    EXPECT_EQ(s.N2, c[2]) << c[0];
  }
}

// The forward transform against the direct sum, and the unscaled inverse giving N2 times the
// input, for lengths from 4 to 2048.
TEST(TomoFFT, MatchesDirectTransform) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (int nr : {2, 3, 8, 100, 1024}) {
    FilterState s = Sized(nr);
    std::vector<Complex> e(s.N2), x(s.N2);
    s.E = e.data();
    for (int k = 0; k < s.N2; ++k) {
      const double a = (k * kPi) / s.N2;
      e[k] = {std::cos(a), std::sin(a)};
    }
    for (Complex& c : x) c = {value(random), value(random)};
    std::vector<Complex> y = x;
    FFT(s, y.data());
    double worst = 0;
    for (int k = 0; k < s.N2; ++k) {
      std::complex<double> sum = 0;
      for (int n = 0; n < s.N2; ++n)
        sum += std::complex<double>(x[n].re, x[n].im) *
               std::polar(1.0, -2.0 * kPi * double(n) * k / s.N2);
      worst = std::fmax(worst, std::abs(sum - std::complex<double>(y[k].re, y[k].im)));
    }
    EXPECT_LT(worst, 1e-12 * s.N2) << "N2 " << s.N2;
    InverseFFT(s, y.data());
    for (int n = 0; n < s.N2; ++n) {
      ASSERT_NEAR(y[n].re, s.N2 * x[n].re, 1e-12 * s.N2) << n;
      ASSERT_NEAR(y[n].im, s.N2 * x[n].im, 1e-12 * s.N2) << n;
    }
  }
}

// Length 4 by hand: 1, 2, 3, 4 gives 10, -2 + 2i, -2, -2 - 2i up to the twiddle
// cos(pi/2) = 6e-17, which the butterfly a -/+ t leaves in the last bit of entry 3 only.
TEST(TomoFFT, LengthFourByHand) {
  FilterState s = Sized(2);
  std::vector<Complex> e(4), x = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
  s.E = e.data();
  for (int k = 0; k < 4; ++k) e[k] = {std::cos((k * kPi) / 4), std::sin((k * kPi) / 4)};
  FFT(s, x.data());
  const double t = e[2].re * -2.0;  // the product's real part in the last butterfly
  const double expected[4][2] = {{10, 0}, {-2 + t, 2}, {-2, 0}, {-2 - t, -2}};
  EXPECT_EQ(-2 + t, -2.0);
  EXPECT_NE(-2 - t, -2.0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(x[k].re, expected[k][0]) << k;
    EXPECT_EQ(x[k].im, expected[k][1]) << k;
  }
}

}  // namespace
