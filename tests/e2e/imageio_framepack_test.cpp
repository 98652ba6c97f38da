// framepack end to end: frame stack files from every list form, padding, standard output and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tools/tiff_build.h"

namespace {

Bytes Image(int width, int height, double base, int bits = 16, const char* description = nullptr) {
  TiffImage image;
  image.width = width;
  image.height = height;
  image.bits = bits;
  if (description) image.description = description;
  for (int i = 0; i < width * height; ++i) image.values.push_back(base + i);
  return MakeTiff(image);
}

// The doubles of a frame stack file after its header line.
std::vector<double> Frames(const std::string& file, std::string* header) {
  const std::size_t nl = file.find('\n');
  *header = file.substr(0, nl + 1);
  std::vector<double> v((file.size() - nl - 1) / 8);
  std::memcpy(v.data(), file.data() + nl + 1, v.size() * 8);
  return v;
}

TEST(Framepack, PadsEveryImageToTheLargestSize) {
  TempDir dir;
  dir.MakeDir("RAW");
  dir.Write("RAW/a.tif", Image(3, 2, 1));
  dir.Write("RAW/b.tif", Image(2, 3, 10, 16, "0\t65535"));
  dir.Write("names.txt", "a.tif\nb.tif\n");
  RunResult r = RunProgram({Bin("framepack"), dir / "RAW", dir / "names.txt", dir / "out.bin"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  std::string header;
  std::vector<double> v = Frames(dir.Read("out.bin"), &header);
  EXPECT_EQ(header, "3\t3\t2\n");
  EXPECT_EQ(v, (std::vector<double>{1, 2, 3, 4, 5, 6, 0, 0, 0,
                                    10, 11, 0, 12, 13, 0, 14, 15, 0}));
  // The same bytes on standard output, for any operand that begins with "-".
  RunResult s = RunProgram({Bin("framepack"), dir / "RAW", "-a.tif b.tif", "-out.bin"});
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out, dir.Read("out.bin"));
  // A directory listing sorted by number.
  RunResult t = RunProgram({Bin("framepack"), dir / "RAW", "--nr", "-"});
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(t.out.substr(0, 6), "3\t3\t2\n");
}

TEST(Framepack, MessagesAndExitStatus) {
  TempDir dir;
  dir.MakeDir("RAW");
  dir.Write("RAW/a.tif", Image(2, 2, 0));
  dir.Write("RAW/short.tif", ShortStripTiff());  // a strip three bytes long for four samples
  dir.Write("RAW/text.tif", std::string("not a tiff"));
  const std::string raw = dir / "RAW";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"RAW"}, "usage : framepack RAW/ nameFile file.bin\n"},
      {{raw, "-a.tif", "o.bin", "x"}, "usage : framepack RAW/ nameFile file.bin\n"},
      {{raw, "-a.tif text.tif", dir / "o1.bin"}, raw + "/text.tif : bad magic number.\n"},
      {{raw, "-a.tif", dir / "no/such/dir.bin"}, "file not open.\n"},
      {{raw, "-a.tif short.tif", dir / "o2.bin"}, raw + "/short.tif : too few codes.\n"},
      {{raw, "-a.tif", "/dev/full"}, "file not stored.\n"},
  };
  for (const auto& c : cases) ExpectFailure("framepack", c.args, c.err);
  // Header faults come before the output exists; a failure halfway leaves the header and
  // the frames before it.
  EXPECT_FALSE(dir.Exists("o1.bin"));
  EXPECT_EQ(dir.Read("o2.bin").size(), std::string("2\t2\t2\n").size() + 4 * 8);
}

}  // namespace

namespace {

// A name file that reads differently the second time: a pipe cannot be rewound.
TEST(Framepack, NameFileThatShrinksBetweenThePasses) {
  TempDir dir;
  dir.MakeDir("RAW");
  dir.Write("RAW/a.tif", Image(1, 1, 0));
  RunResult r = RunProgram({Bin("framepack"), dir / "RAW", "/dev/stdin", dir / "o.bin"}, "", "a.tif\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "/dev/stdin : missing image file name.\n");
}

#if !defined(__SANITIZE_ADDRESS__)
// Sizes the header asks for that memory cannot hold end with the message their data leads to,
// not a crash nor an allocation failure: the reader asks for memory only as the data arrives
// (address space limited for the run; the sanitizer runtime needs more than the limit).
TEST(Framepack, HugeSizesEndWithTheMessagesOfTheirData) {
  TempDir dir;
  dir.MakeDir("RAW");
  TiffBuilder big;
  big.Long(256, {40000});
  big.Long(257, {40000});
  big.Short(258, {16});
  big.Short(262, {1});
  big.Long(273, {8});
  big.Long(279, {1});
  dir.Write("RAW/big.tif", big.Build());
  TiffBuilder text;
  text.Long(256, {1});
  text.Long(257, {1});
  text.Short(258, {8});
  text.RawEntry(270, 2, 0xFFFFFFF0u, 8);
  text.Short(262, {1});
  text.Long(273, {8});
  text.Long(279, {1});
  dir.Write("RAW/text.tif", text.Build());
  const std::string raw = dir / "RAW";
  for (const auto& [name, message] : {std::pair<std::string, std::string>{"big.tif", "too few codes."},
                                      {"text.tif", "missing image description."}}) {
    RunResult r = RunProgram({"/bin/sh", "-c", "ulimit -v 1000000; exec \"$0\" \"$@\"", Bin("framepack"), raw,
                              "-" + name, dir / "o.bin"});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.err, raw + "/" + name + " : " + message + "\n");
  }
  // A listed header 2^28 columns wide: the frames before it are padded to that width (2 GiB of
  // zeros each) without memory for a row of zeros, then the wide image's short strip ends it.
  dir.MakeDir("WIDE");
  dir.Write("WIDE/a.tif", Image(1, 1, 5));
  TiffBuilder wide;
  wide.Long(256, {1u << 28});
  wide.Long(257, {1});
  wide.Short(258, {8});
  wide.Short(262, {1});
  wide.Long(273, {8});
  wide.Long(279, {1});
  dir.Write("WIDE/wide.tif", wide.Build());
  RunResult r = RunProgram({"/bin/sh", "-c", "ulimit -v 1000000; exec \"$0\" \"$@\"", Bin("framepack"),
                            dir / "WIDE", "-a.tif wide.tif", "/dev/null"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, dir / "WIDE" + "/wide.tif : too few codes.\n");
}
#endif

}  // namespace
