// End-to-end runs of the frame stack conversion programs: header, padding, output stream, checks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/e2e/stack_fixture.h"

namespace {

// The frame of an image padded to width x height, row-major.
std::vector<double> Frame(const Image& image, int width, int height) {
  // The frame must be at least as large as the image, since the copy below checks no bounds. Cells
  // it does not reach keep this 0.0, so the padding lies to the right and below: a 3 x 2 image in
  // a 5 x 4 frame puts its second row at indices 5 to 7.
  std::vector<double> frame(static_cast<std::size_t>(width) * height, 0.0);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      frame[static_cast<std::size_t>(y) * width + x] = image.at(x, y);
  return frame;
}

std::vector<double> Concat(const std::vector<std::vector<double>>& frames) {
  std::vector<double> all;
  for (const auto& f : frames) all.insert(all.end(), f.begin(), f.end());
  return all;
}

// The three programs with their arguments up to the output operand.
struct Program {
  const char* name;
  std::vector<std::string> args;
};
// With 1 and 1 gradforge_bin scales by 1, so under zero margins all three programs pass values on
// and can share one expectation. The padding test picks phasecast_bin by its index 1, so the order
// matters.
const Program kPrograms[] = {
    {"gradforge_bin", {"in", "names.txt", "vlr.txt", "1", "1"}},
    {"phasecast_bin", {"in", "names.txt", "vlr.txt"}},
    {"transcast_bin", {"in", "names.txt", "vlr.txt"}},
};

// Copies the shared argument list before adding the output, so one run cannot change the next. The
// input files must already be in dir, which is also the working directory.
RunResult RunTo(const Program& program, const std::string& output, const TempDir& dir) {
  std::vector<std::string> args = program.args;
  args.push_back(output);
  return RunStack(Args(program.name, args), dir.path());
}

TEST(StackFrames, EqualSizesNeedNoPadding) {
  const Image a = Ramp(3, 2, 0), b = Ramp(3, 2, 100);
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    TempDir dir;
    WriteStack(dir, {a, b});
    dir.Write("vlr.txt", "- 0 0\n");  // no margins: every value passes unchanged (factor 1)
    const RunResult r = RunTo(program, "out.bin", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string bytes = dir.Read("out.bin");
    // The header line takes 6 bytes and two 3 x 2 frames of 8-byte values add 96, so 102 in all.
    EXPECT_EQ(bytes.size(), 6 + 2 * 3 * 2 * 8u);
    const FrameStack stack = ParseFrameStack(bytes);
    EXPECT_EQ(stack.header, "3\t2\t2\n");
    EXPECT_EQ(stack.values, Concat({a.values, b.values}));
  }
}

TEST(StackFrames, SmallerViewsArePaddedToTheLargestListedImage) {
  // The 5 x 4 image is listed but not selected; it still sets the frame size.
  const Image a = Ramp(3, 2, 0), b = Ramp(2, 3, 100);
  struct Case {
    const char* vlr;
    const char* header;
    std::vector<std::vector<double>> frames;
  };
  // Zero margins make phasecast_bin pass values on, so the expected frames are the padded inputs.
  // An empty range list is no error: the header keeps the frame size, with a count of 0 and no
  // values.
  const Case cases[] = {
      {"0-1 0 0\n", "5\t4\t2\n", {Frame(a, 5, 4), Frame(b, 5, 4)}},
      {"1 0 0\n", "5\t4\t1\n", {Frame(b, 5, 4)}},
      {"", "5\t4\t0\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vlr);
    TempDir dir;
    WriteStack(dir, {a, b, Ramp(5, 4, 200)});
    dir.Write("vlr.txt", c.vlr);
    const RunResult r = RunTo(kPrograms[1], "out.bin", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const FrameStack stack = ParseFrameStack(dir.Read("out.bin"));
    EXPECT_EQ(stack.header, c.header);
    EXPECT_EQ(stack.values, Concat(c.frames));
  }
}

TEST(StackFrames, DashOperandsWriteTheSameBytesToStandardOutput) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    TempDir dir;
    WriteStack(dir, {Ramp(3, 2, 0), Ramp(1, 1, 7), Ramp(2, 3, 50)});
    dir.Write("vlr.txt", "0-1 1 1\n2 0 1\n");
    const RunResult file = RunTo(program, "out.bin", dir);
    ASSERT_EQ(file.status, 0) << file.err;
    // A leading dash is enough to choose standard output, whatever follows it, and no file of that
    // name may appear. The first run's out.bin stays in place as the reference for all three
    // spellings.
    for (const char* dash : {"-", "-out.bin", "--"}) {
      const RunResult r = RunTo(program, dash, dir);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, dir.Read("out.bin")) << dash;
      EXPECT_FALSE(dir.Exists(dash));
    }
  }
}

TEST(StackFrames, EachProgramConvertsWithItsOwnConverter) {
  // Row 2, 0, 4, -1. Margins 2 and 2: the whole-row baseline 6 / 4 = 1.5. Margins 0 0:
  // gradforge_bin scales by Dp / SDD, the RI programs pass the values on.
  struct Case {
    const char* program;
    const char* vlr;
    std::vector<std::string> numbers;
    std::vector<double> expected;
  };
  // The baseline sum 2 + 0 + 4 = 6 leaves out the -1, but the divisor still counts all four
  // pixels. With a baseline, gradforge_bin and phasecast_bin give 0 for the pixels 0 and -1, while
  // transcast_bin divides them like the others. SDD 4 and Dp -2 make the factor -0.5, so the first
  // pixel becomes (2 - 1.5) * -0.5 = -0.25. Without margins the factor -3 / 2 applies to every
  // pixel, and -1 becomes 1.5.
  const Case cases[] = {
      {"gradforge_bin", "0 2 2\n", {"1", "1"}, {0.5, 0, 2.5, 0}},
      {"gradforge_bin", "0 2 2\n", {"4", "-2"}, {-0.25, 0, -1.25, 0}},
      {"phasecast_bin", "0 2 2\n", {}, {std::log(1.5 / 2), 0, std::log(1.5 / 4), 0}},
      {"transcast_bin", "0 2 2\n", {}, {2 / 1.5, 0 / 1.5, 4 / 1.5, -1 / 1.5}},
      {"gradforge_bin", "0 0 0\n", {"2", "-3"}, {-3, 0, -6, 1.5}},
      {"phasecast_bin", "0 0 0\n", {}, {2, 0, 4, -1}},
      {"transcast_bin", "0 0 0\n", {}, {2, 0, 4, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " with " + c.vlr);
    TempDir dir;
    WriteStack(dir, {Image{4, 1, {2, 0, 4, -1}}});
    dir.Write("vlr.txt", c.vlr);
    std::vector<std::string> args = {"in", "names.txt", "vlr.txt"};
    args.insert(args.end(), c.numbers.begin(), c.numbers.end());
    args.push_back("out.bin");
    const RunResult r = RunStack(Args(c.program, args), dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<double> values = ParseFrameStack(dir.Read("out.bin")).values;
    // Stops here on a wrong count, because the loop below indexes four values.
    ASSERT_EQ(values.size(), 4u);
    for (int x = 0; x < 4; ++x) EXPECT_NEAR(values[x], c.expected[x], 1e-15) << x;
  }
}

TEST(StackFrames, GradforgeNumbersAreCheckedAfterTheHeaderLine) {
  const std::string sdd = "bad sample-detector distance.";
  const std::string dp = "bad interval of detectors on refraction profile.";
  struct Case {
    const char* SDD;
    const char* Dp;
    std::string error;
  };
  // The limits differ at the edge: SDD is accepted at exactly 1e-9, while Dp must be larger than
  // that in magnitude, with either sign. Text without a number fails like 0, and nan gets through
  // both checks. When both are bad, as in the first case, the SDD message is the one reported.
  const Case cases[] = {
      {"0", "0", sdd},    {"9.99e-10", "1", sdd}, {"x", "1", sdd},           {"1", "1e-9", dp},
      {"1", "-1e-9", dp}, {"1", "", dp},          {"1e-9", "1.0001e-9", ""}, {"nan", "nan", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.SDD) + " " + c.Dp);
    TempDir dir;
    WriteStack(dir, {Ramp(2, 2, 0)});
    dir.Write("vlr.txt", "0 0 0\n");
    const std::vector<std::string> args =
        Args("gradforge_bin", {"in", "names.txt", "vlr.txt", c.SDD, c.Dp, "out.bin"});
    const RunResult r = c.error.empty() ? RunStack(args, dir.path()) : RunFailing(args, dir.path());
    EXPECT_EQ(r.status, c.error.empty() ? 0 : 1);
    EXPECT_EQ(r.err, c.error.empty() ? "" : c.error + "\n");
    // The header is 6 bytes and is already written when a number is refused, so a failed run
    // leaves just that line. A good run adds four 8-byte values, 38 bytes in all.
    EXPECT_EQ(dir.Read("out.bin").size(), c.error.empty() ? 6 + 4 * 8u : 6u);
  }
}

TEST(StackFrames, FailuresAndWhatTheyLeave) {
  // An unreadable view: the header counts every selected view, the frames before it stay.
  TempDir dir;
  // Photometric 2 on the middle file passes the list and fails on the full read, after the first
  // frame has gone out.
  WriteStack(dir, {Ramp(2, 1, 0), Ramp(2, 1, 0), Ramp(2, 1, 0)}, {1, 2, 1});
  dir.Write("vlr.txt", "- 0 0\n");
  RunResult r =
      RunFailing(Args("phasecast_bin", {"in", "names.txt", "vlr.txt", "out.bin"}), dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "in/v01.tif : bad photometric interpretation.\n");
  const FrameStack stack = ParseFrameStack(dir.Read("out.bin"));
  EXPECT_EQ(stack.header, "2\t1\t3\n");
  EXPECT_EQ(stack.values, Ramp(2, 1, 0).values);

  // A list error comes before the output is opened: nothing is created or truncated.
  dir.Write("old.bin", "old");
  // Only views 0 to 2 exist, so 9 is out of range.
  dir.Write("vlr.txt", "9 0 0\n");
  r = RunFailing(Args("transcast_bin", {"in", "names.txt", "vlr.txt", "old.bin"}), dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "9 : bad range list.\n");
  EXPECT_EQ(dir.Read("old.bin"), "old");

  // The list must be valid again, or the run would stop before it tries to open the output.
  dir.Write("vlr.txt", "0 0 0\n");
  r = RunFailing(Args("transcast_bin", {"in", "names.txt", "vlr.txt", "no/such/dir.bin"}),
                 dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "file not open.\n");

  // On Linux /dev/full opens normally and refuses writes for lack of space, so this reaches the
  // storing error and not the opening one.
  for (const Program& program : kPrograms) {
    std::vector<std::string> args = program.args;
    args.push_back("/dev/full");
    r = RunFailing(Args(program.name, args), dir.path());
    EXPECT_EQ(r.status, 1) << program.name;
    EXPECT_EQ(r.err, "file not stored.\n") << program.name;
  }
}

TEST(StackFrames, UsageTexts) {
  struct Case {
    const char* program;
    // Argument counts the program must refuse; gradforge_bin takes six, the other two take four.
    int wrongCounts[2];
    const char* usage;
  };
  const Case cases[] = {
      {"gradforge_bin", {5, 7}, "usage : gradforge_bin RR/ nameFile VLR_file SDD {-}Dp DPC.bin"},
      {"phasecast_bin", {3, 5}, "usage : phasecast_bin RI/ nameFile VLR_file XP.bin"},
      {"transcast_bin", {0, 6}, "usage : transcast_bin RI/ nameFile VLR_file XT.bin"},
  };
  for (const Case& c : cases)
    for (int count : c.wrongCounts) {
      TempDir dir;
      const RunResult r = RunFailing(
          Args(c.program, std::vector<std::string>(static_cast<std::size_t>(count), "-")),
          dir.path());
      EXPECT_EQ(r.status, 1) << c.program << " " << count;
      EXPECT_EQ(r.err, std::string(c.usage) + "\n") << c.program << " " << count;
      EXPECT_EQ(r.out, "");
    }
}

}  // namespace
