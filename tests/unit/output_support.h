// Test support of the TIFF writers: images as malloc'd rows, little-endian fields, expected files built entry by entry.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "imageio/error.h"
#include "tests/support/run.h"

// An image in the form the programs hand to the writers: malloc'd rows of doubles.
class Image {
 public:
  Image(int width, int height, const std::vector<double>& values = {}) : height_(height) {
    rows_ = static_cast<double**>(std::malloc(sizeof(double*) * static_cast<std::size_t>(height)));
    for (int y = 0; y < height; ++y) {
      rows_[y] = static_cast<double*>(std::malloc(sizeof(double) * static_cast<std::size_t>(width)));
      for (int x = 0; x < width; ++x) {
        const std::size_t k = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
        rows_[y][x] = k < values.size() ? values[k] : 0.0;
      }
    }
  }
  ~Image() {
    for (int y = 0; y < height_; ++y) std::free(rows_[y]);
    std::free(rows_);
  }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  double** rows() const { return rows_; }
  // The 16-bit code left in place in column x of row y by the integer forms.
  unsigned Code(int y, int x) const {
    std::uint16_t c;
    std::memcpy(&c, reinterpret_cast<const unsigned char*>(rows_[y]) + 2 * x, 2);
    return c;
  }

 private:
  int height_;
  double** rows_;
};

inline unsigned Le16(const std::string& f, std::size_t at) {
  return static_cast<unsigned char>(f.at(at)) | static_cast<unsigned char>(f.at(at + 1)) << 8;
}
inline std::uint32_t Le32(const std::string& f, std::size_t at) {
  return Le16(f, at) | static_cast<std::uint32_t>(Le16(f, at + 2)) << 16;
}

// One directory entry as the file holds it.
struct Field {
  unsigned tag, type;
  std::uint32_t count, value;
};

// The entries of the first directory of a little-endian file.
inline std::vector<Field> Directory(const std::string& f) {
  std::vector<Field> fields;
  const std::uint32_t at = Le32(f, 4);
  const unsigned n = Le16(f, at);
  for (unsigned i = 0; i < n; ++i) {
    const std::size_t e = at + 2 + 12 * i;
    fields.push_back({Le16(f, e), Le16(f, e + 2), Le32(f, e + 4), Le32(f, e + 8)});
  }
  return fields;
}

// The value field of the entry with this tag (the test fails with an exception when absent).
inline std::uint32_t FieldValue(const std::string& f, unsigned tag) {
  for (const Field& e : Directory(f))
    if (e.tag == tag) return e.value;
  throw std::runtime_error("no tag " + std::to_string(tag));
}

// The stored bytes of every strip, in order.
inline std::vector<std::string> Strips(const std::string& f) {
  std::uint32_t n = 0, offsets = 0, counts = 0;
  for (const Field& e : Directory(f)) {
    if (e.tag == 273) n = e.count, offsets = e.value;
    if (e.tag == 279) counts = e.value;
  }
  std::vector<std::string> strips;
  for (std::uint32_t s = 0; s < n; ++s) {
    const std::uint32_t o = n == 1 ? offsets : Le32(f, offsets + 4 * s);
    const std::uint32_t c = n == 1 ? counts : Le32(f, counts + 4 * s);
    strips.push_back(f.substr(o, c));
  }
  return strips;
}

// An expected file written out field by field, exactly as a table lists it.
class Expected {
 public:
  Expected& Bytes(const std::string& b) {
    s_ += b;
    return *this;
  }
  Expected& U16(unsigned v) {
    s_ += static_cast<char>(v & 255);
    s_ += static_cast<char>(v >> 8 & 255);
    return *this;
  }
  Expected& U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    return U16(v >> 16);
  }
  Expected& Entry(unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
    U16(tag).U16(type).U32(count);
    return U32(value);
  }
  Expected& Zeros(std::size_t n) { return Bytes(std::string(n, '\0')); }
  const std::string& str() const { return s_; }

 private:
  std::string s_;
};

// The bytes of a float and a double as the files hold them (little-endian).
inline std::uint32_t FloatBits(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}
inline std::string DoubleBytes(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, 8);
  Expected e;
  e.U32(static_cast<std::uint32_t>(b)).U32(static_cast<std::uint32_t>(b >> 32));
  return e.str();
}

// The line of the Failure that the call raises, or "(no failure)".
inline std::string Failed(const std::function<void()>& call) {
  try {
    call();
  } catch (const Failure& f) {
    return f.line;
  }
  return "(no failure)";
}

// What a TIFF 6.0 LZW decoder makes of one strip: codes most significant bit first, Clear 256,
// end of information 257, the width growing when the table reaches 511, 1023 and 2047 entries.
struct LzwDecoded {
  std::string bytes;       // the decoded data
  bool ended = false;      // an end-of-information code was read
  bool clean = false;      // after it, only the zero bits of the last byte remained
  int clears = 0;          // Clear codes after the first one
  int maxCode = 0;         // largest code assigned
};

inline LzwDecoded LzwDecode(const std::string& s) {
  LzwDecoded d;
  std::vector<std::string> table(4096);
  for (int i = 0; i < 256; ++i) table[i] = std::string(1, static_cast<char>(i));
  std::size_t bit = 0;
  const std::size_t total = 8 * s.size();
  auto read = [&](int width) {
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit)
      code = code << 1 | (static_cast<unsigned char>(s[bit / 8]) >> (7 - bit % 8) & 1);
    return code;
  };
  int width = 9, next = 258, prev = -1;
  bool first = true;
  while (bit + static_cast<std::size_t>(width) <= total) {
    const int code = read(width);
    if (code == 256) {
      if (!first) ++d.clears;
      first = false;
      width = 9, next = 258, prev = -1;
      continue;
    }
    if (code == 257) {
      d.ended = true;
      d.clean = total - bit < 8;
      for (; bit < total; ++bit)
        if (static_cast<unsigned char>(s[bit / 8]) >> (7 - bit % 8) & 1) d.clean = false;
      break;
    }
    std::string entry;
    if (prev < 0) {
      if (code > 255) return d;
      entry = table[code];
    } else {
      if (code < next) entry = table[code];
      else if (code == next) entry = table[prev] + table[prev][0];
      else return d;
      if (next < 4096) {
        table[next] = table[prev] + entry[0];
        d.maxCode = std::max(d.maxCode, next);
        ++next;
      }
    }
    d.bytes += entry;
    prev = code;
    if (next + 1 >= (1 << width) && width < 12) ++width;
  }
  return d;
}

// The data bytes of every strip: decoded when the file is LZW compressed (Compression 5).
inline std::vector<std::string> StripData(const std::string& f) {
  std::vector<std::string> strips = Strips(f);
  if (FieldValue(f, 259) == 5)
    for (std::string& s : strips) s = LzwDecode(s).bytes;
  return strips;
}
