// GRADFORGE: RR rows to DPC rows in place, (value - margin baseline) times the factor.
#include "projection/gradforge.h"

#include "projection/marginbaseline.h"

namespace {

struct Difference {
  double factor;
  double Constant(double v, double b) const { return v > 0 ? (v - b) * factor : 0.0; }
  double Linear(double v, double b) const { return b > 0 && v > 0 ? (v - b) * factor : 0.0; }
};

}  // namespace

void GRADFORGE(int width, int height, double** rows, int left, int right, double factor) {
  if (width <= 0 || height <= 0) return;
  if (left == 0 && right == 0) {
    // No margins, no baseline: every value is scaled, whatever it is.
    for (int y = 0; y < height; ++y) {
      double* row = rows[y];
      for (int x = 0; x < width; ++x) row[x] = row[x] * factor;
    }
    return;
  }
  margin::ConvertRows(width, height, rows, left, right, Difference{factor});
}
