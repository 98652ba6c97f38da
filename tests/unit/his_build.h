// Builds HIS sequences byte by byte for the sequence lister tests.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>

// Frames are written with designated initializers that leave out the fields a test does not
// care about; those have defaults, but GCC 12 still warns about every omitted member.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// One frame: the IM header fields the listers read, then `comment` bytes of comment and the
// bytes of `data` as given (a test cuts or pads the pixel data as it needs).
struct HisFields {
  std::uint16_t comment = 0;  // comment length; that many 'c' bytes follow the header
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t type = 2;
  std::uint32_t count = 0;  // frame count of the block this frame opens
  std::uint16_t more = 0;   // block-continuation value
  double time = 0;
  std::string data;  // pixel data
};

inline void HisPut(std::string& b, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>(value >> 8 * i & 0xFF);
}

inline std::string HisHeaderBytes(const HisFields& s) {
  std::string b(64, '\x5A');  // fields no lister reads hold a filler, not zeros
  b[0] = 'I';
  b[1] = 'M';
  HisPut(b, 2, s.comment, 2);
  HisPut(b, 4, s.width, 2);
  HisPut(b, 6, s.height, 2);
  HisPut(b, 12, s.type, 2);
  HisPut(b, 14, s.count, 4);
  HisPut(b, 18, s.more, 2);
  HisPut(b, 22, std::bit_cast<std::uint64_t>(s.time), 8);
  return b;
}

inline std::string HisBytes(const HisFields& s) {
  return HisHeaderBytes(s) + std::string(s.comment, 'c') + s.data;
}

inline std::string HisSequence(std::initializer_list<HisFields> frames) {
  std::string b;
  for (const HisFields& s : frames) b += HisBytes(s);
  return b;
}

// Pixel data of `bytes`-byte little-endian values.
inline std::string HisPixels(int bytes, std::initializer_list<std::uint32_t> values) {
  std::string b;
  for (std::uint32_t v : values) {
    b.append(static_cast<std::size_t>(bytes), '\0');
    HisPut(b, b.size() - bytes, v, bytes);
  }
  return b;
}
