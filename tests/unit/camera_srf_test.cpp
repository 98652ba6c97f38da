// Unit tests of the camera directory scan: roles by name, sequence numbers and its messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "camera/srf.h"
#include "imageio/error.h"
#include "tests/support/run.h"

namespace {

struct Scan {
  std::string log, dark;
  int count = 0;
  std::vector<std::string> table;  // "" where there is no image of that number
};

Scan DoScan(const std::string& dir) {
  const RawFiles raw = SearchRawFiles(dir.c_str());
  Scan s;
  s.log = raw.logName;
  s.dark = raw.darkName;
  s.count = raw.count;
  for (int n = 0; n < s.count; ++n) s.table.push_back(raw.Find(n) ? raw.Find(n) : "");
  return s;
}

std::string ScanFailure(const std::string& dir) {
  try {
    DoScan(dir);
  } catch (const Failure& f) {
    return f.line;
  }
  return "(no failure)";
}

void Fill(const TempDir& d, const std::vector<std::string>& names) {
  for (const std::string& name : names) d.Write(name, "");
}

TEST(CameraScan, FindsRolesAndNumbersWhateverTheCase) {
  struct Case {
    std::vector<std::string> names;
    std::string log, dark;
    std::vector<std::string> table;
  } cases[] = {
      {{"OUTPUT.LOG", "Dark.IMG", "Q0.IMG", "q1.img"}, "OUTPUT.LOG", "Dark.IMG", {"Q0.IMG", "q1.img"}},
      // d.img wins over dark.img, and neither is a camera image.
      {{"output.log", "dark.img", "D.img", "q0.img"}, "output.log", "D.img", {"q0.img"}},
      // Gaps stay empty; names of no role (and q.img, 5 characters) are ignored.
      {{"output.log", "d.img", "q0.img", "q2.img", "q5.img", "q.img", "q-2.img", "x3.img",
        "q3.tif", "notes.txt", "qq"},
       "output.log", "d.img", {"q0.img", "", "q2.img", "", "", "q5.img"}},
      // The number is what the integer conversion reads from the second character on.
      {{"output.log", "d.img", "q7a.img", "qx.img", "q+3.img", "q 2.IMG"},
       "output.log", "d.img", {"qx.img", "", "q 2.IMG", "q+3.img", "", "", "", "q7a.img"}},
  };
  for (const Case& c : cases) {
    TempDir d;
    Fill(d, c.names);
    d.MakeDir("q4.img.d");
    Scan s = DoScan(d.path());
    EXPECT_EQ(s.log, c.log);
    EXPECT_EQ(s.dark, c.dark);
    EXPECT_EQ(s.count, static_cast<int>(c.table.size()));
    EXPECT_EQ(s.table, c.table);
  }
}

TEST(CameraScan, ReportsFaultsWithDirectoryAndName) {
  struct Case {
    std::vector<std::string> names;
    std::string suffix;  // appended to the directory argument
    std::string message; // after "<directory argument>/"
  } cases[] = {
      {{"q0.img"}, "", "output.log : log file not found."},
      {{"output.log", "q0.img"}, "", "dark.img : dark-image file not found."},
      {{"output.log", "dark.img", "q-1.img", "q.img"}, "",
       "q[0-9]*[0-9].img : I0- and/or I-image file not found."},
      {{"d.img", "q0.img"}, "/", "output.log : log file not found."},
      {{"output.log", "d.img", "q2147483647.img"}, "", "q2147483647.img : bad sequence number."},
      {{"output.log", "d.img", "q99999999999.img"}, "", "q99999999999.img : bad sequence number."},
      {{}, "/missing", " : directory not open."},
  };
  for (const Case& c : cases) {
    TempDir d;
    Fill(d, c.names);
    std::string dir = d.path() + c.suffix;
    EXPECT_EQ(ScanFailure(dir), dir + "/" + c.message);
  }
}

TEST(CameraScan, NamesTheLaterOfTwoEntriesWithOneRole) {
  struct Case {
    std::string a, b, message;
  } cases[] = {
      {"output.log", "Output.Log", "duplicated file."},
      {"d.img", "D.IMG", "duplicated file."},
      {"dark.img", "DARK.img", "duplicated file."},
      {"q1.img", "q01.img", "duplicated sequence number."},
  };
  for (const Case& c : cases) {
    TempDir d;
    Fill(d, {"output.log", "d.img", "q0.img"});
    Fill(d, {c.a, c.b});
    std::string line = ScanFailure(d.path());
    // Which of the two comes later is the directory's order.
    EXPECT_TRUE(line == d / c.a + " : " + c.message || line == d / c.b + " : " + c.message)
        << line;
  }
}

// Entry names given per pass, as a directory that changes between the two passes gives them.
class TwoPasses : public DirectoryListing {
 public:
  TwoPasses(std::vector<std::string> first, std::vector<std::string> second)
      : passes_{std::move(first), std::move(second)} {}
  const char* Next() override {
    const std::vector<std::string>& names = passes_[pass_];
    return at_ < names.size() ? names[at_++].c_str() : nullptr;
  }
  void Rewind() override {
    pass_ = 1;
    at_ = 0;
  }

 private:
  std::vector<std::string> passes_[2];
  int pass_ = 0;
  std::size_t at_ = 0;
};

TEST(CameraScan, SecondPassFaultsNameTheFirstEntryInDirectoryOrder) {
  const std::vector<std::string> fixed = {"output.log", "d.img"};
  auto with = [&](std::vector<std::string> names) {
    names.insert(names.begin(), fixed.begin(), fixed.end());
    return names;
  };
  const struct {
    std::vector<std::string> first, second;
    std::string message;
  } cases[] = {
      {{"q2.img"}, {"q2.img", "q7.img", "q01.img", "q1.img"}, "HiPic/q7.img : bad sequence number."},
      {{"q2.img"}, {"q1.img", "q2.img", "q01.img", "q02.img"},
       "HiPic/q01.img : duplicated sequence number."},
      {{"q3.img"}, {"q3.img", "q2.img", "q03.img", "q9.img"},
       "HiPic/q03.img : duplicated sequence number."},
  };
  for (const auto& c : cases) {
    TwoPasses names(with(c.first), with(c.second));
    try {
      ScanRawFiles("HiPic", names);
      ADD_FAILURE() << c.message;
    } catch (const Failure& f) {
      EXPECT_EQ(f.line, c.message);
    }
  }
  // Images that appear only in the second pass, below the count, are taken.
  TwoPasses names(with({"q5.img"}), with({"q5.img", "q4.img"}));
  const RawFiles raw = ScanRawFiles("HiPic", names);
  EXPECT_EQ(raw.count, 6);
  EXPECT_STREQ(raw.Find(4), "q4.img");
}

TEST(CameraScan, LargestNumberThatFitsGivesItsCount) {
  // The table holds the images present only: a huge sequence number costs nothing more.
  TempDir d;
  Fill(d, {"output.log", "d.img", "q2147483646.img", "q3.img"});
  const RawFiles raw = SearchRawFiles(d.path().c_str());
  EXPECT_EQ(raw.count, 2147483647);
  EXPECT_STREQ(raw.Find(2147483646), "q2147483646.img");
  EXPECT_STREQ(raw.Find(3), "q3.img");
  EXPECT_EQ(raw.Find(0), nullptr);
  EXPECT_EQ(raw.Find(-1), nullptr);
  EXPECT_EQ(raw.Find(2147483647), nullptr);
  EXPECT_EQ(raw.images.size(), 2u);
}

}  // namespace
