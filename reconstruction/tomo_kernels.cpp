// The six convolution kernels of the tomogram programs and the cosine integral of the Hilbert Shepp kernel.
#include "reconstruction/tomo_kernels.h"

#include <cmath>
#include <cstdlib>

namespace {

// Each kernel turns an integer offset n into one filter weight in closed form and keeps no state,
// so calls may come in any order. SetKernelSpectrum receives one of them as a function pointer and
// samples it at n = -N1 ... N1 - 1. The ramp forms are even in n, the Hilbert forms odd. Of the
// six, hilbert::Shepp alone needs Ci, which evaluates its rational approximations through Horner.
constexpr double kPi = 3.141592653589793;
constexpr double kPi2 = 9.869604401089358;    // pi squared
constexpr double k2Pi2 = 19.739208802178716;  // 2 pi squared

// Horner's rule from the highest power; c[0] is the constant term.
template <int Count>
double Horner(const double (&c)[Count], double u) {
  // Coefficients {1, 2, 3} at u = 2 give 3, then 3 * 2 + 2 = 8, then 8 * 2 + 1 = 17.
  double v = c[Count - 1];
  for (int i = Count - 2; i >= 0; --i) v = v * u + c[i];
  return v;
}

}  // namespace

namespace ramp {

double Ramachandran(int n) {
  if (n == 0) return 0.25;
  if (n % 2 == 0) return 0.0;
  // Squaring in double avoids the int overflow that n * n would reach beyond 46340.
  const double x = n;
  return -1.0 / ((kPi2 * x) * x);
}

double Shepp(int n) {
  const double x = n;
  // 4 * n * n is never 1 for an integer n, so the divisor cannot be zero; n = 0 simply gives 2 /
  // pi^2.
  return 2.0 / ((1.0 - x * (4.0 * x)) * kPi2);
}

// Equals half of Ramachandran(n) plus a quarter of each neighbour's value. Its 1/4 at offset 0
// breaks the general pattern, so n = 0 and n = 1 or -1 need constants: for n = 1, -1/(2 pi^2) +
// 1/16.
double Chesler(int n) {
  if (n == 0) return 0.07433940817883111;          // 1/8 - 1/(2 pi^2)
  if (n == 1 || n == -1) return 0.011839408178831112;  // 1/16 - 1/(2 pi^2)
  const double x = n;
  if (n % 2 != 0) return -1.0 / ((k2Pi2 * x) * x);
  return -(x * x + 1.0) / ((k2Pi2 * (x * x - 1.0)) * (x * x - 1.0));
}

}  // namespace ramp

namespace hilbert {

double Ramachandran(int n) {
  // Parity is compared with 0 because the remainder of a negative odd n is -1. This also returns
  // before n = 0 could divide.
  if (n % 2 == 0) return 0.0;
  const double x = n;
  return 1.0 / (x * kPi2);
}

double Shepp(int n) {
  // Both are odd and at least 1, which keeps the logarithm and Ci in their domain. Negating n
  // swaps them and flips the result's sign; n = 0 gives 0.
  const double p = std::abs(2.0 * n + 1.0), m = std::abs(2.0 * n - 1.0);
  const double a = (m * kPi) * 0.5, b = (p * kPi) * 0.5;
  return (std::log(p / m) + (Ci(a) - Ci(b))) / k2Pi2;
}

double Chesler(int n) {
  const double x = n;
  if (n % 2 != 0) return (1.0 / x) / k2Pi2;
  // Here n is even, so x * x - 1 cannot be zero.
  return (x / (x * x - 1.0)) / k2Pi2;
}

}  // namespace hilbert

double Ci(double x) {
  static const double A[] = {-0.25,
                             7.518515244388983e-3,
                             -1.275283422402677e-4,
                             1.052973638462392e-6,
                             -4.68889508144848e-9,
                             1.0648080289118924e-11,
                             -9.937284888575855e-15};
  static const double B[] = {1.0,
                             0.011592605689110734,
                             6.721268008142544e-5,
                             2.5553327708612963e-7,
                             6.970712957609589e-10,
                             1.3853635277277863e-12,
                             1.8910605471305976e-15,
                             1.3975961673137686e-18};
  static const double Fn[] = {1.0,
                              744.4370681619367,
                              196396.37289514687,
                              23775031.012543183,
                              1430734038.2127464,
                              43373623887.04325,
                              640533830574.022,
                              4209681805710.7695,
                              10079518298036.857,
                              4948166881999.52,
                              -494701168645.41595};
  static const double Fd[] = {1.0,
                              746.4370681619276,
                              197865.24703158395,
                              24153567.016512685,
                              1474789521.9298546,
                              45859511584.77658,
                              708501308149.5154,
                              5060844645934.751,
                              14346854917158.102,
                              11153549350991.426};
  static const double Gn[] = {1.0,
                              813.5952011516862,
                              235239.1816264782,
                              31255757.079577874,
                              2062975951.4676335,
                              68305220542.3625,
                              1090495284503.6278,
                              7576645832578.344,
                              18100448746466.457,
                              6432916131430.495,
                              -1365171376708.7168};
  static const double Gd[] = {1.0,
                              819.5952011514515,
                              240036.75283557878,
                              32602666.164709084,
                              2233555432.7809935,
                              78746501734.183,
                              1398667106964.1458,
                              11716472337173.66,
                              40183908730765.664,
                              39965325788749.08};
  constexpr double kGamma = 0.5772156649015329;
  if (x <= 4.0) {
    const double u = x * x;
    // As x nears 0 the quotient tends to -1/4, the leading x^2 term of the series.
    return (kGamma + std::log(x)) + u * Horner(A, u) / Horner(B, u);
  }
  // Above 4, y stays below 1/16, so the polynomials remain bounded however large x grows.
  const double y = 1.0 / (x * x);
  const double f = Horner(Fn, y) / (x * Horner(Fd, y));
  const double g = y * Horner(Gn, y) / Horner(Gd, y);
  return f * std::sin(x) - g * std::cos(x);
}
