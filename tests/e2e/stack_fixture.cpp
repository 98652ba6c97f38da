// Test support of the stack programs: float64 input stacks, output images read back, frame stacks.
#include "tests/e2e/stack_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "imageio/rif_r.h"
#include "tools/tiff_build.h"

// Ramp(3, 2, 100) gives 101, 102, 103 and then 111, 112, 113. With a base of 0 or more no value is
// 0, so zero padding stands out. Columns stay distinct from the next row up to a width of 10.
Image Ramp(int width, int height, double base) {
  Image image{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.values.push_back(base + 10 * y + x + 1);
  return image;
}

Image Flat(int width, int height, double value) {
  return {width, height, std::vector<double>(static_cast<std::size_t>(width) * height, value)};
}

void WriteStack(const TempDir& dir, const std::vector<Image>& images,
                const std::vector<int>& photometric) {
  if (!dir.Exists("in")) dir.MakeDir("in");
  std::string names;
  for (std::size_t i = 0; i < images.size(); ++i) {
    TiffImage tiff;
    tiff.width = images[i].width;
    tiff.height = images[i].height;
    tiff.bits = 64;
    tiff.floating = true;
    tiff.values = images[i].values;
    // Files past the end of the photometric list keep the default of TiffImage, so {1, 2} sets
    // only the first two.
    if (i < photometric.size()) tiff.photometric = photometric[i];
    char name[32];
    std::snprintf(name, sizeof name, "v%02zu.tif", i);
    dir.Write(std::string("in/") + name, MakeTiff(tiff));
    // The list holds bare names, because the programs get the directory as a separate argument.
    names += std::string(name) + "\n";
  }
  dir.Write("names.txt", names);
}

void WriteHeaderOnly(const TempDir& dir, const std::string& name, unsigned width, unsigned height) {
  TiffBuilder t;
  t.Long(256, {width});
  t.Long(257, {height});
  t.Short(258, {16});
  t.Short(262, {1});
  dir.Write(name, t.Build());
}

Image ReadImage(const std::string& path) {
  int w = 0, h = 0;
  double** rows = nullptr;
  // The reader hands over a row table and separately allocated rows; each row is copied before it
  // is freed, and the table goes last.
  ReadImageFile_Raw(path.c_str(), &w, &h, &rows);
  Image image{w, h, {}};
  for (int y = 0; y < h; ++y) {
    image.values.insert(image.values.end(), rows[y], rows[y] + w);
    std::free(rows[y]);
  }
  std::free(rows);
  return image;
}

FrameStack ParseFrameStack(const std::string& bytes) {
  FrameStack stack;
  // Only the first newline ends the header, since the binary values may contain the same byte.
  // Without one, the whole text is returned as the header with no values.
  const std::size_t end = bytes.find('\n');
  if (end == std::string::npos) return {bytes, {}};
  stack.header = bytes.substr(0, end + 1);
  // For 102 bytes with the newline at index 5 this gives (102 - 5 - 1) / 8 = 12 values; a
  // remainder shorter than 8 bytes is not counted.
  stack.values.resize((bytes.size() - end - 1) / 8);
  if (!stack.values.empty())
    std::memcpy(stack.values.data(), bytes.data() + end + 1, stack.values.size() * 8);
  return stack;
}

std::vector<std::string> Args(const std::string& program, std::vector<std::string> rest) {
  rest.insert(rest.begin(), Bin(program));
  return rest;
}

RunResult RunStack(const std::vector<std::string>& argv, const std::string& cwd,
                   const std::string& input) {
  // glibc fills new malloc blocks with the complement of this byte, 0x5A for 165, and freed ones
  // with the byte itself.
  return RunProgram(argv, cwd, input, {"GLIBC_TUNABLES=glibc.malloc.perturb=165"});
}

RunResult RunFailing(const std::vector<std::string>& argv, const std::string& cwd,
                     const std::string& input) {
  return RunProgram(argv, cwd, input,
                    {"GLIBC_TUNABLES=glibc.malloc.perturb=165",
                     "ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1"});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final newline adds no empty entry, but blank lines in between are kept.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
