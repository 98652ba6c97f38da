// End-to-end runs of the store tools of the four output forms: standard output, path names, full disks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace {

const std::vector<std::string> kForms = {"f32", "f64", "u16", "u8"};

std::string Tool(const std::string& form) { return std::string(OUTPUT_TOOLS_DIR) + "/output_store_" + form; }

// The tools' input: "width height", then the values as little-endian doubles.
std::string RawImage(int width, int height) {
  std::string s = std::to_string(width) + " " + std::to_string(height) + "\n";
  for (int k = 0; k < width * height; ++k) {
    const double v = 0.25 * k - 3;
    std::uint64_t b;
    std::memcpy(&b, &v, 8);
    for (int i = 0; i < 8; ++i) s += static_cast<char>(b >> (8 * i) & 255);
  }
  return s;
}

// Path "-" is standard output in the float forms, with exactly the bytes of a file; any other
// name, "--" and "-x" included, is a file. The integer forms always write a file, "-" too.
TEST(OutputStore, PathNames) {
  const std::string input = RawImage(5, 3);
  for (const std::string& form : kForms) {
    const bool floating = form[0] == 'f';
    TempDir dir;
    const RunResult file = RunProgram({Tool(form), "-", "a.tif"}, dir.path(), input);
    ASSERT_EQ(file.status, 0) << form << file.err;
    const RunResult dash = RunProgram({Tool(form), "-", "-"}, dir.path(), input);
    EXPECT_EQ(dash.status, 0) << form;
    EXPECT_EQ(dash.err, "");
    if (floating) {
      EXPECT_EQ(dash.out, dir.Read("a.tif")) << form;
      EXPECT_FALSE(dir.Exists("-"));
    } else {
      EXPECT_EQ(dash.out, "");
      EXPECT_EQ(dir.Read("-"), dir.Read("a.tif")) << form;
    }
    for (const std::string name : {"--", "-x"}) {
      const RunResult named = RunProgram({Tool(form), "-", name}, dir.path(), input);
      EXPECT_EQ(named.status, 0);
      EXPECT_EQ(named.out, "");
      EXPECT_EQ(dir.Read(name), dir.Read("a.tif")) << form << " " << name;
    }
  }
}

// A full disk is a failure: the writer's message and exit status 1, for a file and, in the
// float forms, for standard output.
TEST(OutputStore, FullDisk) {
  const std::string input = RawImage(300, 200);
  TempDir dir;
  dir.Write("in.raw", input);
  for (const std::string& form : kForms) {
    const RunResult file = RunProgram({Tool(form), dir / "in.raw", "/dev/full"});
    EXPECT_EQ(file.status, 1) << form;
    EXPECT_EQ(file.err, "/dev/full : file not stored.\n") << form;
    if (form[0] != 'f') continue;
    const RunResult out = RunProgram({"/bin/sh", "-c", "exec \"$0\" \"$1\" - >/dev/full", Tool(form), dir / "in.raw"});
    EXPECT_EQ(out.status, 1) << form;
    EXPECT_EQ(out.err, "- : file not stored.\n") << form;
  }
}

}  // namespace
