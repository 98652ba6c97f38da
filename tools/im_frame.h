// IM frame headers for the sample generators: the 64-byte little-endian header of camera images and HIS frames.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

struct ImFrame {
  std::uint16_t comment = 0;  // bytes of comment after the header
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t type = 2;     // file type: 2 is 16 bits per pixel
  std::uint32_t count = 0;    // HIS: frames of the block this frame opens
  std::uint16_t more = 0;     // HIS: nonzero when another block follows
  double time = 0.0;          // HIS: time stamp
};

inline std::string ImHeader(const ImFrame& f) {
  std::string b(64, '\0');
  auto put = [&b](std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>(value >> 8 * i & 0xFF);
  };
  b[0] = 'I';
  b[1] = 'M';
  put(2, f.comment, 2);
  put(4, f.width, 2);
  put(6, f.height, 2);
  put(12, f.type, 2);
  put(14, f.count, 4);
  put(18, f.more, 2);
  put(22, std::bit_cast<std::uint64_t>(f.time), 8);
  return b;
}

// Appends a 16-bit pixel little-endian.
inline void PutPixel(std::string& b, unsigned v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8 & 0xFF);
}
