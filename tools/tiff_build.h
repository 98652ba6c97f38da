// TIFF files built field by field (test and sample support), so a test can make any header or tag variant.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

class TiffBuilder {
 public:
  explicit TiffBuilder(bool bigEndian = false) : big_(bigEndian) {}

  // Appends bytes to the data area (after the 8-byte header); returns their file offset.
  std::uint32_t AddData(const Bytes& bytes);

  // Directory entries, written in the order they are added.
  void Short(std::uint16_t tag, const std::vector<std::uint32_t>& values);
  void Long(std::uint16_t tag, const std::vector<std::uint32_t>& values);
  void Ascii(std::uint16_t tag, const std::string& text);  // count includes the NUL
  // Any type and count: payload (in file byte order) inline when it has at most 4 bytes,
  // otherwise stored after the data area with its offset in the value field.
  void Entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const Bytes& payload);
  // An entry whose 4-byte value field is given as it is (an offset or packed values).
  void RawEntry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t field);

  // Header, data area, out-of-line values, then the directory (its offset in the header).
  Bytes Build() const;

  // Values encoded in the builder's byte order.
  Bytes U16(std::uint32_t v) const;
  Bytes U32(std::uint32_t v) const;
  Bytes F32(float v) const;
  Bytes F64(double v) const;

 private:
  struct Item {
    std::uint16_t tag, type;
    std::uint32_t count;
    Bytes payload;       // out-of-line payload when longer than 4 bytes
    std::uint32_t field; // value field when raw or inline
    bool raw;
  };
  bool big_;
  Bytes data_;
  std::vector<Item> items_;
};

// A plain grey image in uncompressed strips, for tests that need ordinary input files.
struct TiffImage {
  int width = 1;
  int height = 1;
  int bits = 16;             // bits per sample: 1 to 32 for integers, 32 or 64 for floats
  bool floating = false;     // SampleFormat 3
  bool bigEndian = false;
  int rowsPerStrip = 0;      // 0: one strip for the whole image
  int fillOrder = 1;         // 2: bits of every stored byte reversed
  int predictor = 1;         // 2: horizontal differencing (integers)
  int photometric = 1;
  std::optional<std::string> description;
  std::vector<double> values;  // width * height values, row-major; integers given exactly
};

Bytes MakeTiff(const TiffImage& image);

// A 2 x 2 grey 8-bit image whose one strip holds three bytes for its four samples: a header
// that passes every check, then "too few codes." when the strip is read.
Bytes ShortStripTiff();

// Packs one row of integer samples as the reader expects (MSB first for odd depths),
// applying the predictor; exposed for tests that build strips themselves.
Bytes PackRow(const TiffImage& image, const double* row);
