// End-to-end runs of the four HIS sequence listers over sequences built byte by byte, from a file and from standard input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tests/unit/his_build.h"

namespace {

struct Outcome {
  std::string out;
  std::string err;
  int status;
};

Outcome Ok(const std::string& out, const std::string& summary) { return {out, summary, 0}; }
Outcome Fails(const std::string& out, const std::string& message) {
  return {out, message + "\n", 1};
}

struct Case {
  const char* what;
  const char* program;
  std::string input;
  Outcome file;
  std::optional<Outcome> piped;  // standard input, where it differs from the file
};

void Expect(const RunResult& r, const Outcome& want, const std::string& where) {
  EXPECT_EQ(r.out, want.out) << where;
  EXPECT_EQ(r.err, want.err) << where;
  EXPECT_EQ(r.status, want.status) << where;
}

void RunCases(const std::vector<Case>& cases) {
  TempDir dir;
  for (const Case& c : cases) {
    std::string where = std::string(c.program) + ", " + c.what;
    dir.Write("seq.his", c.input);
    Expect(RunProgram({Bin(c.program), dir / "seq.his"}), c.file, where + ", from a file");
    Expect(RunProgram({Bin(c.program), "-"}, "", c.input), c.piped.value_or(c.file),
           where + ", from standard input");
  }
}

// Frame 0: 16-bit 2 × 2 with 1, 2, 3, 4; frame 1: 12-bit 3 × 3 (14 bytes) with a comment;
// frame 2: 8-bit 3 × 1 with 255, 254, 255. Byte totals 72 + 83 + 67.
std::string BlockOfThree() {
  return HisSequence({
      {.width = 2, .height = 2, .type = 2, .count = 3, .time = 1.5, .data = HisPixels(2, {1, 2, 3, 4})},
      {.comment = 5, .width = 3, .height = 3, .type = 6, .time = -2.25, .data = std::string(14, '\xFF')},
      {.width = 3, .height = 1, .type = 1, .time = 1e6, .data = HisPixels(1, {255, 254, 255})},
  });
}

// Blocks of two and one frame. The second frame's count and continuation fields would keep the
// walk going if they were read. Frames 0 and 2 have neither comment nor pixel data.
std::string TwoBlocks() {
  return HisSequence({
      {.width = 0, .height = 5, .type = 2, .count = 2, .more = 1},
      {.comment = 2, .width = 1, .height = 1, .type = 3, .count = 7, .more = 9,
       .data = HisPixels(4, {0xFFFFFFFF})},
      {.width = 4, .height = 0, .type = 1, .count = 1, .more = 0},
  });
}

// One frame announcing another block that never comes.
std::string ContinuationThenEnd() {
  return HisBytes({.comment = 1, .width = 1, .height = 1, .type = 2, .count = 1, .more = 1,
                   .time = 0.5, .data = HisPixels(2, {65535})});
}

std::string Type5InThirdFrame() {
  return HisSequence({
      {.width = 1, .height = 1, .type = 2, .count = 3, .data = HisPixels(2, {65535})},
      {.width = 1, .height = 1, .type = 1, .data = HisPixels(1, {7})},
      {.comment = 3, .width = 2, .height = 2, .type = 5, .time = 4, .data = std::string(8, '\0')},
  });
}

// A block of three whose second frame's pixel data is cut inside its second pixel.
std::string CutShort() {
  return HisSequence({
      {.width = 2, .height = 1, .type = 1, .count = 3, .data = HisPixels(1, {255, 255})},
      {.width = 2, .height = 1, .type = 2, .data = "\xFF\xFF\xFF"},
  });
}

// Frame count 0: the walk runs on over every following frame, whatever their own fields say.
std::string FrameCountZero(const std::string& tail) {
  return HisSequence({
             {.width = 1, .height = 1, .type = 1, .count = 0, .data = "\xFF"},
             {.width = 1, .height = 1, .type = 1, .count = 1, .more = 0, .data = std::string(1, '\0')},
         }) +
         tail;
}

// Comment length 40000 and width 65535 read negative; the walk still moves forward over them.
std::string NegativeFields() {
  return HisSequence({
      {.comment = 40000, .width = 65535, .height = 0, .type = 1, .count = 2},
      {.width = 1, .height = 1, .type = 1, .data = "\x09"},
  });
}

std::string CommentsOnFrames1And3() {
  std::string five = std::string(5, '\x01');  // 36-bit type, 1 × 1: 5 bytes
  return HisSequence({
      {.width = 1, .height = 1, .type = 14, .count = 5, .data = five},
      {.comment = 4, .width = 1, .height = 1, .type = 14, .data = five},
      {.width = 1, .height = 1, .type = 14, .data = five},
      {.comment = 6, .width = 1, .height = 1, .type = 14, .data = five},
      {.width = 1, .height = 1, .type = 14, .data = five},
  });
}

const char* const kListers[] = {"seqsaturation", "seqmeans", "seqtimes", "seqcomments"};

TEST(HisListers, WellFormedSequences) {
  RunCases({
      {"one block of three", "seqsaturation", BlockOfThree(),
       Ok("0\t2\t2\t2\t0\n1\t3\t3\t6\n2\t3\t1\t1\t2\n", "3\t222\n")},
      {"one block of three", "seqmeans", BlockOfThree(),
       Ok("0\t2\t2\t2\t2.500000\n1\t3\t3\t6\n2\t3\t1\t1\t254.666667\n", "3\t222\n")},
      {"one block of three", "seqtimes", BlockOfThree(),
       Ok("0\t1.500000\t2\t2\t2\n1\t-2.250000\t3\t3\t6\n2\t1000000.000000\t3\t1\t1\n", "3\t222\n")},
      {"one block of three", "seqcomments", BlockOfThree(), Ok("0\t5\t3\t3\t6\n", "1\t222\n")},

      {"two blocks", "seqsaturation", TwoBlocks(),
       Ok("0\t0\t5\t2\t0\n1\t1\t1\t3\t1\n2\t4\t0\t1\t0\n", "3\t198\n")},
      {"two blocks", "seqmeans", TwoBlocks(),
       Ok("0\t0\t5\t2\n1\t1\t1\t3\t4294967295.000000\n2\t4\t0\t1\n", "3\t198\n")},
      {"two blocks", "seqtimes", TwoBlocks(),
       Ok("0\t0.000000\t0\t5\t2\n1\t0.000000\t1\t1\t3\n2\t0.000000\t4\t0\t1\n", "3\t198\n")},
      {"two blocks", "seqcomments", TwoBlocks(), Ok("0\t2\t1\t1\t3\n", "1\t198\n")},

      {"comments on frames 1 and 3 of five", "seqcomments", CommentsOnFrames1And3(),
       Ok("0\t4\t1\t1\t14\n1\t6\t1\t1\t14\n", "2\t355\n")},

      {"negative fields", "seqcomments", NegativeFields(), Ok("0\t-25536\t-1\t0\t1\n", "1\t40129\n")},
      {"negative fields", "seqsaturation", NegativeFields(),
       Ok("0\t-1\t0\t1\t0\n1\t1\t1\t1\t0\n", "2\t40129\n")},
      // 65535 × 2 pixels of value 2: the mean divides by the unsigned width.
      {"negative width", "seqmeans",
       HisBytes({.width = 65535, .height = 2, .type = 1, .count = 1, .data = std::string(131070, '\x02')}),
       Ok("0\t-1\t2\t1\t2.000000\n", "1\t131134\n")},
  });
}

TEST(HisListers, IncompleteSequences) {
  RunCases({
      {"continuation then end", "seqsaturation", ContinuationThenEnd(),
       Fails("0\t1\t1\t2\t1\n", "header read error.")},
      {"continuation then end", "seqmeans", ContinuationThenEnd(),
       Fails("0\t1\t1\t2\t65535.000000\n", "header read error.")},
      {"continuation then end", "seqtimes", ContinuationThenEnd(),
       Fails("0\t0.500000\t1\t1\t2\n", "header read error.")},
      {"continuation then end", "seqcomments", ContinuationThenEnd(),
       Fails("0\t1\t1\t1\t2\n", "header read error.")},

      // Reading the cut pixels goes past the end and ends the walk after that frame; a skip
      // does so only on standard input, where it reads.
      {"pixel data cut short", "seqsaturation", CutShort(),
       Ok("0\t2\t1\t1\t2\n1\t2\t1\t2\t1\n", "2\t134\n")},
      {"pixel data cut short", "seqmeans", CutShort(),
       Ok("0\t2\t1\t1\t255.000000\n1\t2\t1\t2\t32895.000000\n", "2\t134\n")},
      {"pixel data cut short", "seqtimes", CutShort(),
       Fails("0\t0.000000\t2\t1\t1\n1\t0.000000\t2\t1\t2\n", "header read error."),
       Ok("0\t0.000000\t2\t1\t1\n1\t0.000000\t2\t1\t2\n", "2\t134\n")},
      {"pixel data cut short", "seqcomments", CutShort(), Fails("", "header read error."),
       Ok("", "0\t134\n")},

      {"frame count 0", "seqtimes", FrameCountZero(""),
       Fails("0\t0.000000\t1\t1\t1\n1\t0.000000\t1\t1\t1\n", "header read error.")},
      {"frame count 0, last frame cut", "seqsaturation",
       FrameCountZero(HisBytes({.width = 2, .height = 1, .type = 1, .count = 1, .data = "\xFF"})),
       Ok("0\t1\t1\t1\t1\n1\t1\t1\t1\t0\n2\t2\t1\t1\t1\n", "3\t196\n")},
  });
}

TEST(HisListers, UnknownFileType) {
  RunCases({
      {"type 5 in the third frame", "seqsaturation", Type5InThirdFrame(),
       Fails("0\t1\t1\t2\t1\n1\t1\t1\t1\t0\n", "unkonown file type.")},
      {"type 5 in the third frame", "seqmeans", Type5InThirdFrame(),
       Fails("0\t1\t1\t2\t65535.000000\n1\t1\t1\t1\t7.000000\n", "unkonown file type.")},
      {"type 5 in the third frame", "seqtimes", Type5InThirdFrame(),
       Fails("0\t0.000000\t1\t1\t2\n1\t0.000000\t1\t1\t1\n2\t4.000000\t2\t2\t5\n",
             "unkonown file type.")},
      {"type 5 in the third frame", "seqcomments", Type5InThirdFrame(),
       Fails("0\t3\t2\t2\t5\n", "unkonown file type.")},
      {"type 65535", "seqtimes", HisBytes({.type = 0xFFFF, .count = 1}),
       Fails("0\t0.000000\t0\t0\t-1\n", "unkonown file type.")},
  });
}

TEST(HisListers, BadHeaders) {
  std::string noMagic = HisBytes({.type = 1, .count = 1});
  noMagic[1] = 'X';
  std::string shortHeader = HisBytes({.type = 1, .count = 1}).substr(0, 63);
  std::vector<Case> cases;
  for (const char* program : kListers) {
    cases.push_back({"empty input", program, "", Fails("", "header read error.")});
    cases.push_back({"no IM", program, noMagic, Fails("", "header read error.")});
    cases.push_back({"63-byte header", program, shortHeader, Fails("", "header read error.")});
  }
  RunCases(cases);
}

TEST(HisListers, CommandLine) {
  for (const char* program : kListers) {
    std::string usage = std::string("usage : ") + program + " HIS_file\n";
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{Bin(program)}, {Bin(program), "a.his", "b.his"}}) {
      RunResult r = RunProgram(argv);
      EXPECT_EQ(r.err, usage);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
    }
    RunResult missing = RunProgram({Bin(program), "/nonexistent/seq.his"});
    EXPECT_EQ(missing.err, "file not found.\n") << program;
    EXPECT_EQ(missing.status, 1) << program;
    // Any argument beginning with "-" is standard input.
    RunResult dash = RunProgram({Bin(program), "-seq.his"}, "", ContinuationThenEnd());
    EXPECT_EQ(dash.err, "header read error.\n") << program;
    EXPECT_NE(dash.out, "") << program;
  }
}

// A frame of 65535 × 65535 16-bit pixels (8589672450 bytes) held in a sparse file: the skip over
// it needs 64-bit positioning and the byte total 64 bits.
TEST(HisListers, FrameBeyondFourGigabytes) {
  TempDir dir;
  std::string path = dir / "big.his";
  std::string first = HisHeaderBytes({.width = 65535, .height = 65535, .type = 2, .count = 2});
  std::string second = HisBytes({.comment = 1, .type = 1});
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(first.data(), 1, first.size(), f), first.size());
  ASSERT_EQ(fseeko(f, off_t{64} + 8589672450, SEEK_SET), 0);
  ASSERT_EQ(std::fwrite(second.data(), 1, second.size(), f), second.size());
  ASSERT_EQ(std::fclose(f), 0);

  RunResult times = RunProgram({Bin("seqtimes"), path});
  EXPECT_EQ(times.out, "0\t0.000000\t-1\t-1\t2\n1\t0.000000\t0\t0\t1\n");
  EXPECT_EQ(times.err, "2\t8589672579\n");
  EXPECT_EQ(times.status, 0);
  RunResult comments = RunProgram({Bin("seqcomments"), path});
  EXPECT_EQ(comments.out, "0\t1\t0\t0\t1\n");
  EXPECT_EQ(comments.err, "1\t8589672579\n");
  // On standard input the skip reads past the end, which ends the walk after the big frame.
  RunResult piped = RunProgram({Bin("seqtimes"), "-"}, "", first);
  EXPECT_EQ(piped.out, "0\t0.000000\t-1\t-1\t2\n");
  EXPECT_EQ(piped.err, "1\t8589672514\n");
  EXPECT_EQ(piped.status, 0);
}

// "%u\t%llu\n": digits, a tab, digits, a newline.
bool IsSummary(const std::string& line) {
  std::size_t tab = line.find('\t');
  auto digits = [&](std::size_t from, std::size_t to) {
    return to > from && line.find_first_not_of("0123456789", from) == to;
  };
  return tab != std::string::npos && line.back() == '\n' && digits(0, tab) &&
         digits(tab + 1, line.size() - 1);
}

// Damaged sequences (bytes changed, input cut anywhere) end either with the summary line and
// status 0 or with one message and status 1, from a file and from standard input.
TEST(HisListers, DamagedSequencesEndCleanly) {
  const std::set<std::string> messages = {"header read error.\n", "unkonown file type.\n"};
  std::string good = BlockOfThree() + TwoBlocks();
  good[14] = 6;  // the first block holds all six frames
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  TempDir dir;
  for (int round = 0; round < 40; ++round) {
    std::string input = good;
    for (int k = 0; k < 3; ++k)
      input[next(static_cast<std::uint32_t>(input.size()))] = static_cast<char>(next(256));
    input.resize(next(static_cast<std::uint32_t>(input.size()) + 1));
    dir.Write("seq.his", input);
    const char* program = kListers[round % 4];
    for (const std::string& arg : {dir / "seq.his", std::string("-")}) {
      RunResult r = RunProgram({Bin(program), arg}, "", arg == "-" ? input : "");
      std::string where = std::string(program) + " " + arg + " round " + std::to_string(round);
      if (r.status == 0)
        EXPECT_TRUE(IsSummary(r.err)) << where << ": " << r.err;
      else
        EXPECT_TRUE(r.status == 1 && messages.count(r.err)) << where << ": " << r.status << " " << r.err;
    }
  }
}

// Standard input redirected from a file could seek, but skips by reading all the same, so a
// skip past the end ends the walk as it does on a pipe.
TEST(HisListers, RedirectedStandardInputSkipsByReading) {
  TempDir dir;
  dir.Write("seq.his", CutShort());
  std::string cmd = Bin("seqtimes") + " - <" + (dir / "seq.his") + " >" + (dir / "out") + " 2>" +
                    (dir / "err");
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(dir.Read("out"), "0\t0.000000\t2\t1\t1\n1\t0.000000\t2\t1\t2\n");
  EXPECT_EQ(dir.Read("err"), "2\t134\n");
}

TEST(HisListers, FullOutputIsAFailure) {
  TempDir dir;
  dir.Write("seq.his", BlockOfThree());
  for (const char* program : kListers) {
    std::string cmd = Bin(program) + " " + (dir / "seq.his") + " >/dev/full 2>" + (dir / "err");
    int status = std::system(cmd.c_str());
    EXPECT_NE(status, 0) << program;
    EXPECT_EQ(dir.Read("err"), "output write error.\n") << program;
  }
}

}  // namespace
