// Unit tests of the frame range list and of the size line of frame stacks and text tables.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "camera/rl.h"
#include "camera/sizeline.h"
#include "camera/tablevalue.h"
#include "imageio/error.h"

namespace {

// The numbers from 0 to max that RangeList marks, or the message it ends with.
std::string Selection(const char* list, int max) {
  std::vector<unsigned char> flags(static_cast<std::size_t>(max) + 1, 7);
  try {
    RangeList(list, max, flags.data());
  } catch (const Failure& f) {
    return f.line;
  }
  std::string marked;
  for (int i = 0; i <= max; ++i) {
    EXPECT_LE(flags[i], 1) << "entry " << i << " neither cleared nor set";
    if (!flags[i]) continue;
    if (!marked.empty()) marked += ' ';
    marked += std::to_string(i);
  }
  // The runs of the same list mark the same numbers, ascending, neither overlapping nor touching.
  std::string runs;
  long long end = -2;
  for (const auto& [first, last] : RangeRuns(list, max)) {
    EXPECT_GT(first, end + 1) << list;
    EXPECT_LE(first, last) << list;
    for (int i = first; i <= last; ++i) {
      if (!runs.empty()) runs += ' ';
      runs += std::to_string(i);
    }
    end = last;
  }
  EXPECT_EQ(runs, marked) << list;
  return marked;
}

TEST(UnpackRangeListTest, SelectsTheNumbersItsItemsName) {
  const std::string bad = "bad range list.";
  struct Case {
    const char* list;
    std::string selected;
  };
  // Bound 10 as frameunpack gives it for a file of ten frames: 10 is accepted, 11 is not.
  const Case cases[] = {
      {"3", "3"},
      {"2-4,7", "2 3 4 7"},
      {"8-", "8 9 10"},
      {"-1", "0 1"},
      {"-", "0 1 2 3 4 5 6 7 8 9 10"},
      {",,3,,5,", "3 5"},
      {"5,2-6", "2 3 4 5 6"},
      {"7,1", "1 7"},
      {"", ""},
      {",", ""},
      {"10", "10"},
      {"0007", "7"},
      {"3-3", "3"},
      {"0-10", "0 1 2 3 4 5 6 7 8 9 10"},
      {"11", bad},
      {"4-2", bad},
      {"1 ,2", bad},
      {" 1", bad},
      {"1-2-3", bad},
      {"--", bad},
      {"a", bad},
      {"3a", bad},
      {"+3", bad},
      {"$", bad},
      {"1-$", bad},
      {"2-11", bad},
      {"99999999999999999999999", bad},  // refused digit by digit, never overflows
  };
  for (const Case& c : cases) EXPECT_EQ(Selection(c.list, 10), c.selected) << '"' << c.list << '"';
}

TEST(UnpackRangeListTest, ClearsTheWholeTableAndBoundZeroWorks) {
  EXPECT_EQ(Selection("", 0), "");
  EXPECT_EQ(Selection("-", 0), "0");
  EXPECT_EQ(Selection("0-", 0), "0");
  EXPECT_EQ(Selection("1", 0), "bad range list.");
}

TEST(UnpackRangeListTest, RunsMergeAndReachTheIntBound) {
  using Runs = std::vector<std::pair<int, int>>;
  EXPECT_EQ(RangeRuns("9-,3,0-2,5-6,4", 2147483647), (Runs{{0, 6}, {9, 2147483647}}));
  EXPECT_EQ(RangeRuns("-,7", 2147483647), (Runs{{0, 2147483647}}));
  EXPECT_EQ(RangeRuns("2147483647,2147483646", 2147483647), (Runs{{2147483646, 2147483647}}));
  EXPECT_EQ(RangeRuns(",,", 5), Runs{});
}

struct SizeLine {
  bool ok = false;
  int width = 0, height = 0, count = 0;
  std::string rest;  // what the stream holds after the size line
};

SizeLine Scan(const std::string& bytes) {
  SizeLine s;
  ByteSource in = ByteSource::Memory(bytes.data(), bytes.size());
  s.ok = ReadSizeLine(in, &s.width, &s.height, &s.count);
  for (int c; (c = in.Get()) != ByteSource::kEnd;) s.rest += static_cast<char>(c);
  return s;
}

TEST(UnpackSizeLineTest, ScansUpToThreePositiveIntegers) {
  struct Case {
    std::string bytes;
    int width, height, count;  // width 0: refused
    std::string rest;
  };
  const Case cases[] = {
      {"64\t32\t3\nDATA", 64, 32, 3, "DATA"},
      {"64 32\nDATA", 64, 32, 1, "DATA"},
      {"  3   2  2 trailing text 9\n", 3, 2, 2, ""},
      {"3 2 x 5\n", 3, 2, 1, ""},
      {"3 2 - 5\n", 3, 2, 1, ""},
      {"+3 +2 +4\n", 3, 2, 4, ""},
      {"3 2 4.5\n", 3, 2, 4, ""},
      {"3 2\r\n1", 3, 2, 1, "1"},
      {"3 2", 3, 2, 1, ""},
      {"2147483647 1 2147483647\n", 2147483647, 1, 2147483647, ""},
      {"64 32 0\n", 0, 0, 0, ""},
      {"0 32 5\n", 0, 0, 0, ""},
      {"3 -2\n", 0, 0, 0, ""},
      {"64\n32 5\n", 0, 0, 0, "32 5\n"},
      {"width 3 2\n", 0, 0, 0, ""},
      {"\n3 2\n", 0, 0, 0, "3 2\n"},
      {"", 0, 0, 0, ""},
      {"2147483648 2\n", 0, 0, 0, ""},
      {"3 2 99999999999999999999\n", 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SizeLine s = Scan(c.bytes);
    EXPECT_EQ(s.ok, c.width != 0) << '"' << c.bytes << '"';
    if (s.ok && c.width) {
      EXPECT_EQ(s.width, c.width);
      EXPECT_EQ(s.height, c.height);
      EXPECT_EQ(s.count, c.count);
    }
    EXPECT_EQ(s.rest, c.rest) << '"' << c.bytes << '"';
  }
}

TEST(UnpackSizeLineTest, ReadsAtMost2047Characters) {
  // The numbers must lie within the first 2047 characters; the rest of a longer line stays.
  std::string line = "5 6" + std::string(2044, ' ') + "7\n";
  SizeLine s = Scan(line);
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(s.rest, "7\n");
}

}  // namespace

namespace {

// The values fscanf's "%lf" reads from `text` one after the other until it fails, as text.
std::string ScanfValues(const std::string& text) {
  std::string copy = text;
  std::FILE* in = copy.empty() ? std::tmpfile() : fmemopen(copy.data(), copy.size(), "rb");
  std::string out;
  for (double v; std::fscanf(in, "%lf", &v) == 1;) out += std::to_string(std::bit_cast<std::uint64_t>(v)) + ' ';
  std::fclose(in);
  return out;
}

std::string TableValues(const std::string& text) {
  ByteSource in = ByteSource::Memory(text.data(), text.size());
  std::string out;
  for (double v; ReadTableValue(in, &v);) out += std::to_string(std::bit_cast<std::uint64_t>(v)) + ' ';
  return out;
}

TEST(UnpackTableValueTest, ReadsAsFscanfDoes) {
  // The corners of the conversion: what is taken after a number that stops early, signs,
  // words, hexadecimal forms, and what fails.
  const char* cases[] = {
      "1 2.5 -3e2 +.5 5.", "1e", "1e+", "1e+x 2", "1ex 2", "1.5.3", "..5", ". 1", "- 1", "+",
      "-nan 1", "nan(1) 2", "na 1", "INF infinity InFiNiTy1 infin 2", "infx", "0x", "0x 1",
      "-0x1p3 0x1P-2 0x.8 0x.p3 0xg", "0x1e3 0x1pe", "00012 0e5 0ex", "1e5.5", "1,5",
      "\t\n\v\f\r 7", "9", "", "   ", "1e99999 -1e99999 1e-99999",
  };
  for (const char* text : cases) EXPECT_EQ(TableValues(text), ScanfValues(text)) << '"' << text << '"';
  // Random texts over the characters that matter.
  const std::string alphabet = "0123456789.eE+-xXpPaAfFinNtTy \n";
  std::mt19937 random(17);
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    for (auto k = random() % 14; k > 0; --k) text += alphabet[random() % alphabet.size()];
    ASSERT_EQ(TableValues(text), ScanfValues(text)) << '"' << text << '"';
  }
}

}  // namespace
