// Writes a sample HiPic camera directory: output.log, a dark image, two I0 images and four I images of a disc.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/im_frame.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;
constexpr double kDark = 100.0;

// One camera image file: header, comment, then the pixels that `value` gives for (x, y).
template <typename Value>
bool WriteImage(const std::string& path, const std::string& comment, Value value) {
  ImFrame f;
  f.comment = static_cast<std::uint16_t>(comment.size());
  f.width = kWidth;
  f.height = kHeight;
  std::string bytes = ImHeader(f) + comment;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) PutPixel(bytes, static_cast<unsigned>(std::lround(value(x, y))));
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage : camerasample HiPic/\n");
    return 1;
  }
  const std::string dir = std::string(argv[1]) + "/";
  // The open beam drifts from 3000 to 3300 counts between the I0 images q0 (time 0) and q5
  // (time 10); the I images q1 to q4 are taken at times 2, 4, 6 and 8, at the angles 0, 45,
  // 90 and 135 degrees, of a disc of radius 12 pixels and attenuation 0.03 per pixel whose
  // centre lies 8 pixels off the rotation axis at column 31.5.
  auto openBeam = [](double time) { return 3000.0 + 30.0 * time; };
  std::string log = "# image  time  angle  flag (0: I0 image, 1: I image)\n";
  bool ok = WriteImage(dir + "d.img", "dark", [](int, int) { return kDark; });
  for (int q = 0; q <= 5; ++q) {
    const bool reference = q == 0 || q == 5;
    const double time = 2.0 * q, angle = reference ? 0.0 : 45.0 * (q - 1);
    const double centre = 31.5 + 8.0 * std::cos(angle * M_PI / 180.0);
    ok = ok && WriteImage(dir + "q" + std::to_string(q) + ".img", "", [&](int x, int) {
      const double d = x - centre;
      const double path = reference || d * d >= 144.0 ? 0.0 : 2.0 * std::sqrt(144.0 - d * d);
      return kDark + openBeam(time) * std::exp(-0.03 * path);
    });
    char line[64];
    std::snprintf(line, sizeof line, "%d %.1f %.1f %d\n", q, time, angle, reference ? 0 : 1);
    log += line;
  }
  std::ofstream out(dir + "output.log");
  out << log;
  if (!ok || !out) {
    std::fprintf(stderr, "%s : write error.\n", argv[1]);
    return 1;
  }
  return 0;
}
