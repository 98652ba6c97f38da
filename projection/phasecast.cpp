// PHASECAST: RI rows in place to XP, ln(baseline / value), or with PHASECAST_XT to XT, value / baseline.
#include "projection/phasecast.h"

#include <cmath>

#include "projection/marginbaseline.h"

namespace {

#ifdef PHASECAST_XT
struct Transmission {
  double Constant(double v, double b) const { return v / b; }
  double Linear(double v, double b) const { return b > 0 ? v / b : 0.0; }
};
using Convert = Transmission;
#else
struct Phase {
  double Constant(double v, double b) const { return v > 0 ? std::log(b / v) : 0.0; }
  double Linear(double v, double b) const { return b > 0 && v > 0 ? std::log(b / v) : 0.0; }
};
using Convert = Phase;
#endif

}  // namespace

void PHASECAST(int width, int height, double** rows, int left, int right) {
  // Without margins the RI values pass on unchanged.
  if (left == 0 && right == 0) return;
  margin::ConvertRows(width, height, rows, left, right, Convert{});
}
