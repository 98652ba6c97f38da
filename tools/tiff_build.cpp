// TIFF file builder and plain uncompressed test images.
#include "tools/tiff_build.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

// The returned offset holds because Build writes the collected data directly behind the 8-byte
// header, in the order added. A pad byte after an odd length keeps the next block on an even
// offset: three bytes added first return 8, and the block after them returns 12.
std::uint32_t TiffBuilder::AddData(const Bytes& bytes) {
  std::uint32_t offset = 8 + static_cast<std::uint32_t>(data_.size());
  data_.insert(data_.end(), bytes.begin(), bytes.end());
  if (data_.size() % 2) data_.push_back(0);
  return offset;
}

Bytes TiffBuilder::U16(std::uint32_t v) const {
  return big_ ? Bytes{std::uint8_t(v >> 8), std::uint8_t(v)} : Bytes{std::uint8_t(v), std::uint8_t(v >> 8)};
}

Bytes TiffBuilder::U32(std::uint32_t v) const {
  Bytes b{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
  if (big_) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
  return b;
}

Bytes TiffBuilder::F32(float v) const {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  return U32(u);
}

Bytes TiffBuilder::F64(double v) const {
  std::uint64_t u;
  std::memcpy(&u, &v, 8);
  Bytes lo = U32(std::uint32_t(u)), hi = U32(std::uint32_t(u >> 32));
  Bytes b = big_ ? hi : lo;
  // The eight bytes are two 32-bit halves, each already in file order, so only the order of the
  // halves depends on the endianness.
  const Bytes& second = big_ ? lo : hi;
  b.insert(b.end(), second.begin(), second.end());
  return b;
}

void TiffBuilder::Short(std::uint16_t tag, const std::vector<std::uint32_t>& values) {
  Bytes p;
  for (std::uint32_t v : values) {
    Bytes b = U16(v);
    p.insert(p.end(), b.begin(), b.end());
  }
  Entry(tag, 3, static_cast<std::uint32_t>(values.size()), p);
}

void TiffBuilder::Long(std::uint16_t tag, const std::vector<std::uint32_t>& values) {
  Bytes p;
  for (std::uint32_t v : values) {
    Bytes b = U32(v);
    p.insert(p.end(), b.begin(), b.end());
  }
  Entry(tag, 4, static_cast<std::uint32_t>(values.size()), p);
}

// The count includes the terminating NUL, as TIFF requires for ASCII fields.
void TiffBuilder::Ascii(std::uint16_t tag, const std::string& text) {
  Bytes p(text.begin(), text.end());
  p.push_back(0);
  Entry(tag, 2, static_cast<std::uint32_t>(p.size()), p);
}

// The payload must already be in the file's byte order. Up to 4 bytes sit left-justified and
// zero-padded in the entry itself; a longer payload is kept until Build places it and knows its
// offset. Two SHORTs (4 bytes) stay inline, three (6 bytes) do not.
void TiffBuilder::Entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                        const Bytes& payload) {
  if (payload.size() <= 4) {
    Bytes field = payload;
    field.resize(4, 0);
    std::uint32_t f;
    std::memcpy(&f, field.data(), 4);  // kept as raw bytes, written back unchanged
    items_.push_back({tag, type, count, {}, f, true});
  } else {
    items_.push_back({tag, type, count, payload, 0, false});
  }
}

// Stores the field as one 32-bit number without comparing it with type or count. In a big-endian
// file an inline SHORT therefore has to be passed in the upper half of the field.
void TiffBuilder::RawEntry(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                           std::uint32_t field) {
  Bytes b = U32(field);
  std::uint32_t f;
  std::memcpy(&f, b.data(), 4);
  items_.push_back({tag, type, count, {}, f, true});
}

// Lays out header, data, long payloads, then the directory. Entries keep the order in which they
// were added, so callers must add tags in ascending order, as TIFF demands.
Bytes TiffBuilder::Build() const {
  Bytes out(8 + data_.size(), 0);
  const std::uint8_t magic[4] = {std::uint8_t(big_ ? 'M' : 'I'), std::uint8_t(big_ ? 'M' : 'I'),
                                 std::uint8_t(big_ ? 0 : 42), std::uint8_t(big_ ? 42 : 0)};
  std::copy(magic, magic + 4, out.begin());
  std::copy(data_.begin(), data_.end(), out.begin() + 8);
  // Runs parallel to items_: fields[i] holds the four value bytes of entry i, already in file
  // order.
  std::vector<std::uint32_t> fields;
  for (const Item& item : items_) {
    if (item.raw) {
      fields.push_back(item.field);
      continue;
    }
    if (out.size() % 2) out.push_back(0);
    Bytes off = U32(static_cast<std::uint32_t>(out.size()));
    std::uint32_t f;
    std::memcpy(&f, off.data(), 4);
    fields.push_back(f);
    out.insert(out.end(), item.payload.begin(), item.payload.end());
  }
  if (out.size() % 2) out.push_back(0);
  Bytes ifd = U32(static_cast<std::uint32_t>(out.size()));
  // The header's directory offset can be filled in only now that all payloads have been placed.
  std::copy(ifd.begin(), ifd.end(), out.begin() + 4);
  Bytes n = U16(static_cast<std::uint32_t>(items_.size()));
  out.insert(out.end(), n.begin(), n.end());
  for (std::size_t i = 0; i < items_.size(); ++i) {
    Bytes t = U16(items_[i].tag), ty = U16(items_[i].type), c = U32(items_[i].count);
    out.insert(out.end(), t.begin(), t.end());
    out.insert(out.end(), ty.begin(), ty.end());
    out.insert(out.end(), c.begin(), c.end());
    const std::uint8_t* f = reinterpret_cast<const std::uint8_t*>(&fields[i]);
    out.insert(out.end(), f, f + 4);
  }
  // A next-directory offset of zero ends the chain after this single image.
  out.insert(out.end(), 4, 0);
  return out;
}

static std::uint8_t Reverse(std::uint8_t b) {
  unsigned r = 0;
  for (int i = 0; i < 8; ++i) r |= ((b >> i) & 1u) << (7 - i);
  return static_cast<std::uint8_t>(r);
}

Bytes PackRow(const TiffImage& image, const double* row) {
  // Serves only for its byte order conversions; no file is built from it.
  TiffBuilder order(image.bigEndian);
  Bytes out;
  if (image.floating) {
    for (int x = 0; x < image.width; ++x) {
      Bytes b = image.bits == 32 ? order.F32(static_cast<float>(row[x])) : order.F64(row[x]);
      out.insert(out.end(), b.begin(), b.end());
    }
  } else {
    const int b = image.bits;
    // Integer samples lose their fraction and wrap to the sample width: 300.7 at 8 bits becomes
    // 44.
    const std::uint64_t mask = b == 32 ? 0xFFFFFFFFull : ((1ull << b) - 1);
    std::vector<std::uint64_t> v(image.width);
    for (int x = 0; x < image.width; ++x) v[x] = static_cast<std::uint64_t>(row[x]) & mask;
    if (image.predictor == 2)
      for (int x = image.width - 1; x >= 1; --x) v[x] = (v[x] - v[x - 1]) & mask;
    if (b == 8 || b == 16 || b == 32) {
      for (int x = 0; x < image.width; ++x) {
        Bytes e = b == 8 ? Bytes{std::uint8_t(v[x])} : b == 16 ? order.U16(std::uint32_t(v[x])) : order.U32(std::uint32_t(v[x]));
        out.insert(out.end(), e.begin(), e.end());
      }
    } else {
      // Other widths are packed with the highest bit first, whatever the byte order: the 12-bit
      // samples 0xABC 0xDEF give AB CD EF. At most 7 bits wait in n between samples.
      std::uint64_t acc = 0;
      int n = 0;
      for (int x = 0; x < image.width; ++x) {
        acc = (acc << b) | v[x];
        n += b;
        while (n >= 8) {
          n -= 8;
          out.push_back(std::uint8_t(acc >> n));
        }
      }
      // Fills the last byte with zero bits, so every row starts on a byte boundary.
      if (n > 0) out.push_back(std::uint8_t(acc << (8 - n)));
    }
  }
  if (image.fillOrder == 2)
    for (std::uint8_t& byte : out) byte = Reverse(byte);
  return out;
}

// Strips are added before the tags because the offset and count tags need their results.
Bytes MakeTiff(const TiffImage& image) {
  if (static_cast<long>(image.values.size()) != static_cast<long>(image.width) * image.height)
    throw std::invalid_argument("MakeTiff: values do not match the size");
  TiffBuilder t(image.bigEndian);
  // Without a positive rowsPerStrip the whole image is one strip. The last strip may be shorter:
  // 10 rows at 4 per strip give 4, 4 and 2.
  const int rps = image.rowsPerStrip > 0 ? image.rowsPerStrip : image.height;
  std::vector<std::uint32_t> offsets, counts;
  for (int y0 = 0; y0 < image.height; y0 += rps) {
    Bytes strip;
    for (int y = y0; y < image.height && y < y0 + rps; ++y) {
      Bytes r = PackRow(image, image.values.data() + static_cast<std::size_t>(y) * image.width);
      strip.insert(strip.end(), r.begin(), r.end());
    }
    offsets.push_back(t.AddData(strip));
    counts.push_back(static_cast<std::uint32_t>(strip.size()));
  }
  t.Long(256, {static_cast<std::uint32_t>(image.width)});
  t.Long(257, {static_cast<std::uint32_t>(image.height)});
  t.Short(258, {static_cast<std::uint32_t>(image.bits)});
  t.Short(259, {1});
  t.Short(262, {static_cast<std::uint32_t>(image.photometric)});
  if (image.fillOrder != 1) t.Short(266, {static_cast<std::uint32_t>(image.fillOrder)});
  if (image.description) t.Ascii(270, *image.description);
  t.Long(273, offsets);
  t.Short(277, {1});
  t.Long(278, {static_cast<std::uint32_t>(rps)});
  t.Long(279, counts);
  if (image.predictor != 1) t.Short(317, {static_cast<std::uint32_t>(image.predictor)});
  if (image.floating) t.Short(339, {3});
  return t.Build();
}

// The 2 x 2 image at 8 bits needs four bytes, but its strip holds and declares three, so the last
// pixel has no data.
Bytes ShortStripTiff() {
  TiffBuilder t;
  const std::uint32_t off = t.AddData({1, 2, 3});
  t.Long(256, {2});
  t.Long(257, {2});
  t.Short(258, {8});
  t.Short(262, {1});
  t.Long(273, {off});
  t.Long(279, {3});
  return t.Build();
}
