// Outputs that must not destroy data: an output naming an input file is refused, a failed write leaves no file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/stack_fixture.h"
#include "tests/support/run.h"
#include "tests/unit/camera_fixture.h"

namespace {

namespace fs = std::filesystem;

// Every regular file below the directory with its bytes: what a refused run must leave as it was.
std::map<std::string, std::string> Snapshot(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    if (entry.is_regular_file() && !entry.is_symlink())
      files[fs::relative(entry.path(), dir.path()).string()] = ReadFile(entry.path().string());
  return files;
}

// Values without a pattern, so that no output form compresses them much.
Image Noise(int width, int height, unsigned seed) {
  Image image{width, height, {}};
  for (int i = 0; i < width * height; ++i) {
    seed = seed * 1103515245u + 12345u;
    image.values.push_back(100.0 + (seed >> 16) % 1000);
  }
  return image;
}

// A camera image whose every pixel is value.
CameraImage Camera(int width, int height, std::uint16_t value) {
  CameraImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * height, value);
  return image;
}

// A stack in/v00.tif ... of noise with names.txt and vlr.txt beside it, a frame stack file, a
// text table and a camera directory cam/ (I0 image q0, I image q1).
void WriteInputs(const TempDir& dir, int width, int height) {
  WriteStack(dir, {Noise(width, height, 1), Noise(width, height, 2), Noise(width, height, 3),
                   Noise(width, height, 4)});
  dir.Write("vlr.txt", "- 1 1\n");
  std::string table = std::to_string(width) + " " + std::to_string(height) + "\n";
  for (double v : Noise(width, height, 5).values) table += std::to_string(v) + "\n";
  dir.Write("t.txt", table);
  const RunResult pack = RunProgram({Bin("framepack"), "in/", "names.txt", "f.bin"}, dir.path());
  ASSERT_EQ(pack.status, 0) << pack.err;
  dir.MakeDir("cam");
  dir.Write("cam/output.log", "0 0.0 0.0 0\n1 1.0 1.0 1\n");
  dir.Write("cam/d.img", ImgBytes(Camera(width, height, 10)));
  dir.Write("cam/q0.img", ImgBytes(Camera(width, height, 4000)));
  dir.Write("cam/q1.img", ImgBytes(Camera(width, height, 2000)));
}

struct RefusedCase {
  std::vector<std::string> args;  // program and arguments, run in the temporary directory
  std::string err;                // the whole of standard error
};

// Runs the case's deliverable in the directory; it must fail with exactly the case's line.
void ExpectFailure(const RefusedCase& c, const TempDir& dir) {
  std::vector<std::string> argv = c.args;
  argv[0] = Bin(argv[0]);
  const RunResult r = RunProgram(argv, dir.path());
  EXPECT_EQ(r.status, 1) << c.args[0];
  EXPECT_EQ(r.err, c.err) << c.args[0];
}

TEST(OutputGuard, RefusesAnOutputThatIsAnInputFileAndChangesNothing) {
  TempDir dir;
  WriteInputs(dir, 8, 3);
  ASSERT_EQ(symlink("in/v02.tif", (dir / "link.tif").c_str()), 0);
  ASSERT_EQ(link((dir / "in/v01.tif").c_str(), (dir / "hard.bin").c_str()), 0);
  const std::string same = " : output file is an input file.\n";
  const RefusedCase cases[] = {
      // the output directory is the input directory, spelled another way
      {{"phasecast_f64", "in/", "names.txt", "vlr.txt", "1", "1", "in"}, "in/v00.tif" + same},
      {{"gradforge_u8", "in", "names.txt", "vlr.txt", "1", "1", "1", "1", "./in/"},
       "./in//v00.tif" + same},
      {{"gradsum_f64", "in/", "names.txt", "in/"}, "in//v00.tif" + same},
      {{"phasediff_u16", "in/", "-", "in"}, "in/v00.tif" + same},
      // a slice or sinogram name that is an image, the name file or the view range list
      {{"tomocast_f64", "in/", "names.txt", "vlr.txt", "1", "3.5", "0", "in/v01.tif"},
       "in/v01.tif" + same},
      {{"sinocast_f32", "in/", "names.txt", "vlr.txt", "names.txt"}, "names.txt" + same},
      {{"sinoforge_f64", "in/", "names.txt", "vlr.txt", "1", "1", "vlr.txt"}, "vlr.txt" + same},
      {{"planecast", "in/", "names.txt", "vlr.txt", "vlr.txt"}, "vlr.txt" + same},
      // one output file reaching an input through a symbolic or a hard link
      {{"phasecast_bin", "in/", "names.txt", "vlr.txt", "link.tif"}, "link.tif" + same},
      {{"transcast_bin", "in/", "names.txt", "vlr.txt", "hard.bin"}, "hard.bin" + same},
      {{"gradforge_bin", "in/", "names.txt", "vlr.txt", "1", "1", "in/v03.tif"},
       "in/v03.tif" + same},
      {{"framepack", "in/", "names.txt", "names.txt"}, "names.txt" + same},
      {{"phasecast_gif", "in/", "names.txt", "vlr.txt", "1", "1", "in/v00.tif"},
       "in/v00.tif" + same},
      // camera images, frame stack and text table inputs
      {{"camtrans_f32", "cam/", "cam/q%d.img"}, "cam/q0.img" + same},
      {{"camphase_u8", "cam", "cam/output.log"}, "cam/output.log" + same},
      {{"frameunpack", "f.bin", "-", "f.bin"}, "f.bin" + same},
      {{"gridtiff", "t.txt", "t.txt"}, "t.txt" + same},
  };
  const auto before = Snapshot(dir);
  for (const RefusedCase& c : cases) {
    ExpectFailure(c, dir);
    EXPECT_EQ(Snapshot(dir), before) << c.args[0];
  }
  // Standard input that is an input file: the frame stack read from it, and a view range list.
  const RunResult fromStdin = RunProgram(
      {"/bin/sh", "-c", "exec \"$0\" - 0 f.bin < f.bin", Bin("frameunpack")}, dir.path());
  EXPECT_EQ(fromStdin.status, 1);
  EXPECT_EQ(fromStdin.err, "f.bin" + same);
  const RunResult vlrStdin = RunProgram(
      {"/bin/sh", "-c", "exec \"$0\" in/ names.txt - vlr.txt < vlr.txt", Bin("planecast")},
      dir.path());
  EXPECT_EQ(vlrStdin.status, 1);
  EXPECT_EQ(vlrStdin.err, "vlr.txt" + same);
  EXPECT_EQ(Snapshot(dir), before);
}

TEST(OutputGuard, DevicesAndOtherOutputsAreNotInputs) {
  TempDir dir;
  WriteInputs(dir, 8, 3);
  dir.MakeDir("out");
  // /dev/null as input and output at once is no conflict: only regular files count.
  const RunResult devices = RunProgram({Bin("gridtiff"), "/dev/null", "/dev/null"}, dir.path());
  EXPECT_EQ(devices.err, "bad image size.\n");
  const RunResult tomo = RunProgram(
      {Bin("tomocast_f64"), "in/", "names.txt", "vlr.txt", "1", "3.5", "0", "out/t%d.tif"},
      dir.path());
  EXPECT_EQ(tomo.status, 0) << tomo.err;
  const RunResult raw = RunProgram(
      {Bin("phasecast_f64"), "in/", "names.txt", "vlr.txt", "1", "1", "out"}, dir.path());
  EXPECT_EQ(raw.status, 0) << raw.err;
  EXPECT_TRUE(dir.Exists("out/v03.tif"));
}

// Runs a deliverable with a file size limit of 1 KiB and SIGXFSZ ignored, so that writing a
// larger file fails as on a full disk.
RunResult RunLimited(const std::vector<std::string>& args, const TempDir& dir) {
  std::vector<std::string> argv = {"/bin/bash", "-c", "ulimit -f 1; trap '' XFSZ; exec \"$@\"",
                                   "bash", Bin(args[0])};
  argv.insert(argv.end(), args.begin() + 1, args.end());
  return RunProgram(argv, dir.path());
}

struct FailedWrite {
  std::vector<std::string> args;
  std::string output;  // the file the run creates and cannot complete
  std::string err;
};

TEST(OutputGuard, AFailedWriteRemovesTheFileItCreated) {
  TempDir dir;
  WriteInputs(dir, 64, 32);
  const FailedWrite cases[] = {
      {{"tomocast_f64", "in/", "names.txt", "vlr.txt", "1", "31.5", "0", "tg%d.tif"}, "tg0.tif",
       "tg0.tif : file not stored.\n"},
      {{"tomocast_u16", "in/", "names.txt", "vlr.txt", "1", "31.5", "0", "tg%d.tif"}, "tg0.tif",
       "tg0.tif : file not stored.\n"},
      {{"gradforge_u8", "in/", "names.txt", "vlr.txt", "1", "1", "1", "1", "."}, "v00.tif",
       "./v00.tif : file not stored.\n"},
      {{"gridtiff", "t.txt", "t%d.tif"}, "t0.tif", "t0.tif : file not stored.\n"},
      {{"phasecast_gif", "in/", "names.txt", "vlr.txt", "1", "1", "xp.gif"}, "xp.gif",
       "file not stored.\n"},
      {{"phasecast_bin", "in/", "names.txt", "vlr.txt", "xp.bin"}, "xp.bin",
       "file not stored.\n"},
      {{"framepack", "in/", "names.txt", "raw.bin"}, "raw.bin", "file not stored.\n"},
  };
  for (const FailedWrite& c : cases) {
    const RunResult r = RunLimited(c.args, dir);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_FALSE(dir.Exists(c.output)) << c.args[0] << " left " << c.output;
  }
}

TEST(OutputGuard, AFailedWriteToADeviceLeavesTheDevice) {
  TempDir dir;
  WriteInputs(dir, 8, 3);
  const RefusedCase cases[] = {
      {{"tomocast_f64", "in/", "names.txt", "vlr.txt", "1", "3.5", "0", "/dev/full"},
       "/dev/full : file not stored.\n"},
      {{"phasecast_gif", "in/", "names.txt", "vlr.txt", "1", "1", "/dev/full"},
       "file not stored.\n"},
      {{"phasecast_bin", "in/", "names.txt", "vlr.txt", "/dev/full"}, "file not stored.\n"},
  };
  for (const RefusedCase& c : cases) {
    ExpectFailure(c, dir);
    struct stat info;
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
  }
}

}  // namespace
