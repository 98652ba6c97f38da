// A strict GIF87a reader for the tests: parses every block and decodes LZW data code by code.
#pragma once

#include <cstdio>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct GifCode {
  int code;
  int width;        // bits the code took in the stream
  std::size_t end;  // pixels decoded once this code is done
};

struct GifImage {
  int left = 0, top = 0, width = 0, height = 0;
  int flags = 0;
  std::vector<std::uint8_t> table;      // 768 bytes when a local table is present
  int minCodeSize = 0;
  std::vector<int> blockSizes;          // count byte of every data sub-block
  std::vector<GifCode> codes;           // every code of the data, Clear and End included
  std::vector<std::uint8_t> pixels;     // decoded indices
};

struct GifFile {
  int width = 0, height = 0;
  int flags = 0, background = -1, aspect = -1;
  std::vector<std::uint8_t> table;      // 768 bytes when a global table is present
  std::vector<GifImage> images;
};

// Decodes LZW data with a standard decoder whose table lags one entry behind the coder's.
// Throws std::runtime_error on anything a conforming decoder would reject.
inline void DecodeLzw(GifImage& image, const std::vector<std::uint8_t>& data) {
  const int clear = 1 << image.minCodeSize, end = clear + 1;
  std::vector<int> prefix(4096, -1), suffix(4096, 0), length(4096, 1);
  for (int i = 0; i < clear; ++i) suffix[i] = i;
  int width = image.minCodeSize + 1, next = clear + 2, prev = -1;
  std::size_t bit = 0;
  std::vector<std::uint8_t> string;
  auto emit = [&](int code) {
    string.assign(static_cast<std::size_t>(length[code]), 0);
    for (int c = code, i = length[code] - 1; i >= 0; c = prefix[c], --i)
      string[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(suffix[c]);
    image.pixels.insert(image.pixels.end(), string.begin(), string.end());
  };
  for (;;) {
    if (bit + static_cast<std::size_t>(width) > data.size() * 8)
      throw std::runtime_error("data ends before the End of Information code");
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit)
      code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
    image.codes.push_back({code, width, image.pixels.size()});
    if (code == clear) {
      width = image.minCodeSize + 1;
      next = clear + 2;
      prev = -1;
      continue;
    }
    if (code == end) break;
    if (prev < 0) {
      if (code >= clear) throw std::runtime_error("first code after Clear is not a byte");
      emit(code);
    } else {
      int first;
      if (code < next) {
        emit(code);
        first = string[0];
      } else if (code == next) {
        emit(prev);
        first = string[0];
        image.pixels.push_back(static_cast<std::uint8_t>(first));
      } else {
        throw std::runtime_error("code " + std::to_string(code) + " beyond the table");
      }
      if (next < 4096) {
        prefix[next] = prev;
        suffix[next] = first;
        length[next] = length[prev] + 1;
        ++next;
      }
    }
    prev = code;
    image.codes.back().end = image.pixels.size();
    if (next == (1 << width) && width < 12) ++width;
  }
  if ((bit + 7) / 8 != data.size()) throw std::runtime_error("data bytes after the End code");
}

inline GifFile ParseGif(const std::string& bytes) {
  std::size_t at = 0;
  auto byte = [&]() -> int {
    if (at >= bytes.size()) throw std::runtime_error("stream ends early");
    return static_cast<std::uint8_t>(bytes[at++]);
  };
  auto u16 = [&]() { int lo = byte(); return lo | (byte() << 8); };
  auto table = [&](std::vector<std::uint8_t>& t) {
    for (int i = 0; i < 768; ++i) t.push_back(static_cast<std::uint8_t>(byte()));
  };
  if (bytes.compare(0, 6, "GIF87a") != 0) throw std::runtime_error("no GIF87a signature");
  at = 6;
  GifFile gif;
  gif.width = u16();
  gif.height = u16();
  gif.flags = byte();
  gif.background = byte();
  gif.aspect = byte();
  if (gif.flags & 0x80) table(gif.table);
  for (;;) {
    const int separator = byte();
    if (separator == 0x3B) break;
    if (separator != 0x2C) throw std::runtime_error("unexpected block " + std::to_string(separator));
    GifImage image;
    image.left = u16();
    image.top = u16();
    image.width = u16();
    image.height = u16();
    image.flags = byte();
    if (image.flags & 0x80) table(image.table);
    image.minCodeSize = byte();
    std::vector<std::uint8_t> data;
    for (int n; (n = byte()) != 0;) {
      image.blockSizes.push_back(n);
      for (int i = 0; i < n; ++i) data.push_back(static_cast<std::uint8_t>(byte()));
    }
    DecodeLzw(image, data);
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
      throw std::runtime_error("pixel count differs from the image size");
    gif.images.push_back(std::move(image));
  }
  if (at != bytes.size()) throw std::runtime_error("bytes after the trailer");
  return gif;
}

// The bytes as space-separated hexadecimal pairs, for readable byte-for-byte comparisons.
inline std::string Hex(const std::string& bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  if (!out.empty()) out.pop_back();
  return out;
}
