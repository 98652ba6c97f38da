// GRADFORGE and PHASECAST against worked rows; built once with the XP form and once with the XT form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "projection/phasecast.h"
#ifndef CONVERTERS_XT
#include "projection/gradforge.h"
#endif

namespace {

using Rows = std::vector<std::vector<double>>;
const double NaN = std::numeric_limits<double>::quiet_NaN();

// The baseline comes first, so a value above it gives a negative logarithm, as in L(3, 4) =
// ln(3/4). The quotient is formed before the logarithm because the results are compared bit for
// bit.
double L(double b, double v) { return std::log(b / v); }

// One image with its margins and the three results expected for it: dpc from GRADFORGE, xp and xt
// from the two builds of PHASECAST. The factor goes to GRADFORGE alone. The expected rows must
// have the input's shape, since Expect takes its loop bounds from them.
struct Case {
  const char* name;
  int left, right;
  double factor;
  Rows input, dpc, xp, xt;
};

// The same bits, or both NaN: a -0.0 where +0.0 is due is a fault.
bool Same(double a, double b) {
  // NaNs can differ in sign and payload, so they are settled before the bits are compared.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  std::uint64_t x, y;
  std::memcpy(&x, &a, 8);
  std::memcpy(&y, &b, 8);
  return x == y;
}

void Expect(const Rows& got, const Rows& want) {
  for (std::size_t y = 0; y < want.size(); ++y)
    for (std::size_t x = 0; x < want[y].size(); ++x)
      EXPECT_TRUE(Same(got[y][x], want[y][x]))
          << "row " << y << " column " << x << ": " << got[y][x] << ", expected " << want[y][x];
}

const std::vector<Case>& Cases() {
  // In the first case the left mean 1 sits at column 1 and the right mean 9 at column 9, which
  // makes the baseline 0, 1, ..., 9. Column 3 then gives dpc 4 - 3 = 1, xp ln(3/4) and xt 4/3,
  // while column 0, where the baseline is 0, is expected as 0 in all three. Margins that cover the
  // row, or a negative one, take the mean of the whole row: 2, 0, 4, -1 gives 6 / 4 = 1.5, the -1
  // adding nothing to the sum but counting in the divisor.
  static const std::vector<Case> cases = {
      {"linear baseline 0, 1, ..., 9", 3, 1, 1.0,
       {{1, 1, 1, 4, 5, 6, 7, 8, 9, 9}},
       {{0, 0, -1, 1, 1, 1, 1, 1, 1, 0}},
       {{0, 0, L(2, 1), L(3, 4), L(4, 5), L(5, 6), L(6, 7), L(7, 8), L(8, 9), 0}},
       {{0, 1, 0.5, 4.0 / 3, 1.25, 1.2, 7.0 / 6, 8.0 / 7, 1.125, 1}}},
      {"linear baseline with NaN inside", 3, 1, 1.0,
       {{1, 1, 1, 4, 5, NaN, 7, 8, 9, 9}},
       {{0, 0, -1, 1, 1, 0, 1, 1, 1, 0}},
       {{0, 0, L(2, 1), L(3, 4), L(4, 5), 0, L(6, 7), L(7, 8), L(8, 9), 0}},
       {{0, 1, 0.5, 4.0 / 3, 1.25, NaN, 7.0 / 6, 8.0 / 7, 1.125, 1}}},
      {"whole row, left + right = w", 2, 2, 1.0,
       {{2, 0, 4, -1}},
       {{0.5, 0, 2.5, 0}},
       {{L(1.5, 2), 0, L(1.5, 4), 0}},
       {{4.0 / 3, 0, 8.0 / 3, -2.0 / 3}}},
      {"whole row, negative margin", -1, 0, 1.0,
       {{2, 0, 4, -1}},
       {{0.5, 0, 2.5, 0}},
       {{L(1.5, 2), 0, L(1.5, 4), 0}},
       {{4.0 / 3, 0, 8.0 / 3, -2.0 / 3}}},
      {"whole row, negative right margin beyond the width", 1, -7, 2.0,
       {{2, 0, 4, -1}, {-1, 0, -3, 0}},
       {{1, 0, 5, 0}, {0, 0, 0, 0}},
       {{L(1.5, 2), 0, L(1.5, 4), 0}, {0, 0, 0, 0}},
       {{4.0 / 3, 0, 8.0 / 3, -2.0 / 3}, {0, 0, 0, 0}}},
      {"w = 1, left = 1", 1, 0, 1.0, {{5}}, {{0}}, {{0}}, {{1}}},
      {"one column between the margins", 1, 1, 1.0,
       {{2, 5, 4}},
       {{0, 2, 0}},
       {{0, L(3, 5), 0}},
       {{1, 5.0 / 3, 1}}},
      {"left margin only; a row without a positive mean", 3, 0, 1.0,
       {{1, 2, 3, 5, 6}, {0, -1, 0, 5, 6}},
       {{-1, 0, 1, 3, 4}, {0, 0, 0, 0, 0}},
       {{L(2, 1), 0, L(2, 3), L(2, 5), L(2, 6)}, {0, 0, 0, 0, 0}},
       {{0.5, 1, 1.5, 2.5, 3}, {0, 0, 0, 0, 0}}},
      {"right mean only positive: constant baseline mR", 2, 2, 1.0,
       {{-1, 0, 3, 4, 4}},
       {{0, 0, -1, 0, 0}},
       {{0, 0, L(4, 3), 0, 0}},
       {{-0.25, 0, 0.75, 1, 1}}},
      {"zeros in the margin count in the divisor", 4, 0, 1.0,
       {{0, 4, 0, 4, 2, 8}},
       {{0, 2, 0, 2, 0, 6}},
       {{0, L(2, 4), 0, L(2, 4), 0, L(2, 8)}},
       {{0, 2, 0, 2, 1, 4}}},
      {"NaN skipped in the margin mean", 2, 0, 1.0,
       {{NaN, 4, NaN, 3}},
       {{0, 2, 0, 1}},
       {{0, L(2, 4), 0, L(2, 3)}},
       {{NaN, 2, NaN, 1.5}}},
      {"margins without a positive value", 1, 1, 1.0,
       {{-1, 5, 7, 0}, {NaN, 5, 7, NaN}},
       {{0, 0, 0, 0}, {0, 0, 0, 0}},
       {{0, 0, 0, 0}, {0, 0, 0, 0}},
       {{0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"no margins", 0, 0, -2.0,
       {{3, 0, -1, NaN, -0.0}},
       {{-6, -0.0, 2, NaN, 0}},
       {{3, 0, -1, NaN, -0.0}},
       {{3, 0, -1, NaN, -0.0}}},
  };
  return cases;
}

// Converts a copy of the input in place through row pointers, so the shared table stays unchanged
// for the next test. In the XT build dpc has no effect and PHASECAST runs in either case.
Rows Convert(const Case& c, bool dpc) {
  Rows rows = c.input;
  std::vector<double*> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  // Row 0 sets the width for the whole image, so a case needs at least one row and rows of equal
  // length.
  const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
#ifndef CONVERTERS_XT
  if (dpc) {
    GRADFORGE(w, h, pointers.data(), c.left, c.right, c.factor);
    return rows;
  }
#endif
  (void)dpc;
  PHASECAST(w, h, pointers.data(), c.left, c.right);
  return rows;
}

#ifndef CONVERTERS_XT
TEST(Converters, Gradforge) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Expect(Convert(c, true), c.dpc);
  }
}

TEST(Converters, PhasecastXP) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Expect(Convert(c, false), c.xp);
  }
}
#else
TEST(Converters, PhasecastXT) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Expect(Convert(c, false), c.xt);
  }
}
#endif

// The baseline is walked one addition per column, b0 + s + s + ..., not b0 + c * s: on a
// baseline whose step is not exact the two differ in the last bits.
TEST(Converters, BaselineIsWalkedIncrementally) {
  const int w = 1000, left = 3, right = 7;
  std::vector<double> row(w, 0.0);
  for (int x = 0; x < w; ++x) row[x] = 1000.0 + 0.37 * x;
  std::vector<double> out = row;
  double* p = out.data();
  PHASECAST(w, 1, &p, left, right);
  // Summed left to right and divided afterwards, because a different order could change the last
  // bits that Same compares.
  double mL = 0.0, mR = 0.0;
  for (int x = 0; x < left; ++x) mL = mL + row[x];
  for (int x = w - right; x < w; ++x) mR = mR + row[x];
  mL = mL / left;
  mR = mR / right;
  // xL is the mean of columns 0 to 2, (3 - 1) / 2 = 1, and xR that of columns 993 to 999, 1000 - 8
  // / 2 = 996, so d = 995.
  const double xL = (left - 1) * 0.5, xR = w - (right + 1) * 0.5, d = xR - xL;
  const double qL = mL / d, qR = mR / d, s = qR - qL;
  // The line through both means, taken at column 0: about (996 * 1000.37 - 1 * 1368.52) / 995 =
  // 1000.
  double b = xR * qL - xL * qR;
  for (int x = 0; x < w; ++x) {
#ifdef CONVERTERS_XT
    const double want = row[x] / b;
#else
    const double want = std::log(b / row[x]);
#endif
    // Fatal, because a deviation in the baseline carries on into the columns after it.
    ASSERT_TRUE(Same(out[x], want)) << "column " << x;
    b = b + s;
  }
}

// v holds a value that a conversion would change: without margins GRADFORGE would turn 5 into 5 *
// 2 = 10.
TEST(Converters, EmptyImageIsLeftAlone) {
  double v = 5.0;
  double* p = &v;
  PHASECAST(0, 1, &p, 1, 1);
  PHASECAST(1, 0, &p, 1, 1);
#ifndef CONVERTERS_XT
  GRADFORGE(0, 1, &p, 0, 0, 2.0);
  GRADFORGE(1, -1, &p, 1, 1, 2.0);
#endif
  EXPECT_EQ(v, 5.0);
}

}  // namespace
