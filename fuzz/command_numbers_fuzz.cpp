// Fuzz target: the command-line number readers take any text, the integer one as an independent decimal scan gives it.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imageio/args.h"
#include "imageio/error.h"

namespace {

// The integer rule written out: C white space, one sign, decimal digits, the value held at the
// bounds of int (the running value is held just beyond them, so it never overflows).
int DecimalScan(const char* p) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > 1LL << 32) v = 1LL << 32;
  }
  if (negative) v = -v;
  return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

bool SameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

// The input is the SDD text, a zero byte and the Dp text (without a zero byte, Dp is empty);
// the first text also goes through both readers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = bytes.find('\0');
  const std::string first = bytes.substr(0, cut);
  const std::string second = cut == std::string::npos ? std::string() : bytes.substr(cut + 1);
  const char* sdd = first.c_str();
  const char* dp = second.c_str();
  if (AtoiClamped(sdd) != DecimalScan(sdd)) std::abort();
  const double value = Atof(sdd), interval = Atof(dp);
  // The bound on |Dp|: refused at or below it, or only below it.
  const auto nearZero = [interval](DpBound bound) {
    return bound == DpBound::kRefused ? std::fabs(interval) <= 1e-9 : std::fabs(interval) < 1e-9;
  };
  for (DpBound bound : {DpBound::kRefused, DpBound::kAccepted}) {
    try {
      const double factor = RefractionFactor(sdd, dp, bound);
      // What passes is two distances off their bounds (or NaN), and the factor is Dp / SDD.
      if (value < 1e-9 || nearZero(bound) || !SameDouble(factor, interval / value)) std::abort();
    } catch (const Failure& f) {
      // SDD is checked first, then Dp.
      const bool sddFailed = value < 1e-9;
      if (f.line != (sddFailed ? "bad sample-detector distance."
                               : "bad interval of detectors on refraction profile.") ||
          (!sddFailed && !nearZero(bound)))
        std::abort();
    }
  }
  return 0;
}
