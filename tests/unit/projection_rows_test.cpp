// Block averaging, central-difference integration and the row difference, on small worked images.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "projection/blockmean.h"
#include "projection/rowdiff.h"
#include "projection/rowint.h"

namespace {

using Rows = std::vector<std::vector<double>>;

// Owns an image and the row pointers that BlockAverage takes. The pointers refer to this object's
// own rows, so a copy would still point into the source, and resizing a row could leave its
// pointer dangling. w() reads row 0, so there must be at least one row.
struct Image {
  Rows rows;
  std::vector<double*> pointers;
  explicit Image(Rows r) : rows(std::move(r)) {
    for (auto& row : rows) pointers.push_back(row.data());
  }
  int w() const { return static_cast<int>(rows[0].size()); }
  int h() const { return static_cast<int>(rows.size()); }
};

// Lets EXPECT_EQ tell -0.0 from +0.0, which compare equal as doubles.
std::uint64_t Bits(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, 8);
  return u;
}

struct BlockCase {
  const char* name;
  int bx, by;
  Rows input;
  Rows expected;  // nby rows of nbx values
};

TEST(BlockAverage, Table) {
  // Powers of two give each set of cells a different sum, so a wrong cell in a block shows up.
  // Blocks cut by the edge are divided by the number of cells they hold: (c + f) / 2 = (4 + 32) /
  // 2 = 18.
  const double a = 1, b = 2, c = 4, d = 8, e = 16, f = 32, g = 64, h = 128, i = 256;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const BlockCase cases[] = {
      {"3 x 3 in 2 x 2 blocks", 2, 2,
       {{a, b, c}, {d, e, f}, {g, h, i}},
       {{(a + b + d + e) / 4, (c + f) / 2}, {(g + h) / 2, i}}},
      {"w = 5, bx = 2", 2, 1, {{1, 2, 3, 4, 7}}, {{1.5, 3.5, 7}}},
      {"bx above the width", 9, 2, {{1, 2, 3}, {4, 5, 9}, {6, 6, 6}}, {{4}, {6}}},
      {"block sizes at the int limit", INT_MAX, INT_MAX, {{1, 2}, {3, 6}}, {{3}}},
      {"by = 3 over 4 rows", 1, 3, {{1, 2}, {2, 3}, {3, 4}, {-5, 0}}, {{2, 3}, {-5, 0}}},
      {"NaN and negative values count", 2, 1, {{nan, 1, -1, -3}}, {{nan, -2}}},
  };
  for (const BlockCase& k : cases) {
    SCOPED_TRACE(k.name);
    Image img(k.input);
    // -1 is no valid count, so a count left unset fails the checks below.
    int nbx = -1, nby = -1;
    BlockAverage(img.w(), img.h(), img.pointers.data(), k.bx, k.by, &nbx, &nby);
    // Fatal, since the loops below index expected with the returned counts. The means are read
    // from the top left corner of the input rows, which they overwrite.
    ASSERT_EQ(nby, static_cast<int>(k.expected.size()));
    ASSERT_EQ(nbx, static_cast<int>(k.expected[0].size()));
    for (int y = 0; y < nby; ++y)
      for (int x = 0; x < nbx; ++x) {
        if (std::isnan(k.expected[y][x]))
          EXPECT_TRUE(std::isnan(img.rows[y][x]));
        else
          EXPECT_EQ(img.rows[y][x], k.expected[y][x]) << y << "," << x;
      }
  }
}

// With blocks of one cell, -0.0 has to come out as +0.0, as it does when added to a sum that
// starts at +0.0.
TEST(BlockAverage, UnitBlocksKeepValuesAndClearNegativeZero) {
  Image img({{-0.0, 1.5, -2.25}, {3e300, -1e-300, 7}});
  const Rows before = img.rows;
  int nbx, nby;
  BlockAverage(img.w(), img.h(), img.pointers.data(), 1, 1, &nbx, &nby);
  EXPECT_EQ(nbx, 3);
  EXPECT_EQ(nby, 2);
  EXPECT_EQ(Bits(img.rows[0][0]), Bits(0.0));
  // Row 0 starts at column 1, as its column 0 held the -0.0 checked above.
  for (int y = 0; y < 2; ++y)
    for (int x = (y == 0); x < 3; ++x) EXPECT_EQ(Bits(img.rows[y][x]), Bits(before[y][x]));
}

// Integration of g into P and scaling by s, as gradsum does it.
std::vector<double> Integrate(const std::vector<double>& g, double s) {
  std::vector<double> P(g.size());
  IntegrateCentralDifference(g.data(), P.data(), static_cast<int>(g.size()));
  for (double& v : P) v = v * s;
  return P;
}

// Takes the row by value because DifferenceRow works in place and the round trip below still needs
// the original.
std::vector<double> Difference(std::vector<double> row, double d) {
  DifferenceRow(row.data(), static_cast<int>(row.size()), d);
  return row;
}

TEST(RowIntegration, WorkedRows) {
  using V = std::vector<double>;
  // Before scaling, the odd columns run from the left, P[1] = g[0] = 1 and P[3] = P[1] + g[2] = 2,
  // and the even ones from the right, P[2] = -g[3] = -1 and P[0] = P[2] - g[1] = -2. Times 2 this
  // is -4, 2, -2, 4.
  EXPECT_EQ(Integrate(V{1, 1, 1, 1}, 2.0), (V{-4, 2, -2, 4}));
  EXPECT_EQ(Integrate(V{1, 1, 1, 1, 1}, 2.0), (V{0, -4, 2, -2, 4}));
  EXPECT_EQ(Integrate(V{1, 1, 1, -1.5}, 2.0), (V{1, 2, 3, 4}));
  EXPECT_EQ(Integrate(V{3, 5}, 2.0), (V{-10, 6}));
  EXPECT_EQ(Integrate(V{1, 1, 1, 1}, -2.0), (V{4, -2, 2, -4}));

  // Neighbours beyond the ends count as 0: (2 - 0) / 2 = 1 at the left, (0 - 3) / 2 = -1.5 at the
  // right.
  EXPECT_EQ(Difference(V{1, 2, 3, 4}, 2.0), (V{1, 1, 1, -1.5}));
  EXPECT_EQ(Difference(V{3, 5}, 2.0), (V{2.5, -1.5}));
  EXPECT_EQ(Difference(V{6, 6, 6, 6, 6}, 4.0), (V{1.5, 0, 0, 0, -1.5}));
  EXPECT_EQ(Difference(V{9}, 2.0), (V{0}));
}

TEST(RowIntegration, WritesExactlyWValues) {
  for (int w : {1, 2, 3, 4, 7}) {
    SCOPED_TRACE(w);
    // A guard cell on either side of the w results shows a write outside them. Inside, -99 marks a
    // cell that was not written, as a g of ones gives only small values here.
    std::vector<double> g(w, 1.0), P(w + 2, -99.0);
    IntegrateCentralDifference(g.data(), P.data() + 1, w);
    EXPECT_EQ(P[0], -99.0);
    EXPECT_EQ(P[w + 1], -99.0);
    for (int k = 1; k <= w; ++k) EXPECT_NE(P[k], -99.0);
    EXPECT_EQ(g, std::vector<double>(w, 1.0));
  }
  std::vector<double> g{5}, P{-99};
  IntegrateCentralDifference(g.data(), P.data(), 1);
  EXPECT_EQ(P[0], 0.0);
}

// Differencing then integrating with the same Dr gives back an even row; an odd row comes
// back with its odd columns unchanged and its even columns less the value of column 0.
TEST(RowIntegration, InvertsTheDifference) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-50.0, 50.0);
  const double dr = 0.75;
  for (int w : {2, 6, 64, 3, 9, 65}) {
    SCOPED_TRACE(w);
    std::vector<double> x(w);
    for (double& v : x) v = value(random);
    const std::vector<double> back = Integrate(Difference(x, dr + dr), dr + dr);
    for (int k = 0; k < w; ++k) {
      // In an odd row the even columns build up from 0 instead of x[0]: a, b, c comes back as 0,
      // b, c - a.
      const double want = (w % 2 == 0 || k % 2 == 1) ? x[k] : x[k] - x[0];
      EXPECT_NEAR(back[k], want, 1e-9) << "column " << k;
    }
  }
}

}  // namespace
