// A view that grew after its list was built, cut back to the list's size.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "imageio/listfit.h"

namespace {

struct CutCase {
  const char* name;
  int w, h;                 // the view as read
  int listWidth, listHeight;
  int cutW, cutH;           // the view after the cut
};

const CutCase kCuts[] = {
    {"same size", 4, 3, 4, 3, 4, 3},
    {"smaller than the list", 2, 1, 4, 3, 2, 1},
    {"wider", 6, 3, 4, 3, 4, 3},
    {"taller", 4, 5, 4, 3, 4, 3},
    {"wider and taller", 7, 9, 4, 3, 4, 3},
    {"wider, shorter", 7, 2, 4, 3, 4, 2},
};

class CutToList : public testing::TestWithParam<CutCase> {};

// The kept rows are the same buffers with the same values; the rows cut off are freed by the
// cut (the test frees only the kept ones, so the address sanitizer reports a row that leaks
// or is freed twice).
TEST_P(CutToList, KeepsTheListedPartAndFreesTheRest) {
  const CutCase& c = GetParam();
  std::vector<double*> rows(static_cast<std::size_t>(c.h));
  for (int y = 0; y < c.h; ++y) {
    rows[static_cast<std::size_t>(y)] =
        static_cast<double*>(std::malloc(sizeof(double) * static_cast<std::size_t>(c.w)));
    for (int x = 0; x < c.w; ++x) rows[static_cast<std::size_t>(y)][x] = y * 100 + x;
  }
  const std::vector<double*> before = rows;
  int w = c.w, h = c.h;
  CutToListSize(rows.data(), &w, &h, c.listWidth, c.listHeight);
  EXPECT_EQ(w, c.cutW);
  EXPECT_EQ(h, c.cutH);
  for (int y = 0; y < h; ++y) {
    const std::size_t i = static_cast<std::size_t>(y);
    EXPECT_EQ(rows[i], before[i]);
    for (int x = 0; x < c.w; ++x) EXPECT_EQ(rows[i][x], y * 100 + x) << y << "," << x;
    std::free(rows[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Views, CutToList, testing::ValuesIn(kCuts),
                         [](const testing::TestParamInfo<CutCase>& param) {
                           std::string name = param.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
