// Float TIFF writer (float32 build with SIF_FLOAT32, float64 build with SIF_FLOAT64): one grey image in one strip.
#include "imageio/sif_f_fast.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "imageio/sif_stream.h"

namespace {

#if defined(SIF_FLOAT32)
using Sample = float;
constexpr unsigned kRangeType = 11;  // FLOAT: the bound itself in the value field
#elif defined(SIF_FLOAT64)
using Sample = double;
constexpr unsigned kRangeType = 12;  // DOUBLE: the offset of the sample holding the bound
#else
#error "build sif_f_fast with SIF_FLOAT32 or SIF_FLOAT64"
#endif
constexpr std::uint64_t S = sizeof(Sample);
using SampleBits = std::conditional_t<S == 4, std::uint32_t, std::uint64_t>;

// Directory of n entries plus its count and link: everything after the samples but the text.
constexpr std::uint64_t DirectoryBytes(unsigned n) { return 2 + 12 * std::uint64_t{n} + 4; }

// Stores one sample little-endian into p.
inline void PutSample(unsigned char* p, double v) {
  const Sample s = static_cast<Sample>(v);
  SampleBits bits;
  std::memcpy(&bits, &s, S);
  for (std::uint64_t i = 0; i < S; ++i) p[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// The value field of a range entry.
inline std::uint32_t RangeField([[maybe_unused]] double bound,
                                [[maybe_unused]] std::uint64_t index) {
#if defined(SIF_FLOAT32)
  float f = static_cast<float>(bound);
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
#else
  return static_cast<std::uint32_t>(8 + 8 * index);
#endif
}

constinit FloatTiffWriter theWriter;

}  // namespace

double& SIF_F_min = theWriter.min;
double& SIF_F_max = theWriter.max;
char (&SIF_F_desc)[FloatTiffWriter::kTextSize] = theWriter.desc;
char (&SIF_F_form)[FloatTiffWriter::kTextSize] = theWriter.form;

void StoreImageFile_Float(const char* path, int width, int height, double** rows,
                          const char* desc) {
  if (desc == SIF_F_desc)
    theWriter.StoreWithRange(path, width, height, rows);
  else
    theWriter.Store(path, width, height, rows, desc);
}

void FloatTiffWriter::Store(const char* path, int width, int height, double** rows,
                            const char* text) {
  Write(path, width, height, rows, text, false);
}

void FloatTiffWriter::StoreWithRange(const char* path, int width, int height, double** rows) {
  Write(path, width, height, rows, desc, true);
}

// text: the description (null: none); fill: format it into desc from the range first.
void FloatTiffWriter::Write(const char* path, int width, int height, double** rows,
                            const char* text, bool fill) {
  const std::uint64_t D = S * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  // The filled-in text is not known before the scan; it never exceeds the buffer.
  const std::uint64_t maxLen = text == nullptr ? 0 : fill ? sizeof desc : std::strlen(text) + 1;
  const unsigned nMax = text == nullptr ? 13 : 14;
  if (8 + D + DirectoryBytes(nMax) + (maxLen > 4 ? maxLen : 0) > kTiffMaxFileSize) TiffTooLarge(path);

  const bool toStdout = std::strcmp(path, "-") == 0;
  TiffOutputFile file(toStdout ? stdout : std::fopen(path, "wb"), path);
  if (!file.get()) TiffNotStored(path);
  TiffOut out(file.get(), path);

  // Written front to back: the directory offset is known before the first sample.
  out.Byte('I');
  out.Byte('I');
  out.U16(42);
  out.U32(static_cast<std::uint32_t>(8 + D));

  // The range scan of the values as they are written: a NaN never replaces a bound.
  double low = rows[0][0], high = rows[0][0];
  std::uint64_t minIndex = 0, maxIndex = 0;
  std::uint64_t k = 0;  // row-major index of the sample
  constexpr std::size_t kPiece = TiffOut::kBlock / S;
  for (int y = 0; y < height; ++y) {
    const double* row = rows[y];
    for (int x = 0; x < width;) {
      const std::size_t n =
          static_cast<std::size_t>(width - x) < kPiece ? static_cast<std::size_t>(width - x) : kPiece;
      unsigned char* p = out.Reserve(n * S);
      for (std::size_t i = 0; i < n; ++i, ++k) {
        const double v = row[x + i];
        if (low > v) {
          low = v;
          minIndex = k;
        } else if (v > high) {
          high = v;
          maxIndex = k;
        }
        PutSample(p + i * S, v);
      }
      out.Commit(n * S);
      x += static_cast<int>(n);
    }
  }
  min = low;
  max = high;

  std::uint32_t len = 0;
  if (text != nullptr) {
    // `form` is the writer's own modifiable format ("%lf\t%lf" unless a caller changed it).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (fill) std::snprintf(desc, sizeof desc, form, low, high);
#pragma GCC diagnostic pop
    len = static_cast<std::uint32_t>(std::strlen(text) + 1);
  }
  const unsigned n = text == nullptr ? 13 : 14;
  const std::uint32_t textOffset = static_cast<std::uint32_t>(8 + D + DirectoryBytes(n));

  out.U16(n);
  out.Entry(256, 4, 1, static_cast<std::uint32_t>(width));
  out.Entry(257, 4, 1, static_cast<std::uint32_t>(height));
  out.Entry(258, 3, 1, 8 * S);
  out.Entry(259, 3, 1, 1);
  out.Entry(262, 3, 1, 1);
  if (text != nullptr) {
    if (len > 4) {
      out.Entry(270, 2, len, textOffset);
    } else {
      out.U16(270);
      out.U16(2);
      out.U32(len);
      unsigned char field[4] = {0, 0, 0, 0};
      std::memcpy(field, text, len);
      out.Bytes(field, 4);
    }
  }
  out.Entry(273, 4, 1, 8);
  out.Entry(277, 3, 1, 1);
  out.Entry(278, 4, 1, static_cast<std::uint32_t>(height));
  out.Entry(279, 4, 1, static_cast<std::uint32_t>(D));
  out.Entry(284, 3, 1, 1);
  out.Entry(339, 3, 1, 3);
  out.Entry(340, kRangeType, 1, RangeField(low, minIndex));
  out.Entry(341, kRangeType, 1, RangeField(high, maxIndex));
  out.U32(0);
  if (len > 4) out.Bytes(text, len);

  out.Flush();
  file.Close();
}
