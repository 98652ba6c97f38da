// RGB GIF images: exact colour tables up to 256 colours, the box reduction above, decoded back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "imageio/error.h"
#include "imageio/sgif.h"
#include "tests/unit/gif_decode.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in an #if of its own because a compiler without __has_feature could not
// parse the call-like expression, even behind a defined() on the same line.
#define GIF_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GIF_TEST_ASAN 1
#endif
#if defined(GIF_TEST_ASAN)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();  // the sanitizer's allocator
#else
#include <malloc.h>
#endif

namespace {

using Colour = std::array<int, 3>;

// Three planes of one image.
struct Planes {
  int width, height;
  std::vector<unsigned char> plane[3];
  std::vector<unsigned char*> rows[3];
  // Each plane is filled completely before its row pointers are taken, since a later push_back
  // could move the buffer. The rows point into this object's own planes, so a plain copy would
  // still point at the source's pixels.
  explicit Planes(int w, int h, const std::vector<Colour>& pixels) : width(w), height(h) {
    for (int p = 0; p < 3; ++p) {
      for (const Colour& c : pixels) plane[p].push_back(static_cast<unsigned char>(c[p]));
      for (int y = 0; y < h; ++y) rows[p].push_back(plane[p].data() + static_cast<std::size_t>(y) * w);
    }
  }
  Colour At(std::size_t i) const { return {plane[0][i], plane[1][i], plane[2][i]}; }
};

// Returns only what StoreGIF_RGB wrote: the image block from its 2C separator on, with no screen
// header or trailer. The position after writing is the length, so it must be read before the
// rewind.
std::string Capture(const Planes& image) {
  std::FILE* file = std::tmpfile();
  StoreGIF_RGB(file, 0, 0, image.width, image.height, const_cast<unsigned char**>(image.rows[0].data()),
               const_cast<unsigned char**>(image.rows[1].data()),
               const_cast<unsigned char**>(image.rows[2].data()));
  std::string bytes(static_cast<std::size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return bytes;
}

// The image as the one picture of a stream without a global table, decoded.
GifImage Decode(const std::string& image) {
  // The explicit length 13 is needed because the header contains zero bytes that would end a plain
  // literal early. Flags 0x77 have the top bit clear, so ParseGif expects no global table, and it
  // does not compare the 1 x 1 screen with the image size.
  std::string stream = std::string("GIF87a\1\0\1\0\x77\0\0", 13) + image + ";";
  GifFile gif = ParseGif(stream);
  EXPECT_EQ(gif.images.size(), 1u);
  return gif.images.at(0);
}

// Needs k in 0..255 and an image with a local table; without one the table is empty and the access
// runs out of bounds.
Colour Entry(const GifImage& image, int k) {
  return {image.table[3 * k], image.table[3 * k + 1], image.table[3 * k + 2]};
}

// What the decoded picture says about the reduction: every index used, no gaps; each table
// colour the rounded pixel-weighted mean of its pixels; the boxes disjoint aligned cubes.
int ExpectSoundReduction(const Planes& image, const GifImage& out) {
  struct Group {
    long count = 0;
    long sum[3] = {0, 0, 0};
    // The inverted start values let the first pixel of a group set both bounds.
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  };
  std::map<int, Group> groups;
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    Group& g = groups[out.pixels[i]];
    const Colour c = image.At(i);
    ++g.count;
    for (int p = 0; p < 3; ++p) {
      g.sum[p] += c[p];
      g.lo[p] = std::min(g.lo[p], c[p]);
      g.hi[p] = std::max(g.hi[p], c[p]);
    }
  }
  const int n = static_cast<int>(groups.size());
  // The map is sorted and its keys are not negative, so n distinct keys ending at n - 1 must be
  // exactly 0..n-1. The image needs at least one pixel, as rbegin has nothing to refer to in an
  // empty map.
  EXPECT_EQ(groups.rbegin()->first, n - 1) << "indices have gaps";
  struct Cube {
    int corner[3], edge;
  };
  std::vector<Cube> cubes;
  for (const auto& [k, g] : groups) {
    const Colour entry = Entry(out, k);
    for (int p = 0; p < 3; ++p) {
      const double mean = static_cast<double>(g.sum[p]) / static_cast<double>(g.count);
      EXPECT_LE(std::fabs(entry[p] - mean), 0.5 + 1e-9) << "index " << k << " primary " << p;
    }
    // Finds the smallest aligned power-of-two cube around the group's colours. With 5 and 37 on
    // one axis, edge 32 puts them in cells 0 and 1, while edge 64 puts both in cell 0. A real box
    // may be larger, but it contains this cube, so an overlap found here is an overlap of the real
    // boxes too.
    int edge = 1;
    while (edge < 256 && !(g.lo[0] / edge == g.hi[0] / edge && g.lo[1] / edge == g.hi[1] / edge &&
                           g.lo[2] / edge == g.hi[2] / edge))
      edge *= 2;
    EXPECT_LE(edge, 128) << "index " << k << " spans the halves of the cube";
    cubes.push_back({{g.lo[0] / edge * edge, g.lo[1] / edge * edge, g.lo[2] / edge * edge}, edge});
  }
  for (std::size_t a = 0; a < cubes.size(); ++a)
    for (std::size_t b = a + 1; b < cubes.size(); ++b) {
      // Cubes are half-open ranges and collide only if they meet on all three axes. Corners 0 and
      // 64 with edge 64 merely touch, because 64 < 0 + 64 is false.
      bool overlap = true;
      for (int p = 0; p < 3; ++p)
        overlap = overlap && cubes[a].corner[p] < cubes[b].corner[p] + cubes[b].edge &&
                  cubes[b].corner[p] < cubes[a].corner[p] + cubes[a].edge;
      EXPECT_FALSE(overlap) << "boxes of indices " << a << " and " << b << " overlap";
    }
  for (int k = n; k < 256; ++k) EXPECT_EQ(Entry(out, k), (Colour{0, 0, 0}));
  return n;
}

TEST(GifRgb, SmallImagesByteForByte) {
  struct Case {
    int width, height;
    std::vector<Colour> pixels;
    const char* descriptor;
    Colour first;
    const char* data;
  };
  // The data are 9-bit codes packed from the lowest bit. One pixel gives 256, 0, 257: 27 bits in 4
  // bytes, with bits set at 8, 18 and 26, hence 00 01 04 04. The empty image has only 256 and 257,
  // 18 bits in 3 bytes.
  const std::vector<Case> cases = {
      {1, 1, {{1, 2, 3}}, "2C 00 00 00 00 01 00 01 00 87", {1, 2, 3}, "08 04 00 01 04 04 00"},
      {0, 0, {}, "2C 00 00 00 00 00 00 00 00 87", {0, 0, 0}, "08 03 00 03 02 00"},
  };
  for (const Case& c : cases) {
    const std::string bytes = Capture(Planes(c.width, c.height, c.pixels));
    // The local table ends at 10 + 768 = 778. Stopping here keeps the substr calls below from
    // throwing on short output.
    ASSERT_GT(bytes.size(), 778u);
    EXPECT_EQ(Hex(bytes.substr(0, 10)), c.descriptor);
    std::string table(768, '\0');
    for (int p = 0; p < 3; ++p) table[static_cast<std::size_t>(p)] = static_cast<char>(c.first[p]);
    EXPECT_EQ(bytes.substr(10, 768), table);
    EXPECT_EQ(Hex(bytes.substr(778)), c.data);
  }
}

// Draws 24-bit keys and skips repeats, so the result is in drawing order and the same for the same
// seed. More than 2^24 colours would never be reached and the loop would not end.
std::vector<Colour> Distinct(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::set<int> seen;
  std::vector<Colour> colours;
  while (static_cast<int>(colours.size()) < n) {
    const int key = static_cast<int>(random() & 0xFFFFFF);
    if (seen.insert(key).second) colours.push_back({key >> 16, (key >> 8) & 255, key & 255});
  }
  return colours;
}

TEST(GifRgb, UpTo256ColoursAreKeptInOrderOfFirstAppearance) {
  for (int n : {2, 255, 256}) {
    const std::vector<Colour> colours = Distinct(n, static_cast<unsigned>(n));
    // Each colour appears first in list order, then again scattered at random.
    std::vector<Colour> pixels = colours;
    std::mt19937 random(3);
    for (int i = 0; i < 3 * n; ++i) pixels.push_back(colours[random() % static_cast<unsigned>(n)]);
    // The n colours of the list plus 3 * n random repeats.
    const int width = 4 * n;
    const GifImage out = Decode(Capture(Planes(width, 1, pixels)));
    for (int k = 0; k < n; ++k) ASSERT_EQ(Entry(out, k), colours[static_cast<std::size_t>(k)]);
    for (int k = n; k < 256; ++k) ASSERT_EQ(Entry(out, k), (Colour{0, 0, 0}));
    for (std::size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(Entry(out, out.pixels[i]), pixels[i]);
  }
}

// The expected count follows from splitting a box into eight, which adds seven. Two full rounds
// give 64 boxes of edge 64 with 8 colours each. Splitting 27 of them gives 64 + 27 * 7 = 253, and
// one more would give 260, beyond the table. That leaves 27 * 8 = 216 single colours and 64 - 27 =
// 37 means, together 216 + 37 * 8 = 512 pixels.
TEST(GifRgb, LatticeOf512ColoursGives253) {
  std::vector<Colour> pixels;
  for (int r = 0; r < 8; ++r)
    for (int g = 0; g < 8; ++g)
      for (int b = 0; b < 8; ++b) pixels.push_back({32 * r + 5, 32 * g + 17, 32 * b + 30});
  std::shuffle(pixels.begin(), pixels.end(), std::mt19937(11));
  const Planes image(32, 16, pixels);
  const GifImage out = Decode(Capture(image));
  EXPECT_EQ(ExpectSoundReduction(image, out), 253);
  std::map<int, int> pixelsOf;
  for (std::uint8_t k : out.pixels) ++pixelsOf[k];
  int exact = 0, means = 0;
  for (const auto& [k, count] : pixelsOf) {
    // Every lattice colour occurs once, so a count of 1 is an unmerged colour whose mean is
    // itself, and a count of 8 is a whole box of edge 64.
    if (count == 1) {
      ++exact;
      const Colour c = Entry(out, k);
      EXPECT_EQ((c[0] - 5) % 32 + (c[1] - 17) % 32 + (c[2] - 30) % 32, 0) << "index " << k;
    } else {
      EXPECT_EQ(count, 8);
      ++means;
    }
  }
  EXPECT_EQ(exact, 216);
  EXPECT_EQ(means, 37);
  // The first box of edge 128 (all primaries low) is split first, so index 0 holds a lattice
  // colour of it: its lowest octant of edge 64 holds (5, 17, 30), (5, 17, 62), ... , the
  // first octant of that, a single colour.
  EXPECT_EQ(Entry(out, 0), (Colour{5, 17, 30}));
}

// The bounds fit splits that add at most seven boxes: 249 still leaves room for a full split, 250
// does not.
TEST(GifRgb, ManyColoursAreReducedTo250Through256) {
  struct Case {
    int width, height, lo, span;  // primaries drawn from lo .. lo + span - 1
  };
  // The third case has 9 * 9 * 9 = 729 possible colours in a narrow range, which forces small
  // boxes. The first has 257 distinct colours, one more than a table holds.
  for (const Case& c : std::vector<Case>{{257, 1, 0, 256}, {256, 256, 0, 256}, {300, 200, 100, 9}, {64, 64, 0, 256}}) {
    std::vector<Colour> pixels;
    if (c.width == 257) {
      pixels = Distinct(257, 5);
    } else {
      std::mt19937 random(static_cast<unsigned>(c.width));
      for (int i = 0; i < c.width * c.height; ++i)
        pixels.push_back({c.lo + static_cast<int>(random() % c.span), c.lo + static_cast<int>(random() % c.span),
                          c.lo + static_cast<int>(random() % c.span)});
    }
    const Planes image(c.width, c.height, pixels);
    const GifImage out = Decode(Capture(image));
    const int n = ExpectSoundReduction(image, out);
    EXPECT_GE(n, 250) << c.width << " x " << c.height;
    EXPECT_LE(n, 256) << c.width << " x " << c.height;
  }
}

TEST(GifRgb, EveryCallStartsAfreshAndTermFreesTheArea) {
  const Planes many(128, 128, [] {
    std::vector<Colour> p;
    std::mt19937 random(9);
    for (int i = 0; i < 128 * 128; ++i) p.push_back({int(random() & 255), int(random() & 255), int(random() & 255)});
    return p;
  }());
  // Four colours in first-appearance order: 9s are 0, 1s are 1, (200, 0, 0) is 2 and black is 3,
  // which gives the indices expected below. Black here is a used entry, although it looks like the
  // table's padding.
  const Planes few(3, 2, {{9, 9, 9}, {1, 1, 1}, {9, 9, 9}, {200, 0, 0}, {1, 1, 1}, {0, 0, 0}});
  const std::string alone = Capture(few);
  Capture(many);
  EXPECT_EQ(Capture(few), alone);
  std::FILE* file = std::tmpfile();
  TermStoreGIF(file);
  std::fclose(file);
  EXPECT_EQ(Capture(few), alone);
  const GifImage out = Decode(alone);
  EXPECT_EQ(out.pixels, (std::vector<std::uint8_t>{0, 1, 0, 2, 1, 3}));
  file = std::tmpfile();
  TermStoreGIF(file);
  std::fclose(file);
}

// Bytes the process holds from the allocator: the sanitizer's count, or glibc's (the work
// area is one block far above the mmap threshold, so it shows in hblkhd).
long long HeldBytes() {
#if defined(GIF_TEST_ASAN)
  return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  // Signed, because the tests subtract two readings and the difference can be negative.
  return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

// The RGB work area belongs to its writer: the trailer frees it, and so does the end of the
// writer when a failure leaves its scope before the trailer.
TEST(GifRgb, TheWorkAreaGoesWithTheTrailerOrTheWriter) {
  constexpr long long kArea = 117444608;
  const Planes image(2, 1, {{1, 2, 3}, {4, 5, 6}});
  // Opened before the first reading, so that the stream object itself does not count as growth.
  std::FILE* file = std::tmpfile();
  const long long before = HeldBytes();
  try {
    GifWriter writer;
    writer.ImageRGB(file, 0, 0, image.width, image.height,
                    const_cast<unsigned char**>(image.rows[0].data()),
                    const_cast<unsigned char**>(image.rows[1].data()),
                    const_cast<unsigned char**>(image.rows[2].data()));
    EXPECT_GE(HeldBytes() - before, kArea);
    // Throws Failure, so the writer is destroyed by unwinding without having written a trailer.
    Error("a failure before the trailer.");
  } catch (const Failure&) {
  }
  // Half the area leaves room for small allocations made meanwhile, yet a work area still held
  // would exceed it.
  EXPECT_LT(HeldBytes() - before, kArea / 2);

  Capture(image);  // the module's writer, behind StoreGIF_RGB
  const long long held = HeldBytes();
  // This is not the stream Capture wrote to: the area hangs on the module's writer, not on the
  // file.
  TermStoreGIF(file);
  EXPECT_GE(held - HeldBytes(), kArea);
  std::fclose(file);
}

}  // namespace
