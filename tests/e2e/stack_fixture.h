// Test support of the stack programs: float64 input stacks, output images read back, frame stacks.
#pragma once

#include <string>
#include <vector>

#include "tests/support/run.h"

// A grey image held row-major.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<double> values;

  double at(int x, int y) const { return values[static_cast<std::size_t>(y) * width + x]; }
  std::vector<double> Row(int y) const {
    return {values.begin() + static_cast<long>(y) * width,
            values.begin() + static_cast<long>(y + 1) * width};
  }
};

// An image whose values tell view, row and column apart: base + 10 y + x + 1.
Image Ramp(int width, int height, double base);

// One value everywhere.
Image Flat(int width, int height, double value);

// Writes the images as float64 TIFF files dir/in/v00.tif, v01.tif, ... and the name file
// dir/names.txt listing them in order; `photometric` of each file (2 makes an image whose
// header passes the list but whose full read fails).
void WriteStack(const TempDir& dir, const std::vector<Image>& images,
                const std::vector<int>& photometric = {});

// A TIFF header that claims width x height 16-bit samples and holds no strip: the list
// accepts it, only a full read would fail.
void WriteHeaderOnly(const TempDir& dir, const std::string& name, unsigned width, unsigned height);

// An output TIFF read back through the suite's reader (value form).
Image ReadImage(const std::string& path);

// The frame stack file: its header line and every value that follows it.
struct FrameStack {
  std::string header;  // the first line with its newline
  std::vector<double> values;
};
FrameStack ParseFrameStack(const std::string& bytes);

// The command line of a deliverable: its path, then the arguments.
std::vector<std::string> Args(const std::string& program, std::vector<std::string> rest);

// Runs a deliverable in `cwd` with every allocation filled with a non-zero byte, so that a value
// the program leaves unwritten shows in its output instead of reading as a fresh page's zero.
RunResult RunStack(const std::vector<std::string>& argv, const std::string& cwd,
                   const std::string& input = "");

// RunStack expecting a failure: leak reports of the ended run are off, and a refused
// allocation returns null instead of aborting under the sanitizers.
RunResult RunFailing(const std::vector<std::string>& argv, const std::string& cwd,
                     const std::string& input = "");

// The lines of a text, each without its newline.
std::vector<std::string> Lines(const std::string& text);
