// Readers of the numbers on the programs' command lines, each named for the conversion rule it keeps.
#include "imageio/args.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "imageio/error.h"

int AtoiClamped(const char* text) {
  // strtol is atoi's conversion with a defined result on overflow (LONG_MIN or LONG_MAX).
  const long v = std::strtol(text, nullptr, 10);
  return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

double Atof(const char* text) { return std::strtod(text, nullptr); }

double RefractionFactor(const char* sdd, const char* dp, DpBound bound) {
  const double SDD = Atof(sdd);
  if (SDD < 1e-9) Error("bad sample-detector distance.");
  const double Dp = Atof(dp);
  const bool tooNear =
      bound == DpBound::kRefused ? -1e-9 <= Dp && Dp <= 1e-9 : std::fabs(Dp) < 1e-9;
  if (tooNear) Error("bad interval of detectors on refraction profile.");
  return Dp / SDD;
}

LayerRange ReadLayerRange(const char* const* operands, int height) {
  LayerRange range{0, height - 1};
  if (operands) {
    range.first = AtoiClamped(operands[0]);
    range.last = AtoiClamped(operands[1]);
    if (range.first < 0 || range.last >= height || range.last < range.first)
      Error("bad layer range.");
  }
  return range;
}
