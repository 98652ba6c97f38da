// View range list: the selection table, line pieces, margins, messages and standard input.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imageio/bytesource.h"
#include "imageio/error.h"
#include "imageio/vlr.h"
#include "tests/support/run.h"

namespace {

struct View {
  int selected, left, right;  // left and right compared only when selected
};

// n views; views not listed in `selected` must come out unselected. The list is read from
// a file and from memory, which must agree (selections and margins alike).
std::vector<View> Read(const TempDir& dir, int n, const std::string& text) {
  dir.Write("list.vlr", text);
  VLR* r = ViewRangeListWithLeftAndRightMargin(n, (dir / "list.vlr").c_str());
  ByteSource memory = ByteSource::Memory(text.data(), text.size());
  VLR* m = ViewRangeListWithLeftAndRightMargin(n, memory, "list.vlr");
  std::vector<View> views;
  for (int i = 0; i < n; ++i) {
    views.push_back({r[i].selected, r[i].left, r[i].right});
    EXPECT_EQ(m[i].selected, r[i].selected) << i;
    if (r[i].selected) {
      EXPECT_TRUE(m[i].left == r[i].left && m[i].right == r[i].right) << i;
    }
  }
  std::free(r);
  std::free(m);
  return views;
}

std::string FailureOf(const TempDir& dir, int n, const std::string& text) {
  try {
    Read(dir, n, text);
  } catch (const Failure& f) {
    return f.line;
  }
  return "(no failure)";
}

struct Case {
  const char* text;
  int n;
  std::vector<View> expected;  // one per view; {0, 0, 0} for unselected
};

TEST(ViewRangeList, SelectionTable) {
  const View o{0, 0, 0};
  const Case cases[] = {
      {"0-$ 5 5\n2\n", 5, {{1, 5, 5}, {1, 5, 5}, o, {1, 5, 5}, {1, 5, 5}}},
      {"-3 2 2\n", 5, {{1, 2, 2}, {1, 2, 2}, {1, 2, 2}, {1, 2, 2}, o}},
      {"- 0 0\n", 3, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}},
      {"-$ 0 0\n", 3, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}},
      {"$ 4 4\n", 5, {o, o, o, o, {1, 4, 4}}},
      {",,1,,2, 0 0\n", 5, {o, {1, 0, 0}, {1, 0, 0}, o, o}},
      {"007 1 1\n", 8, {o, o, o, o, o, o, o, {1, 1, 1}}},
      {"2- 3 4\n", 4, {o, o, {1, 3, 4}, {1, 3, 4}}},
      {"1-$ 3 4\n", 3, {o, {1, 3, 4}, {1, 3, 4}}},
      {"1-1 6 7\n", 3, {o, {1, 6, 7}, o}},
      {"1-2 10\n", 5, {o, o, o, o, o}},
      {"- 1 1\n1-2 x 3\n", 4, {{1, 1, 1}, o, o, {1, 1, 1}}},
      {"- 1 1\n1-2\t-x\n", 4, {{1, 1, 1}, o, o, {1, 1, 1}}},
      {"1, 2 0 0\n", 3, {o, {1, 2, 0}, o}},
      {"", 3, {o, o, o}},
      {"\n   \n\t\n", 3, {o, o, o}},
      // Later lines override earlier ones; a deselected view keeps its old margins.
      {"0-2 1 2\n1 3 4 trailing text\n", 3, {{1, 1, 2}, {1, 3, 4}, {1, 1, 2}}},
      // Any int, negative ones too; values beyond int are held at its bounds.
      {"0 -3 +4\n1 99999999999 -99999999999\n", 2, {{1, -3, 4}, {1, INT_MAX, INT_MIN}}},
      // No newline at the end of the last line.
      {"  1   5   6", 2, {o, {1, 5, 6}}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<View> got = Read(dir, c.n, c.text);
    for (int i = 0; i < c.n; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].selected, c.expected[i].selected);
      if (c.expected[i].selected) {
        EXPECT_EQ(got[i].left, c.expected[i].left);
        EXPECT_EQ(got[i].right, c.expected[i].right);
      }
    }
  }
}

TEST(ViewRangeList, DeselectKeepsMargins) {
  TempDir dir;
  dir.Write("list.vlr", "0-1 7 8\n0\n");
  VLR* r = ViewRangeListWithLeftAndRightMargin(2, (dir / "list.vlr").c_str());
  EXPECT_EQ(r[0].selected, 0);
  EXPECT_EQ(r[0].left, 7);
  EXPECT_EQ(r[0].right, 8);
  std::free(r);
}

TEST(ViewRangeList, LongLinesAreTakenInPiecesOf2047) {
  TempDir dir;
  // The first piece is "1" and 2046 blanks (a lone word: deselect); the second selects 2.
  const std::string line = "1" + std::string(2046, ' ') + "2 7 7\n";
  const std::vector<View> got = Read(dir, 4, "- 1 1\n" + line);
  EXPECT_EQ(got[0].selected, 1);
  EXPECT_EQ(got[1].selected, 0);
  EXPECT_EQ(got[2].selected, 1);
  EXPECT_EQ(got[2].left, 7);
  EXPECT_EQ(got[3].selected, 1);
  EXPECT_EQ(got[3].left, 1);
}

TEST(ViewRangeList, BadRangeLists) {
  TempDir dir;
  for (const char* word : {"3-1", "+3", "$-3", "1-2-3", "5", "1x", "9999999999999999999", "-6",
                           "2-5", "1;2", "$$", "1-$$"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(FailureOf(dir, 5, std::string("0 1 1\n") + word + " 0 0\n"),
              std::string(word) + " : bad range list.");
  }
  EXPECT_EQ(FailureOf(dir, 5, "7 3 3\n"), "7 : bad range list.");
  // A deselecting line is parsed the same way.
  EXPECT_EQ(FailureOf(dir, 5, "1-a\n"), "1-a : bad range list.");
  EXPECT_EQ(FailureOf(dir, 100, "099 0 0\n0100 0 0\n"), "0100 : bad range list.");
}

// A list of no views: "$" names no view and is refused, where it once wrote before the
// records; the other items name no view either.
TEST(ViewRangeList, NoViewsAtAll) {
  TempDir dir;
  EXPECT_EQ(FailureOf(dir, 0, "$ 1 1\n"), "$ : bad range list.");
  EXPECT_EQ(FailureOf(dir, 0, "$\n"), "$ : bad range list.");
  EXPECT_EQ(FailureOf(dir, 0, "0 1 1\n"), "0 : bad range list.");
  EXPECT_EQ(FailureOf(dir, 0, "- 1 1\n-$\n,,\n"), "(no failure)");
}

TEST(ViewRangeList, MissingFile) {
  TempDir dir;
  try {
    ViewRangeListWithLeftAndRightMargin(3, (dir / "none.vlr").c_str());
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.line, dir / "none.vlr" + " : file not found.");
  }
}

TEST(ViewRangeList, DashReadsStandardInput) {
  TempDir dir;
  dir.Write("stdin.txt", "1-2 4 5\n");
  ASSERT_TRUE(std::freopen((dir / "stdin.txt").c_str(), "r", stdin));
  VLR* r = ViewRangeListWithLeftAndRightMargin(4, "-anything");
  EXPECT_EQ(r[0].selected, 0);
  EXPECT_EQ(r[1].selected, 1);
  EXPECT_EQ(r[2].selected, 1);
  EXPECT_EQ(r[2].left, 4);
  EXPECT_EQ(r[2].right, 5);
  EXPECT_EQ(r[3].selected, 0);
  std::free(r);
  // Standard input stays open: it is at its end, not closed.
  EXPECT_NE(fileno(stdin), -1);
  EXPECT_EQ(std::fgetc(stdin), EOF);
  EXPECT_TRUE(std::feof(stdin));
}

}  // namespace
