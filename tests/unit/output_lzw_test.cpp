// TIFF LZW strips of the 8-bit form: hand-worked streams, and every stream against a dictionary encoder and a decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "imageio/sif.h"
#include "tests/unit/output_support.h"

namespace {

// The TIFF LZW stream of `data` from the rules alone (a dictionary of strings, no hashing),
// and the next free code after each byte, as the stream's end would find it.
struct Reference {
  std::string stream;
  std::vector<int> nextAfter;
};

Reference ReferenceLzw(const std::string& data) {
  Reference r;
  std::uint64_t acc = 0;
  int pending = 0;
  auto put = [&](int code, int width) {
    acc = acc << width | static_cast<unsigned>(code);
    pending += width;
    while (pending >= 8) {
      pending -= 8;
      r.stream += static_cast<char>(acc >> pending & 255);
    }
  };
  std::map<std::pair<int, int>, int> strings;
  int next = 258, width = 9, w = -1;
  put(256, 9);
  for (unsigned char c : data) {
    if (w >= 0) {
      auto known = strings.find({w, c});
      if (known != strings.end()) {
        w = known->second;
        r.nextAfter.push_back(next);
        continue;
      }
      put(w, width);
      if (next == 4094) {
        put(256, width);
        strings.clear();
        next = 258, width = 9;
      } else {
        strings[{w, c}] = next++;
        if (next == 1 << width) ++width;
      }
    }
    w = c;
    r.nextAfter.push_back(next);
  }
  if (w >= 0) {
    put(w, width);
    if (++next == 1 << width) ++width;
  }
  put(257, width);
  if (pending > 0) r.stream += static_cast<char>(acc << (8 - pending) & 255);
  return r;
}

// The one strip of a one-row 8-bit image holding `data`.
std::string OneStrip(const TempDir& dir, const std::string& data) {
  std::vector<std::uint16_t> row;
  for (unsigned char b : data) row.push_back(b);
  std::uint16_t* rows[] = {row.data()};
  StoreImageFile((dir / "l.tif").c_str(), static_cast<int>(data.size()), 1, 8, rows, nullptr);
  const std::vector<std::string> strips = Strips(dir.Read("l.tif"));
  EXPECT_EQ(strips.size(), 1u);
  return strips.at(0);
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(random() & 255);
  return s;
}

// The worked streams: one byte; two equal bytes (code 258 assigned, never used).
TEST(OutputLzw, HandWorkedStreams) {
  TempDir dir;
  EXPECT_EQ(OneStrip(dir, std::string(1, '\0')), std::string("\x80\x00\x20\x20", 4));
  EXPECT_EQ(OneStrip(dir, "\x05\x05"), std::string("\x80\x01\x40\xB0\x10", 5));
}

// 254 bytes that each start a new string: codes 258 to 510 are assigned, the last prefix
// goes out at 9 bits and the end-of-information code at 10 bits (2305 bits in all).
TEST(OutputLzw, EndAtCode510) {
  TempDir dir;
  std::string data;
  for (int i = 0; i < 254; ++i) data += static_cast<char>(i);
  const std::string s = OneStrip(dir, data);
  ASSERT_EQ(s.size(), 289u);
  std::uint32_t last = 0;  // bits 2280..2311: the last two codes end at bit 2304
  for (int i = 285; i < 289; ++i) last = last << 8 | static_cast<unsigned char>(s[i]);
  EXPECT_EQ(last >> 7 & 0x7FFFF, 253u << 10 | 257u);
  EXPECT_EQ(last & 0x7F, 0u);
  EXPECT_EQ(s, ReferenceLzw(data).stream);
}

// Streams of every kind against the dictionary encoder and the decoder: incompressible data
// that fills the table (a Clear at 12 bits, coding on from 258 at 9 bits), a strip ending with
// the table full (no Clear), runs, and short strings.
TEST(OutputLzw, StreamsMatchTheRules) {
  TempDir dir;
  const std::string noise = RandomBytes(8000, 7);
  const Reference whole = ReferenceLzw(noise);
  std::size_t fullAt = 0;  // a length after which the next free code is 4094
  while (whole.nextAfter[fullAt] != 4094) ++fullAt;
  struct Case {
    std::string name, data;
    int clears;   // Clear codes inside the strip; -1: at least one; -2: not checked
    int maxCode;  // largest code assigned; 0: not checked
  };
  std::string ramp;
  for (int i = 0; i < 3000; ++i) ramp += static_cast<char>(i * i / 7);
  const std::vector<Case> cases = {
      {"noise", noise, -1, 4093},
      {"table full at the end", noise.substr(0, fullAt + 1), 0, 4093},
      {"one past full", noise.substr(0, fullAt + 2), -2, 4093},
      {"zeros", std::string(8192, '\0'), 0, 0},
      {"ramp", ramp, 0, 0},
      {"short", "abcabcabcabcabc", 0, 0},
  };
  for (const Case& c : cases) {
    const std::string s = OneStrip(dir, c.data);
    EXPECT_EQ(s, ReferenceLzw(c.data).stream) << c.name;
    const LzwDecoded d = LzwDecode(s);
    EXPECT_TRUE(d.ended && d.clean) << c.name;
    EXPECT_EQ(d.bytes, c.data) << c.name;
    if (c.clears >= 0) {
      EXPECT_EQ(d.clears, c.clears) << c.name;
    } else if (c.clears == -1) {
      EXPECT_GE(d.clears, 1) << c.name;
    }
    if (c.maxCode > 0) {
      EXPECT_EQ(d.maxCode, c.maxCode) << c.name;
    }
  }
}

// Several strips: each begins with 128 and holds the stream of its own rows alone.
TEST(OutputLzw, StripsAreIndependent) {
  TempDir dir;
  const int width = 300, height = 100;  // 27 rows per strip: 4 strips
  const std::string data = RandomBytes(static_cast<std::size_t>(width) * height, 3);
  std::vector<std::uint16_t> samples;
  for (unsigned char b : data) samples.push_back(b);
  std::vector<std::uint16_t*> rows;
  for (int y = 0; y < height; ++y) rows.push_back(samples.data() + y * width);
  StoreImageFile((dir / "m.tif").c_str(), width, height, 8, rows.data(), nullptr);
  const std::vector<std::string> strips = Strips(dir.Read("m.tif"));
  ASSERT_EQ(strips.size(), 4u);
  for (std::size_t s = 0; s < strips.size(); ++s) {
    EXPECT_EQ(static_cast<unsigned char>(strips[s][0]), 128u);
    EXPECT_EQ(strips[s], ReferenceLzw(data.substr(s * 27 * width, 27 * width)).stream) << s;
  }

  // 16-bit samples go in low byte first.
  std::vector<std::uint16_t> wide = {0x0102, 0x0304, 0xFFFF};
  std::uint16_t* wideRows[] = {wide.data()};
  StoreImageFile((dir / "w.tif").c_str(), 3, 1, 16, wideRows, nullptr);
  EXPECT_EQ(Strips(dir.Read("w.tif")).at(0), ReferenceLzw("\x02\x01\x04\x03\xFF\xFF").stream);
}

}  // namespace
