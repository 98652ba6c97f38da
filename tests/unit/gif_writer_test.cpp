// GIF writer: exact bytes of header, descriptors and short data, code widths, and decoding back.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "imageio/sgif.h"
#include "tests/unit/gif_decode.h"

namespace {

// Everything the writer puts into a fresh stream.
std::string Capture(const std::function<void(std::FILE*)>& write) {
  std::FILE* file = std::tmpfile();
  write(file);
  std::string bytes(static_cast<std::size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return bytes;
}

// A width x height image of index rows.
struct Indexed {
  int width, height;
  std::vector<unsigned char> pixels;
  std::vector<unsigned char*> rows;
  Indexed(int w, int h, std::vector<unsigned char> p) : width(w), height(h), pixels(std::move(p)) {
    for (int y = 0; y < h; ++y) rows.push_back(pixels.data() + static_cast<std::size_t>(y) * w);
  }
};

// One image written alone after a screen without a table, and its bytes from the separator on.
std::string ImageBytes(const Indexed& image, const unsigned char* table = nullptr) {
  std::string all = Capture([&](std::FILE* f) {
    InitStoreGIF(f, image.width, image.height, nullptr, nullptr, nullptr);
    StoreGIF(f, 0, 0, image.width, image.height, table, table, table,
             const_cast<unsigned char**>(image.rows.data()));
    TermStoreGIF(f);
  });
  return all.substr(13, all.size() - 14);
}

GifFile WriteAndParse(const Indexed& image) {
  return ParseGif(Capture([&](std::FILE* f) {
    InitStoreGIF(f, image.width, image.height, StoreGIF_Gray, StoreGIF_Gray, StoreGIF_Gray);
    StoreGIF(f, 0, 0, image.width, image.height, nullptr, nullptr, nullptr,
             const_cast<unsigned char**>(image.rows.data()));
    TermStoreGIF(f);
  }));
}

std::vector<unsigned char> RandomBytes(std::size_t n, unsigned seed, int range = 256) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> d(0, range - 1);
  std::vector<unsigned char> v(n);
  for (auto& b : v) b = static_cast<unsigned char>(d(random));
  return v;
}

TEST(GifWriter, HeaderWithGreyTable) {
  std::string bytes = Capture([](std::FILE* f) {
    InitStoreGIF(f, 384, 480, StoreGIF_Gray, StoreGIF_Gray, StoreGIF_Gray);
  });
  ASSERT_EQ(bytes.size(), 13u + 768u);
  EXPECT_EQ(Hex(bytes.substr(0, 13)), "47 49 46 38 37 61 80 01 E0 01 F7 00 00");
  for (int i = 0; i < 256; ++i)
    for (int p = 0; p < 3; ++p) ASSERT_EQ(static_cast<unsigned char>(bytes[13 + 3 * i + p]), i);
}

TEST(GifWriter, TablesOnlyWhenAllThreeAreGiven) {
  const unsigned char* g = StoreGIF_Gray;
  const std::vector<std::vector<const unsigned char*>> partial = {
      {nullptr, g, g}, {g, nullptr, g}, {g, g, nullptr}, {nullptr, nullptr, nullptr}};
  for (const auto& t : partial) {
    std::string bytes = Capture([&](std::FILE* f) {
      InitStoreGIF(f, 0x1234, 0xABCD, t[0], t[1], t[2]);
      StoreGIF(f, 1, 2, 0, 0, t[0], t[1], t[2], nullptr);
    });
    EXPECT_EQ(Hex(bytes.substr(0, 13)), "47 49 46 38 37 61 34 12 CD AB 77 00 00");
    EXPECT_EQ(Hex(bytes.substr(13)), "2C 01 00 02 00 00 00 00 00 07 08 03 00 03 02 00");
  }
}

TEST(GifWriter, LocalTableFollowsTheDescriptor) {
  unsigned char red[256], green[256], blue[256];
  for (int i = 0; i < 256; ++i) {
    red[i] = static_cast<unsigned char>(i);
    green[i] = static_cast<unsigned char>(255 - i);
    blue[i] = static_cast<unsigned char>(i * 7);
  }
  std::string bytes = Capture([&](std::FILE* f) { StoreGIF(f, 0, 0, 0, 0, red, green, blue, nullptr); });
  ASSERT_EQ(bytes.size(), 10u + 768u + 6u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[9]), 0x87);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(static_cast<unsigned char>(bytes[10 + 3 * i]), red[i]);
    ASSERT_EQ(static_cast<unsigned char>(bytes[11 + 3 * i]), green[i]);
    ASSERT_EQ(static_cast<unsigned char>(bytes[12 + 3 * i]), blue[i]);
  }
  EXPECT_EQ(Hex(bytes.substr(778)), "08 03 00 03 02 00");
}

TEST(GifWriter, ShortImagesByteForByte) {
  struct Case {
    int left, top, width, height;
    std::vector<unsigned char> pixels;
    const char* bytes;
  };
  const std::vector<Case> cases = {
      {3, 5, 0, 0, {}, "2C 03 00 05 00 00 00 00 00 07 08 03 00 03 02 00"},
      {3, 5, -2, 4, {}, "2C 03 00 05 00 FE FF 04 00 07 08 03 00 03 02 00"},
      {0, 0, 1, 1, {7}, "2C 00 00 00 00 01 00 01 00 07 08 04 00 0F 04 04 00"},
      // codes 256, 7, 7, 257: the pair 7 7 is entered as 258 but never used
      {0x102, 0x304, 2, 1, {7, 7}, "2C 02 01 04 03 02 00 01 00 07 08 05 00 0F 1C 08 08 00"},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char*> rows;
    std::vector<unsigned char> pixels = c.pixels;
    for (int y = 0; y < c.height && c.width > 0; ++y) rows.push_back(pixels.data() + y * c.width);
    std::string bytes = Capture([&](std::FILE* f) {
      StoreGIF(f, c.left, c.top, c.width, c.height, nullptr, nullptr, nullptr, rows.data());
    });
    EXPECT_EQ(Hex(bytes), c.bytes) << c.width << " x " << c.height;
  }
}

TEST(GifWriter, TrailerEndsTheStreamAndLeavesItOpen) {
  std::FILE* file = std::tmpfile();
  TermStoreGIF(file);
  EXPECT_EQ(std::ftell(file), 1);
  EXPECT_NE(std::fputc('x', file), EOF);  // still open
  std::rewind(file);
  EXPECT_EQ(std::fgetc(file), 0x3B);
  std::fclose(file);
}

// Checks the widths of all codes: after each Clear, data codes 1..255 take 9 bits, up to 767
// 10, up to 1791 11, then 12; a full table gives a Clear right after the 3839th data code.
void ExpectCodeWidths(const GifImage& image) {
  const auto& codes = image.codes;
  ASSERT_EQ(codes.front().code, 256);
  ASSERT_EQ(codes.front().width, 9);
  int n = 0;
  for (std::size_t i = 1; i < codes.size(); ++i) {
    if (codes[i].code == 256) {
      ASSERT_EQ(n, 3839) << "Clear at code " << i;
      ASSERT_EQ(codes[i].width, 12);
      n = 0;
      continue;
    }
    if (codes[i].code == 257) break;
    ++n;
    const int expected = n <= 255 ? 9 : n <= 767 ? 10 : n <= 1791 ? 11 : 12;
    ASSERT_EQ(codes[i].width, expected) << "data code " << n << " after a Clear";
    ASSERT_LE(n, 3839);
  }
}

TEST(GifWriter, RandomImagesDecodeBackAndFollowTheWidthRule) {
  struct Case {
    int width, height, range;
  };
  // Random bytes fill the table many times; a small alphabet gives long strings.
  for (const Case& c : std::vector<Case>{{512, 300, 256}, {1000, 997, 4}, {37, 41, 2}, {255, 1, 256}}) {
    Indexed image(c.width, c.height,
                  RandomBytes(static_cast<std::size_t>(c.width) * c.height, c.width + c.range, c.range));
    GifFile gif = WriteAndParse(image);
    ASSERT_EQ(gif.images.size(), 1u);
    const GifImage& out = gif.images[0];
    EXPECT_EQ(out.minCodeSize, 8);
    EXPECT_EQ(out.pixels, image.pixels);
    ExpectCodeWidths(out);
    int clears = 0;
    for (const GifCode& code : out.codes) clears += code.code == 256;
    if (c.range == 256 && c.width * c.height > 100000) {
      EXPECT_GE(clears, 10);
    }
    // Sub-blocks are full but for the last, which is never empty.
    for (std::size_t i = 0; i + 1 < out.blockSizes.size(); ++i) ASSERT_EQ(out.blockSizes[i], 255);
    EXPECT_GE(out.blockSizes.back(), 1);
  }
}

// An image that ends at the pixel where code 4095 is assigned: the first 3838 strings of a
// random stream and the first byte of the next one.
TEST(GifWriter, ImageEndingWhereTheLastCodeIsAssigned) {
  std::vector<unsigned char> data = RandomBytes(60000, 7);
  GifFile whole = WriteAndParse(Indexed(static_cast<int>(data.size()), 1, data));
  const auto& all = whole.images[0].codes;
  ASSERT_GT(all.size(), 3840u);
  for (int i = 1; i <= 3838; ++i) ASSERT_NE(all[i].code, 256);
  const std::size_t pixels = all[3838].end;  // pixels covered by the first 3838 data codes
  ASSERT_EQ(all[3839].end, pixels + 1);  // the next string is a single byte, so a Clear follows
  const std::vector<unsigned char> original = data;
  const int width = static_cast<int>(pixels) + 1;
  data.resize(static_cast<std::size_t>(width));
  GifFile gif = WriteAndParse(Indexed(width, 1, data));
  const auto& codes = gif.images[0].codes;
  ASSERT_EQ(codes.size(), 1u + 3839u + 1u);
  EXPECT_EQ(codes[codes.size() - 2].width, 12);
  EXPECT_EQ(codes.back().code, 257);
  EXPECT_EQ(codes.back().width, 12);
  EXPECT_EQ(gif.images[0].pixels, data);

  // One pixel more: the prefix and a Clear at 12 bits, then a 9-bit code and End.
  data.push_back(original[data.size()]);
  GifFile longer = WriteAndParse(Indexed(width + 1, 1, data));
  const auto& more = longer.images[0].codes;
  ASSERT_EQ(more.size(), 1u + 3839u + 1u + 1u + 1u);
  EXPECT_EQ(more[3840].code, 256);
  EXPECT_EQ(more[3840].width, 12);
  EXPECT_EQ(more[3841].width, 9);
  EXPECT_EQ(more[3842].code, 257);
  EXPECT_EQ(more[3842].width, 9);
  EXPECT_EQ(longer.images[0].pixels, data);
}

// A repeated byte: strings of length 1, 2, 3, ...; after 32385 pixels the next code assigned
// would be 512, and one pixel later it has been, so End widens to 10 bits.
TEST(GifWriter, RepeatedByteEndsWithTheCurrentWidth) {
  struct Case {
    int width, height, dataCodes, endWidth;
  };
  const std::vector<Case> cases = {{32385, 1, 254, 9}, {32386, 1, 255, 10}, {1, 1, 1, 9}, {400, 250, 447, 10}};
  for (const Case& c : cases) {
    Indexed image(c.width, c.height,
                  std::vector<unsigned char>(static_cast<std::size_t>(c.width) * c.height, 200));
    GifFile gif = WriteAndParse(image);
    const auto& codes = gif.images[0].codes;
    EXPECT_EQ(static_cast<int>(codes.size()), c.dataCodes + 2) << c.width << " x " << c.height;
    EXPECT_EQ(codes.back().code, 257);
    EXPECT_EQ(codes.back().width, c.endWidth) << c.width << " x " << c.height;
    EXPECT_EQ(gif.images[0].pixels, image.pixels);
  }
}

TEST(GifWriter, EveryImageStartsAfresh) {
  Indexed a(300, 200, RandomBytes(60000, 1));
  Indexed b(17, 3, RandomBytes(51, 2, 3));
  const std::string alone = ImageBytes(b);
  std::string both = Capture([&](std::FILE* f) {
    InitStoreGIF(f, 300, 200, nullptr, nullptr, nullptr);
    StoreGIF(f, 0, 0, a.width, a.height, nullptr, nullptr, nullptr, a.rows.data());
    StoreGIF(f, 0, 0, b.width, b.height, nullptr, nullptr, nullptr, b.rows.data());
    TermStoreGIF(f);
  });
  ASSERT_GT(both.size(), alone.size() + 1);
  EXPECT_EQ(both.substr(both.size() - 1 - alone.size(), alone.size()), alone);
  GifFile gif = ParseGif(both);
  ASSERT_EQ(gif.images.size(), 2u);
  EXPECT_EQ(gif.images[0].pixels, a.pixels);
  EXPECT_EQ(gif.images[1].pixels, b.pixels);
}

TEST(GifWriter, RowsAreReadOnlyUpToTheirWidth) {
  // Rows longer than the image: the bytes past the width are not coded.
  std::vector<unsigned char> wide = {1, 2, 99, 3, 4, 99};
  std::vector<unsigned char*> rows = {wide.data(), wide.data() + 3};
  std::string bytes = Capture([&](std::FILE* f) {
    InitStoreGIF(f, 2, 2, nullptr, nullptr, nullptr);
    StoreGIF(f, 0, 0, 2, 2, nullptr, nullptr, nullptr, rows.data());
    TermStoreGIF(f);
  });
  EXPECT_EQ(ParseGif(bytes).images[0].pixels, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

}  // namespace
