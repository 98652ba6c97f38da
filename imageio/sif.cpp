// Integer TIFF writer: uncompressed strips, or TIFF LZW strips when built with SIF_LZW.
#include "imageio/sif.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "imageio/error.h"
#include "imageio/sif_stream.h"

namespace {

constexpr std::uint64_t kStripBytes = 8192;  // row data per strip, or one longer row
constexpr std::size_t kPiece = 4096;           // samples laid out at a time
constexpr std::size_t kPieceBytes = 4 * kPiece;  // room for them at 32 bits each

#if defined(SIF_LZW)
constexpr unsigned kCompression = 5;

// TIFF LZW code stream of one strip: codes of 9 to 12 bits, most significant bit first,
// Clear 256, end of information 257, the width growing one code early as decoders count.
// Strings are found through a 9001-entry open-addressing table; it only decides where a
// string is found, never which codes are written.
class Lzw {
 public:
  explicit Lzw(TiffOut& out) : out_(out) {}

  // Strip start: the Clear code at 9 bits with nothing pending, so the first byte is 128.
  void Start() {
    bytes = 0;
    coder_ = Coder{};
    Reset(coder_);
    Run(2, [](Coder& c) { Put(c, kClear); });
  }

  // Takes the strip's next n bytes (n at most kPieceBytes).
  void EncodeAll(const unsigned char* p, std::size_t n) {
    Run(3 * n, [&](Coder& c) {
      for (std::size_t i = 0; i < n; ++i) Encode(c, p[i]);
    });
  }

  // Strip end: the last prefix (counted as a string, as the decoder adds one for it), the
  // end-of-information code, and the last partial byte padded with zero bits.
  void End() {
    Run(5, [](Coder& c) {
      if (c.prefix != kNone) {
        Put(c, c.prefix);
        if (++c.next == c.limit) ++c.width;
      }
      Put(c, kEnd);
      if (c.pending > 0) *c.out++ = static_cast<unsigned char>((c.acc << (8 - c.pending)) & 255u);
    });
  }

  std::uint64_t bytes = 0;  // code bytes of the current strip

 private:
  static constexpr std::uint32_t kTable = 9001;  // prime: the probe reaches every entry
  static constexpr std::uint32_t kClear = 256, kEnd = 257, kFirst = 258, kNone = 4096;

  // The coding state, copied into a local for each run of bytes so that it stays in registers.
  struct Coder {
    std::uint32_t prefix = kNone;  // code of the string matched so far, or kNone
    std::uint32_t next = kFirst;   // code of the next new string
    std::uint32_t limit = 512;     // the width grows when next reaches it
    std::uint32_t width = 9;       // current code width in bits
    std::uint32_t acc = 0;         // bit accumulator, codes shifted in at the low end
    std::uint32_t pending = 0;     // low bits of acc not yet written (0 to 7 between codes)
    unsigned char* out = nullptr;  // where the next code byte goes
  };

  // Runs `code` on a local copy of the state, its code bytes (at most `most`) going straight
  // into the output block: at most 3 per byte taken (a prefix and a Clear of 12 bits), 2 for
  // the first Clear, 5 at a strip's end.
  template <class Code>
  void Run(std::size_t most, Code code) {
    static_assert(3 * kPieceBytes <= TiffOut::kBlock);
    Coder c = coder_;
    unsigned char* begin = out_.Reserve(most);
    c.out = begin;
    code(c);
    const std::size_t n = static_cast<std::size_t>(c.out - begin);
    out_.Commit(n);
    bytes += n;
    coder_ = c;
  }

  // Takes the next byte b of the strip.
  void Encode(Coder& c, unsigned b) {
    if (c.prefix == kNone) {
      c.prefix = b;
      return;
    }
    const std::uint32_t key = ((c.prefix << 8) + b) << 12;  // prefix in bits 31..20, b in 19..12
    std::uint32_t h = c.prefix ^ (b << 5);                   // below 8192
    std::uint32_t e = table_[h];
    if (e != 0) {
      if ((e & 0xFFFFF000u) == key) {
        c.prefix = e & 0xFFFu;
        return;
      }
      const std::uint32_t step = h != 0 ? h : kTable - 1;
      for (;;) {
        h += step;
        if (h >= kTable) h -= kTable;
        e = table_[h];
        if (e == 0) break;
        if ((e & 0xFFFFF000u) == key) {
          c.prefix = e & 0xFFFu;
          return;
        }
      }
    }
    // A new string: its prefix goes out; it gets the next code unless the table is full.
    Put(c, c.prefix);
    if (c.next == 4094) {
      Put(c, kClear);
      c.width = 9;
      Reset(c);
    } else {
      table_[h] = key | c.next;
      if (++c.next == c.limit) {
        ++c.width;
        c.limit <<= 1;
      }
    }
    c.prefix = b;
  }

  static void Put(Coder& c, std::uint32_t code) {
    c.acc = (c.acc << c.width) | code;
    c.pending += c.width;
    while (c.pending >= 8) {
      c.pending -= 8;
      *c.out++ = static_cast<unsigned char>((c.acc >> c.pending) & 255u);
    }
  }
  void Reset(Coder& c) {
    std::memset(table_, 0, sizeof table_);
    c.next = kFirst;
    c.limit = 512;
  }

  TiffOut& out_;
  Coder coder_;
  std::uint32_t table_[kTable];  // 0, or key (upper 20 bits) | code (low 12 bits)
};

// The strips' bytes go through the encoder: rows are laid out in a piece buffer first.
class StripSink {
 public:
  explicit StripSink(TiffOut& out) : lzw_(out) {}
  void Start() { lzw_.Start(); }
  unsigned char* Space() { return piece_; }
  void Took(std::size_t n) { lzw_.EncodeAll(piece_, n); }
  std::uint64_t End() {
    lzw_.End();
    return lzw_.bytes;
  }

 private:
  Lzw lzw_;
  unsigned char piece_[kPieceBytes];
};
#else
constexpr unsigned kCompression = 1;

// The strips' bytes go to the file as they are, laid out straight in the output block.
class StripSink {
 public:
  explicit StripSink(TiffOut& out) : out_(out) {}
  void Start() { bytes_ = 0; }
  unsigned char* Space() { return out_.Reserve(kPieceBytes); }
  void Took(std::size_t n) {
    out_.Commit(n);
    bytes_ += n;
  }
  std::uint64_t End() { return bytes_; }

 private:
  TiffOut& out_;
  std::uint64_t bytes_ = 0;
};
#endif

// Sample k of a row whose buffer holds 16-bit samples, read through its bytes.
inline unsigned SampleAt(const unsigned char* row, std::size_t k) {
  std::uint16_t s;
  std::memcpy(&s, row + 2 * k, 2);
  return s;
}

// Hands the R bytes of one row to the sink, a piece at a time: 8 bits one byte per sample,
// 16 bits low byte first, 32 bits low, high, 0, 0; other depths packed most significant bit
// first, the row's partial last byte with its unfilled low bits zero.
void PutRow(StripSink& sink, const unsigned char* row, std::size_t width, int bits) {
  if (bits == 8 || bits == 16 || bits == 32) {
    const std::size_t size = static_cast<std::size_t>(bits) / 8;
    for (std::size_t x = 0; x < width; x += kPiece) {
      const std::size_t n = width - x < kPiece ? width - x : kPiece;
      unsigned char* p = sink.Space();
      if (size == 1) {
        for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(SampleAt(row, x + i));
      } else if (size == 2) {
        // The samples' bytes are already in file order on a little-endian machine.
        if constexpr (std::endian::native == std::endian::little) {
          std::memcpy(p, row + 2 * x, 2 * n);
        } else {
          for (std::size_t i = 0; i < n; ++i) {
            const unsigned s = SampleAt(row, x + i);
            p[2 * i] = static_cast<unsigned char>(s);
            p[2 * i + 1] = static_cast<unsigned char>(s >> 8);
          }
        }
      } else {
        for (std::size_t i = 0; i < n; ++i) {
          const unsigned s = SampleAt(row, x + i);
          p[4 * i] = static_cast<unsigned char>(s);
          p[4 * i + 1] = static_cast<unsigned char>(s >> 8);
          p[4 * i + 2] = p[4 * i + 3] = 0;
        }
      }
      sink.Took(n * size);
    }
    return;
  }
  std::uint64_t acc = 0;  // holds the pending bits (at most 7) and one sample
  unsigned pending = 0;
  unsigned char* p = sink.Space();
  std::size_t n = 0;
  for (std::size_t x = 0; x < width; ++x) {
    acc = (acc << bits) | SampleAt(row, x);  // samples below 2^bits, as the caller guarantees
    pending += static_cast<unsigned>(bits);
    while (pending >= 8) {
      pending -= 8;
      p[n++] = static_cast<unsigned char>(acc >> pending);
    }
    if (n + 4 > kPieceBytes) {
      sink.Took(n);
      p = sink.Space();
      n = 0;
    }
  }
  if (pending > 0) p[n++] = static_cast<unsigned char>(acc << (8 - pending));
  sink.Took(n);
}

template <class Row>
void Store(const char* path, int width, int height, int bits, Row* const* rows,
           const char* desc) {
  const std::uint64_t len = desc == nullptr ? 0 : std::strlen(desc) + 1;
  const std::uint64_t W = static_cast<std::uint64_t>(width), H = static_cast<std::uint64_t>(height);
  const std::uint64_t R = (W * static_cast<std::uint64_t>(bits) + 7) / 8;
  const std::uint64_t rps = R > kStripBytes ? 1 : kStripBytes / R;
  const std::uint64_t nstrips = (H + rps - 1) / rps;
  const unsigned n = desc == nullptr ? 10 : 11;
  const std::uint64_t P = len > 4 ? 8 + len + (len & 1) : 8;
  const std::uint64_t tail = (nstrips > 1 ? 8 * nstrips : 0) + 2 + 12 * n + 4;  // arrays, directory
#if !defined(SIF_LZW)
  {  // the size of an uncompressed file is known before anything is written
    const std::uint64_t full = R * rps, last = R * (H - (nstrips - 1) * rps);
    const std::uint64_t strips = (nstrips - 1) * (full + (full & 1)) + last + (last & 1);
    if (P + strips + tail > kTiffMaxFileSize) TiffTooLarge(path);
  }
#else
  if (P + tail > kTiffMaxFileSize) TiffTooLarge(path);
#endif

  std::unique_ptr<std::uint32_t[], decltype(&std::free)> counts(
      static_cast<std::uint32_t*>(std::malloc(4 * nstrips)), &std::free);
  if (!counts) ErrorAbout(path, "no allocatable memory.");

  TiffOutputFile file(std::fopen(path, "wb"), path);
  if (!file.get()) TiffNotStored(path);
  TiffOut out(file.get(), path);

  out.Byte('I');
  out.Byte('I');
  out.U16(42);
  out.U32(0);  // directory offset, written at the end
  if (len > 4) {
    out.Bytes(desc, len);
    if (len & 1) out.Byte(0);
  }

  StripSink sink(out);
  for (std::uint64_t i = 0; i < H; ++i) {
    if (i % rps == 0) sink.Start();
    PutRow(sink, reinterpret_cast<const unsigned char*>(rows[i]), W, bits);
    if (i + 1 == H || (i + 1) % rps == 0) {
      const std::uint64_t count = sink.End();
      // An offset past 32 bits could not be stored (the LZW stream's length shows only now).
      if (out.Position() + (count & 1) + tail > kTiffMaxFileSize) TiffTooLarge(path);
      counts[i / rps] = static_cast<std::uint32_t>(count);
      if (count & 1) out.Byte(0);
    }
  }

  // Strip offsets and counts follow the strips when there are several.
  const std::uint32_t A = static_cast<std::uint32_t>(out.Position());
  if (nstrips > 1) {
    std::uint32_t o = static_cast<std::uint32_t>(P);
    for (std::uint64_t s = 0; s < nstrips; ++s) {
      out.U32(o);
      o += counts[s] + (counts[s] & 1);
    }
    for (std::uint64_t s = 0; s < nstrips; ++s) out.U32(counts[s]);
  }

  const std::uint32_t I = static_cast<std::uint32_t>(out.Position());
  out.U16(n);
  out.Entry(256, width <= 65535 ? 3 : 4, 1, static_cast<std::uint32_t>(width));
  out.Entry(257, height <= 65535 ? 3 : 4, 1, static_cast<std::uint32_t>(height));
  out.Entry(258, 3, 1, static_cast<std::uint32_t>(bits));
  out.Entry(259, 3, 1, kCompression);
  out.Entry(262, 3, 1, bits == 1 ? 0 : 1);
  if (desc != nullptr) {
    if (len > 4) {
      out.Entry(270, 2, static_cast<std::uint32_t>(len), 8);
    } else {
      out.U16(270);
      out.U16(2);
      out.U32(static_cast<std::uint32_t>(len));
      unsigned char field[4] = {0, 0, 0, 0};
      std::memcpy(field, desc, len);
      out.Bytes(field, 4);
    }
  }
  out.Entry(273, 4, static_cast<std::uint32_t>(nstrips),
            nstrips > 1 ? A : static_cast<std::uint32_t>(P));
  out.Entry(277, 3, 1, 1);
  out.Entry(278, 4, 1, static_cast<std::uint32_t>(rps));
  out.Entry(279, 4, static_cast<std::uint32_t>(nstrips),
            nstrips > 1 ? A + 4 * static_cast<std::uint32_t>(nstrips) : counts[0]);
  out.Entry(284, 3, 1, 1);
  out.U32(0);

  out.Patch(4, I);
  file.Close();
}

}  // namespace

void StoreImageFile(const char* path, int width, int height, int bits, std::uint16_t** rows,
                    const char* desc) {
  Store(path, width, height, bits, rows, desc);
}

void StoreImageFile(const char* path, int width, int height, int bits, double** rows,
                    const char* desc) {
  Store(path, width, height, bits, rows, desc);
}
