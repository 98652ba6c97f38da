// Unit tests of camera image files: header checks of Open and area reads of Read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "camera/camphase.h"
#include "imageio/error.h"
#include "tests/support/run.h"
#include "tests/unit/camera_fixture.h"

namespace {

// A width x height image whose pixel (x, y) is 1000 + 10 * y + x.
CameraImage Numbered(int width, int height, const std::string& comment = "") {
  CameraImage image;
  image.width = width;
  image.height = height;
  image.comment = comment;
  // Row-major, as ImgBytes writes them; up to ten columns the values are all distinct, so a
  // misplaced read shows up.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.pixels.push_back(static_cast<std::uint16_t>(1000 + 10 * y + x));
  return image;
}

std::vector<std::uint16_t> ReadArea(const std::string& path, int x1, int y1, int x2, int y2) {
  // Both corners are inclusive: columns 2 to 3 of row 1 make 2 * 1 values. The filler lies outside
  // the pixel values used here, so an element left unwritten fails the comparison.
  std::vector<std::uint16_t> buffer(static_cast<std::size_t>(x2 - x1 + 1) * (y2 - y1 + 1), 0xDEAD);
  camphase::Read(path.c_str(), x1, y1, x2, y2, buffer.data());
  return buffer;
}

template <class F>
std::string FailureOf(F f) {
  // Only Failure is caught; another exception type passes through and fails the test. The fallback
  // text matches none of the expected messages, so a call that wrongly succeeds is noticed.
  try {
    f();
  } catch (const Failure& failure) {
    return failure.line;
  }
  return "(no failure)";
}

TEST(CameraImage, OpenRefusesBadHeadersInOrder) {
  // 72 bytes: the 64-byte header, no comment and four 2-byte pixels.
  std::string good = ImgBytes(Numbered(2, 2));
  auto with = [&](std::size_t at, char byte) {
    std::string b = good;
    b[at] = byte;
    return b;
  };
  // The truncated cases end before or inside a field: 5 bytes hold half the width, 7 half the
  // height, 8 the whole size but no type, 13 half the type. The last case puts 2 in the type's
  // high byte, 2 + 2 * 256 = 514, so a check of the low byte alone would let it through.
  struct Case {
    std::string bytes, message;
  } cases[] = {
      {"", "bad magic number."},
      {"I", "bad magic number."},
      {with(0, 'M'), "bad magic number."},
      {with(1, 'I'), "bad magic number."},
      {"IM", "bad comment length."},
      {"IM\1", "bad comment length."},
      {good.substr(0, 5), "bad image size."},
      {good.substr(0, 7), "bad image size."},
      {good.substr(0, 8), "bad image type."},
      {good.substr(0, 13), "bad image type."},
      {with(12, 1), "bad image type."},
      {with(12, 3), "bad image type."},
      {with(13, 2), "bad image type."},  // 514
  };
  TempDir d;
  int w, h;
  for (const Case& c : cases) {
    d.Write("q0.img", c.bytes);
    std::string path = d / "q0.img";
    EXPECT_EQ(FailureOf([&] { camphase::Open(path.c_str(), &w, &h); }),
              path + " : " + c.message)
        << c.bytes.size() << " bytes";
  }
  std::string missing = d / "none.img";
  EXPECT_EQ(FailureOf([&] { camphase::Open(missing.c_str(), &w, &h); }),
            missing + " : file not found.");
}

TEST(CameraImage, OpenReportsSizeAndStopsAtTheFirstPixel) {
  TempDir d;
  // Read as a signed 16-bit number, 40000 would become -25536 and misplace the pixels.
  CameraImage image = Numbered(3, 2, std::string(40000, 'c'));  // comment length above 32767
  d.Write("q0.img", ImgBytes(image));
  int width = 0, height = 0;
  std::string path = d / "q0.img";
  {
    ByteSource f = camphase::Open(path.c_str(), &width, &height);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    // 3 * 2 pixels of 2 bytes; a position that ignored the comment would leave 40012.
    std::uint64_t left = 0;  // from the position to the end: the 12 pixel bytes
    ASSERT_TRUE(f.Remaining(&left));
    EXPECT_EQ(left, 12u);
  }
  EXPECT_EQ(ReadArea(path, 0, 0, 2, 1), image.pixels);

  // Width and height are unsigned 16-bit; a file of 63 bytes passes the header check.
  CameraImage wide;
  // `pixels` stays empty, so ImgBytes gives just the 64 header bytes, of which the last is then
  // cut off.
  wide.width = 65535;
  wide.height = 40000;
  std::string bytes = ImgBytes(wide).substr(0, 63);
  d.Write("q1.img", bytes);
  path = d / "q1.img";
  // A null height pointer is accepted when the caller wants the width only.
  camphase::Open(path.c_str(), &width, nullptr);
  EXPECT_EQ(width, 65535);
  // The size in the header is not checked against the file's length by Open; the shortage appears
  // when Read wants pixel (0, 0) at byte 64.
  EXPECT_EQ(FailureOf([&] { ReadArea(path, 0, 0, 0, 0); }), path + " : data read error.");
}

TEST(CameraImage, ReadTakesOnlyTheArea) {
  TempDir d;
  CameraImage image = Numbered(4, 3, "hello");
  d.Write("q0.img", ImgBytes(image));
  std::string path = d / "q0.img";
  std::string bytes = ImgBytes(image);
  // Columns 2 to 3 of row 1 lie at bytes 64 + c + 12 and 64 + c + 14.
  auto at = [&](std::size_t k) {
    // Low byte first. The unsigned char casts prevent sign extension: 1012 is 0x03F4, and 0xF4 as
    // a signed char would be negative.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[k]) |
                                      static_cast<unsigned char>(bytes[k + 1]) << 8);
  };
  EXPECT_EQ(ReadArea(path, 2, 1, 3, 1), (std::vector<std::uint16_t>{at(64 + 5 + 12), at(64 + 5 + 14)}));
  // The same area against the pixel formula, 1000 + 10 * 1 + 2 and + 3, so the expectation does
  // not rest on the file bytes alone.
  EXPECT_EQ(ReadArea(path, 2, 1, 3, 1), (std::vector<std::uint16_t>{1012, 1013}));
  // Two of four columns over three rows: the unread columns between rows must be skipped.
  EXPECT_EQ(ReadArea(path, 1, 0, 2, 2), (std::vector<std::uint16_t>{1001, 1002, 1011, 1012, 1021, 1022}));
  EXPECT_EQ(ReadArea(path, 3, 2, 3, 2), (std::vector<std::uint16_t>{1023}));
  EXPECT_EQ(ReadArea(path, 0, 0, 3, 2), image.pixels);

  // The rows below the area are never read: a file cut right after the area still reads.
  d.Write("q1.img", bytes.substr(0, 64 + 5 + 2 * 8));
  path = d / "q1.img";
  EXPECT_EQ(ReadArea(path, 0, 0, 3, 1), (std::vector<std::uint16_t>{1000, 1001, 1002, 1003, 1010, 1011, 1012, 1013}));
  // The file ends at byte 85, exactly where row 2 starts, so the area's second row has no data.
  EXPECT_EQ(FailureOf([&] { ReadArea(path, 0, 1, 0, 2); }), path + " : data read error.");
  d.Write("q2.img", bytes.substr(0, bytes.size() - 1));
  path = d / "q2.img";
  // The whole file has 93 bytes and pixel (3, 2) takes the last two; with one gone, half a pixel
  // must count as an error.
  EXPECT_EQ(FailureOf([&] { ReadArea(path, 3, 2, 3, 2); }), path + " : data read error.");
}

}  // namespace
