// Test fixtures for camera directories: IM camera image files and log files built from bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A camera image file: the 64-byte IM header, the comment, then 16-bit little-endian pixels.
struct CameraImage {
  int width = 1;
  int height = 1;
  int type = 2;                       // file type at offset 12
  std::string comment;                // bytes after the header; length at offset 2
  std::vector<std::uint16_t> pixels;  // width * height values, row-major
};

inline std::string ImgBytes(const CameraImage& image) {
  std::string bytes(64, '\0');
  auto put2 = [&](std::size_t at, unsigned v) {
    bytes[at] = static_cast<char>(v & 255);
    bytes[at + 1] = static_cast<char>(v >> 8 & 255);
  };
  bytes[0] = 'I';
  bytes[1] = 'M';
  put2(2, static_cast<unsigned>(image.comment.size()));
  put2(4, static_cast<unsigned>(image.width));
  put2(6, static_cast<unsigned>(image.height));
  put2(12, static_cast<unsigned>(image.type));
  bytes += image.comment;
  for (std::uint16_t v : image.pixels) {
    bytes += static_cast<char>(v & 255);
    bytes += static_cast<char>(v >> 8);
  }
  return bytes;
}

// A width x height image whose every pixel is value.
inline CameraImage Flat(int width, int height, std::uint16_t value) {
  CameraImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * height, value);
  return image;
}
