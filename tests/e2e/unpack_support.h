// Test helpers of the unpack area: frame stack bytes, and TIFF outputs read back.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imageio/error.h"
#include "imageio/rif_f.h"
#include "imageio/rif_r.h"
#include "tests/support/run.h"

// A frame stack file: the header line as the writers print it (or as given), then the values
// as little-endian doubles.
inline std::string StackBytes(const std::string& header, const std::vector<double>& values) {
  std::string bytes = header;
  for (double v : values) {
    unsigned char b[8];
    std::memcpy(b, &v, 8);  // the test hosts are little-endian, like the file
    bytes.append(reinterpret_cast<const char*>(b), 8);
  }
  return bytes;
}

struct Tiff {
  std::string error;  // the reader's message when the file cannot be read
  int width = 0, height = 0;
  std::vector<double> values;  // row-major
  std::string description;
};

// Reads a TIFF with the suite's reader: values through the value form, and the description.
inline Tiff ReadTiff(const std::string& path) {
  Tiff t;
  try {
    double** rows = nullptr;
    ReadImageFile_Raw(path.c_str(), &t.width, &t.height, &rows);
    for (int y = 0; y < t.height; ++y) {
      t.values.insert(t.values.end(), rows[y], rows[y] + t.width);
      std::free(rows[y]);
    }
    std::free(rows);
    char* desc = nullptr;
    ReadImageFile_Float(path.c_str(), nullptr, nullptr, nullptr, &desc);
    if (desc) t.description = desc;
    std::free(desc);
  } catch (const Failure& f) {
    t.error = f.line;
  }
  return t;
}

// The values as float32 samples hold them.
inline std::vector<double> AsFloat(const std::vector<double>& values) {
  std::vector<double> out;
  for (double v : values) out.push_back(static_cast<float>(v));
  return out;
}

// "%lf\t%lf" of two numbers, as statistics lines and range descriptions carry them.
inline std::string Range(double min, double max) {
  char text[700];
  std::snprintf(text, sizeof text, "%lf\t%lf", min, max);
  return text;
}

// Runs a deliverable with its standard output on /dev/full, where every write fails.
inline RunResult RunToFullDisk(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", Bin(program)};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}
