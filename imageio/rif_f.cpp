// TIFF reader: header and directory parsing, strip decoders (none, PackBits, LZW), sample unpacking.
#include "imageio/rif_f.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "imageio/bytesource.h"
#include "imageio/error.h"

namespace {

// Tags of the first image file directory that the reader looks at.
enum Tag : std::uint16_t {
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kFillOrder = 266,
  kImageDescription = 270,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kPlanarConfiguration = 284,
  kPredictor = 317,
  kSampleFormat = 339,
};

enum class Codec { kNone, kPackBits, kLzw };

// Fill-order tables: identity (fill order 1) and bit reversal (fill order 2).
struct FillTables {
  std::uint8_t normal[256];
  std::uint8_t reversed[256];
  FillTables() {
    for (int i = 0; i < 256; ++i) {
      normal[i] = static_cast<std::uint8_t>(i);
      int r = 0;
      for (int b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (7 - b);
      reversed[i] = static_cast<std::uint8_t>(r);
    }
  }
};
const FillTables kFill;

// One directory entry: tag, type, count and the raw 4-byte value field.
struct Entry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  std::uint8_t field[4];
};

// The first image file directory, read once: its complete entries in file order. A lookup
// walks the entries as a walk through the file would: the first entry with the tag decides;
// when no complete entry has it and the file ends inside the directory (or before its entry
// count, or the directory cannot be reached), the walk would have met the end of the file.
struct Directory {
  std::vector<Entry> entries;
  bool truncated = false;
};

// The read of one file: its byte source, byte order, directory, strip budget and decoder states.
class TiffFile {
 public:
  TiffFile(ByteSource& source, const char* path) : path_(path), in_(source) {
    for (int c = 0; c < 256; ++c) length_[c] = 1;
  }
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;

  int Read(int* width, int* height, double*** image, char** description);

 private:
  [[noreturn]] void Fail(const std::string& message) const {
    ErrorAbout(path_, message);
  }
  void Warn(const char* message) const {
    Warning(std::string(path_) + " : " + message + " (warning).");
  }

  // Raw bytes of the header and the directory.
  int GetChar() {
    const int c = in_.Get();
    if (c == ByteSource::kEnd) Fail("unexpected end of file.");
    return c;
  }
  std::uint32_t Get2() {
    std::uint32_t a = static_cast<std::uint32_t>(GetChar()), b = static_cast<std::uint32_t>(GetChar());
    return big_ ? (a << 8 | b) : (b << 8 | a);
  }
  std::uint32_t Get4() {
    std::uint32_t a = Get2(), b = Get2();
    return big_ ? (a << 16 | b) : (b << 16 | a);
  }
  std::uint32_t Field2(const std::uint8_t* f) const {
    return big_ ? (std::uint32_t(f[0]) << 8 | f[1]) : (std::uint32_t(f[1]) << 8 | f[0]);
  }
  std::uint32_t Field4(const std::uint8_t* f) const {
    return big_ ? (Field2(f) << 16 | Field2(f + 2)) : (Field2(f + 2) << 16 | Field2(f));
  }
  // File positions are unsigned 32-bit offsets, reached with 64-bit positioning.
  void Seek(std::uint32_t offset) {
    if (!in_.Seek(offset)) Fail("unexpected end of file.");
  }

  void ReadDirectory(std::uint32_t offset);
  const Entry* Lookup(std::uint16_t tag) const;
  bool Find(std::uint16_t tag, Entry* entry);
  bool FindShort(std::uint16_t tag, std::uint32_t* value);
  std::uint32_t GetIFD4(std::uint16_t tag, std::uint32_t fallback);
  std::vector<std::uint32_t> GetStrip(std::uint16_t tag, std::uint32_t n, const char* name);
  bool StripValues(const Entry& e, std::uint32_t from, std::uint32_t n, std::uint32_t* values);
  bool CanFill(std::uint32_t h, std::uint32_t rps, std::uint32_t strips, std::uint64_t rowBytes);
  char* GetDescription();
  void ReadStrips(std::uint32_t height, std::uint32_t rowsPerStrip, double*** image);

  // Strip decoders: Start positions the source at a strip, Fill decodes the strip's bytes
  // from..to into the strip's output (which holds the strip from its first byte on: LZW
  // strings refer back into it), End reports what the strip left unread. Fill may be called
  // piece by piece: the pieces decode exactly as one call would. A strip is decoded whole
  // before its rows are unpacked; since a fault anywhere ends the read and warnings come
  // only at the strip's end, this reports exactly what a row-by-row read would.
  void Start(std::uint32_t offset, std::uint32_t count);
  void Fill(std::uint8_t* out, std::size_t from, std::size_t to);
  void End();
  // What the strip's stored bytes can at most decode to at the codec's largest ratio.
  std::uint64_t MostDecoded(std::uint32_t offset, std::uint32_t count) const;

  // Stored bytes of the strip come through a buffer, already passed through the fill-order
  // table; taking one beyond the strip's byte count
  // is the decoder's own fault, one beyond the end of the file "unexpected end of file.", the
  // first missing byte deciding which, as if the bytes were taken one at a time.
  void Refill(const char* tooFew);
  std::uint8_t TakeStored(const char* tooFew) {
    if (pos_ == end_) Refill(tooFew);
    return buf_[pos_++];
  }
  std::uint64_t StoredLeft() const { return bytes_ + (end_ - pos_); }
  void CopyStored(std::uint8_t* out, std::size_t n, const char* tooFew);

  void FillPackBits(std::uint8_t* out, std::size_t n);
  void FillLzw(std::uint8_t* out, std::size_t to);  // out: the strip's output from its start
  void EndLzw();

  void UnpackRow(double* row, const std::uint8_t* raw) const;

  const char* path_;
  ByteSource& in_;
  bool big_ = false;
  Directory dir_;
  bool floating_ = false;
  int bits_ = 0;
  int width_ = 0;
  bool predictor_ = false;
  Codec codec_ = Codec::kNone;
  const std::uint8_t* fill_ = kFill.normal;
  std::uint32_t bytes_ = 0;  // stored bytes of the current strip not yet read into buf_
  std::vector<std::uint8_t> buf_ = std::vector<std::uint8_t>(1 << 16);
  std::size_t pos_ = 0, end_ = 0;  // the buffered stored bytes not yet taken: buf_[pos_..end_)

  // PackBits: > 0 literal bytes left, < 0 repeats left (negated), 0 a run header comes next.
  int mpbLen_ = 0;
  std::uint8_t mpbRep_ = 0;

  // LZW: codes 0 to 255 are the single bytes, 258 to 4095 are assigned as the strip's codes
  // arrive. A table code's string is the previous code's string and the first byte of the
  // string after it, which is exactly what the strip's output holds from where the previous
  // string began: so each entry is kept as an offset into the strip's output and a length.
  std::uint32_t offset_[4096];
  std::uint16_t length_[4096];
  int width9_ = 9;           // code width, 9 to 12
  std::uint32_t mask_ = 511; // 2^width - 1
  std::uint32_t bitBuf_ = 0;
  int bitCount_ = 0;         // buffered bits below the next code; negative while bits are missing
  std::uint32_t next_ = 258;
  std::uint32_t prev_ = 256;
  std::size_t at_ = 0;           // bytes of the strip decoded so far
  std::size_t prevStart_ = 0;    // where the previous code's string begins in the output
  std::size_t pending_ = 0;      // bytes of the last string not delivered yet
  std::size_t pendingFrom_ = 0;  // where the first of them is copied from
};

void TiffFile::ReadDirectory(std::uint32_t offset) {
  dir_.truncated = true;
  std::uint8_t count[2];
  if (!in_.Seek(offset) || in_.Read(count, 2) < 2) return;
  const std::uint32_t n = Field2(count);
  std::uint64_t bytes = 12 * std::uint64_t{n}, left;
  if (in_.Remaining(&left) && left < bytes) bytes = left;  // no room for entries not there
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(bytes));
  const std::size_t got = in_.Read(raw.data(), raw.size());
  const std::size_t complete = got / 12;
  dir_.truncated = complete < n;
  dir_.entries.resize(complete);
  for (std::size_t i = 0; i < complete; ++i) {
    const std::uint8_t* p = raw.data() + 12 * i;
    Entry& e = dir_.entries[i];
    e.tag = static_cast<std::uint16_t>(Field2(p));
    e.type = static_cast<std::uint16_t>(Field2(p + 2));
    e.count = Field4(p + 4);
    std::memcpy(e.field, p + 8, 4);
  }
}

// The first complete entry with the tag, or null.
const Entry* TiffFile::Lookup(std::uint16_t tag) const {
  for (const Entry& e : dir_.entries)
    if (e.tag == tag) return &e;
  return nullptr;
}

bool TiffFile::Find(std::uint16_t tag, Entry* entry) {
  if (const Entry* e = Lookup(tag)) {
    *entry = *e;
    return true;
  }
  if (dir_.truncated) Fail("unexpected end of file.");
  return false;
}

// A one-SHORT field: counts only as type 3 with count 1.
bool TiffFile::FindShort(std::uint16_t tag, std::uint32_t* value) {
  Entry e;
  if (!Find(tag, &e) || e.type != 3 || e.count != 1) return false;
  *value = Field2(e.field);
  return true;
}

std::uint32_t TiffFile::GetIFD4(std::uint16_t tag, std::uint32_t fallback) {
  Entry e;
  if (!Find(tag, &e) || e.count != 1) return fallback;
  if (e.type == 3) return Field2(e.field);
  if (e.type == 4) return Field4(e.field);
  return fallback;
}

std::vector<std::uint32_t> TiffFile::GetStrip(std::uint16_t tag, std::uint32_t n, const char* name) {
  // The array grows as the values arrive, so that a count the file cannot hold costs no
  // memory before it ends in "unexpected end of file.".
  std::vector<std::uint32_t> values;
  try {
    Entry e;
    if (!Find(tag, &e) || (e.type != 3 && e.type != 4)) Fail(std::string("missing strip ") + name + ".");
    if (e.count != n) Fail(std::string("bad number of strip ") + name + ".");
    constexpr std::uint32_t kBlock = 4096;
    for (std::uint32_t from = 0; from < n; from += kBlock) {
      const std::uint32_t k = std::min(kBlock, n - from);
      values.resize(from + k);
      if (!StripValues(e, from, k, values.data() + from)) Fail("unexpected end of file.");
    }
  } catch (const std::bad_alloc&) {
    Fail(std::string("no allocatable memory for strip ") + name + ".");
  }
  return values;
}

void TiffFile::Start(std::uint32_t offset, std::uint32_t count) {
  Seek(offset);
  bytes_ = count;
  pos_ = end_ = 0;
  mpbLen_ = 0;
  // The LZW bit buffer keeps its old bits: they are shifted out before any could be used.
  bitCount_ = 0;
  width9_ = 9;
  mask_ = 511;
  at_ = prevStart_ = pending_ = pendingFrom_ = 0;
  prev_ = 256;
  next_ = 258;
}

std::uint64_t TiffFile::MostDecoded(std::uint32_t offset, std::uint32_t count) const {
  std::uint64_t stored = count;
  std::uint64_t size;
  if (in_.Size(&size)) stored = std::min<std::uint64_t>(stored, offset < size ? size - offset : 0);
  switch (codec_) {
    case Codec::kNone:
      return stored;
    case Codec::kPackBits:
      return 64 * stored;  // a header and one byte give at most 128 copies
    case Codec::kLzw:
      break;
  }
  // Every code has at least 9 bits and a string at most 4096 bytes.
  return stored * 8 / 9 * 4096 + 4096;
}

void TiffFile::Refill(const char* tooFew) {
  if (bytes_ == 0) Fail(tooFew);
  const std::size_t want = bytes_ < buf_.size() ? bytes_ : buf_.size();
  const std::size_t got = in_.Read(buf_.data(), want);
  if (got == 0) Fail("unexpected end of file.");
  bytes_ -= static_cast<std::uint32_t>(got);
  pos_ = 0;
  end_ = got;
  if (fill_ != kFill.normal)
    for (std::size_t i = 0; i < got; ++i) buf_[i] = fill_[buf_[i]];
}

void TiffFile::CopyStored(std::uint8_t* out, std::size_t n, const char* tooFew) {
  while (n > 0) {
    if (pos_ == end_ && n >= buf_.size() && bytes_ > 0) {
      // A long run goes straight from the file into the target.
      const std::size_t want = n < bytes_ ? n : bytes_;
      const std::size_t got = in_.Read(out, want);
      if (fill_ != kFill.normal)
        for (std::size_t i = 0; i < got; ++i) out[i] = fill_[out[i]];
      bytes_ -= static_cast<std::uint32_t>(got);
      out += got;
      n -= got;
      if (got < want) Fail("unexpected end of file.");
      continue;
    }
    if (pos_ == end_) Refill(tooFew);
    const std::size_t k = n < end_ - pos_ ? n : end_ - pos_;
    std::memcpy(out, buf_.data() + pos_, k);
    pos_ += k;
    out += k;
    n -= k;
  }
}

// PackBits: a header h below 128 starts a literal run of h + 1 stored bytes, one above 128 a
// run of 257 - h copies of the next stored byte, and 128 is skipped.
void TiffFile::FillPackBits(std::uint8_t* out, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    if (mpbLen_ > 0) {
      const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(mpbLen_), n - i);
      CopyStored(out + i, k, "MPB too few codes.");
      mpbLen_ -= static_cast<int>(k);
      i += k;
    } else if (mpbLen_ < 0) {
      const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(-mpbLen_), n - i);
      std::memset(out + i, mpbRep_, k);
      mpbLen_ += static_cast<int>(k);
      i += k;
    } else {
      const int h = TakeStored("MPB too few codes.");
      if (h < 128) {
        mpbLen_ = h + 1;
      } else if (h > 128) {
        mpbRep_ = TakeStored("MPB too few codes.");
        mpbLen_ = h - 257;
      }
    }
  }
}

void TiffFile::FillLzw(std::uint8_t* out, std::size_t n) {
  std::size_t i = at_, prevStart = prevStart_;
  if (pending_ > 0) {
    // The rest of a string that the previous piece cut, copied forward byte by byte: it
    // may overlap its own source, one string length back.
    const std::size_t k = std::min(pending_, n - i);
    for (std::size_t j = 0; j < k; ++j) out[i + j] = out[pendingFrom_ + j];
    pendingFrom_ += k;
    pending_ -= k;
    i += k;
  }
  // The decoder's state lives in locals: byte stores into the output could otherwise alias it.
  // Stored bytes enter a 64-bit buffer four at a time where the read buffer holds them; the
  // whole bytes still unused at the end go back, so the strip's end sees the state that
  // taking them one by one leaves.
  std::uint64_t bits = bitBuf_;
  std::uint32_t mask = mask_, next = next_, prev = prev_;
  int count = bitCount_, width = width9_;
  std::size_t pos = pos_, end = end_;
  const std::uint8_t* in = buf_.data();
  while (i < n) {
    // Read one code, most significant bit first; each new byte enters from the right.
    count -= width;
    while (count < 0) {
      if (pos + 4 <= end) {
        bits = (bits << 32) | (std::uint64_t(in[pos]) << 24 | std::uint64_t(in[pos + 1]) << 16 |
                               std::uint64_t(in[pos + 2]) << 8 | in[pos + 3]);
        pos += 4;
        count += 32;
        continue;
      }
      if (pos == end) {
        pos_ = pos;
        Refill("LZW too few codes.");
        pos = pos_;
        end = end_;
      }
      bits = (bits << 8) | in[pos++];
      count += 8;
    }
    const std::uint32_t code = static_cast<std::uint32_t>(bits >> count) & mask;
    if (code == 257) Fail("LZW unexpected end of code.");
    if (code == 256) {
      width = 9;
      mask = 511;
      prev = 256;
      continue;
    }
    if (prev == 256) {
      // First code of a strip or after a Clear: a single byte, no table entry.
      if (code > 255) Fail("LZW bad code after clear code.");
      next = 258;
      prevStart = i;
      out[i++] = static_cast<std::uint8_t>(code);
      prev = code;
      continue;
    }
    if (next == 4096) Fail("LZW missing clear code.");
    if (code > next) Fail("LZW bad code.");
    // New entry: the previous string and the first byte of this one, where the output holds it.
    const bool fresh = code == next;
    offset_[next] = static_cast<std::uint32_t>(prevStart);
    length_[next] = static_cast<std::uint16_t>(length_[prev] + 1);
    ++next;
    // The width grows one code before the table needs it, as TIFF LZW writers do.
    if (next == mask && width <= 11) {
      ++width;
      mask = 2 * mask + 1;
    }
    const std::size_t len = length_[code];
    const std::size_t k = len < n - i ? len : n - i;
    const std::size_t from = offset_[code];
    if (code < 256) {
      out[i] = static_cast<std::uint8_t>(code);
    } else if (fresh) {
      // The code just entered: its source overlaps its own output, one string length back.
      for (std::size_t j = 0; j < k; ++j) out[i + j] = out[from + j];
    } else if (k <= 8) {
      // Short strings, the usual case: one 8-byte move (the strip's output has room behind
      // its end; what lands past the string is overwritten by the strings that follow).
      // The string itself lies before i, but the 8 bytes read may reach into the 8 written:
      // memmove keeps the string's bytes as they are.
      std::memmove(out + i, out + from, 8);
    } else {
      std::memcpy(out + i, out + from, k);
    }
    pending_ = len - k;
    pendingFrom_ = from + k;
    prevStart = i;
    i += k;
    prev = code;
  }
  const int back = count / 8;  // whole bytes taken ahead, all from the current read buffer
  pos -= static_cast<std::size_t>(back);
  count -= 8 * back;
  bitBuf_ = static_cast<std::uint32_t>(bits >> (8 * back));
  mask_ = mask, next_ = next, prev_ = prev;
  bitCount_ = count, width9_ = width;
  pos_ = pos;
  at_ = i;
  prevStart_ = prevStart;
}

void TiffFile::EndLzw() {
  if (pending_ > 0) {
    Warn("LZW too many data");
    return;
  }
  // One more code at the current width; the end-of-information code is accepted at this
  // width or one bit narrower, for writers that widen their codes one code later.
  const std::uint32_t narrow = mask_ >> 1;
  bitCount_ -= width9_;
  while (bitCount_ < 0) {
    if (StoredLeft() == 0) {
      if (!(bitCount_ == -1 && (bitBuf_ & narrow) == 257)) Warn("LZW missing end of code");
      return;
    }
    bitBuf_ = (bitBuf_ << 8) | TakeStored("LZW too few codes.");
    bitCount_ += 8;
  }
  if (StoredLeft() != 0) {
    Warn("LZW too many code");
    return;
  }
  std::uint32_t code = (bitBuf_ >> bitCount_) & mask_;
  if (code != 257 && ((bitBuf_ >> (bitCount_ + 1)) & narrow) != 257) Warn("LZW missing end of code");
}

void TiffFile::Fill(std::uint8_t* out, std::size_t from, std::size_t to) {
  switch (codec_) {
    case Codec::kNone:
      CopyStored(out + from, to - from, "too few codes.");
      break;
    case Codec::kPackBits:
      FillPackBits(out + from, to - from);
      break;
    case Codec::kLzw:
      FillLzw(out, to);
      break;
  }
}

void TiffFile::End() {
  switch (codec_) {
    case Codec::kNone:
      if (StoredLeft() != 0) Warn("too many codes");
      break;
    case Codec::kPackBits:
      if (mpbLen_ != 0)
        Warn("MPB too many data");
      else if (StoredLeft() != 0)
        Warn("MPB too many code");
      break;
    case Codec::kLzw:
      EndLzw();
      break;
  }
}

// Turns one row's decoded bytes into doubles.
void TiffFile::UnpackRow(double* row, const std::uint8_t* raw) const {
  const int w = width_;
  if (floating_) {
    const std::size_t size = bits_ == 32 ? 4 : 8;
    for (int x = 0; x < w; ++x) {
      std::uint8_t b[8];
      const std::uint8_t* p = raw + size * static_cast<std::size_t>(x);
      for (std::size_t k = 0; k < size; ++k) b[k] = big_ ? p[size - 1 - k] : p[k];
      if (size == 4) {
        float f;
        std::memcpy(&f, b, 4);
        row[x] = f;
      } else {
        std::memcpy(&row[x], b, 8);
      }
    }
    return;
  }
  const int b = bits_;
  const std::uint32_t mask = b == 32 ? 0xFFFFFFFFu : ((1u << b) - 1);
  std::uint32_t prev = 0;
  auto put = [&](int x, std::uint32_t v) {
    if (predictor_ && x > 0) v = (prev + v) & mask;
    prev = v;
    row[x] = static_cast<double>(v);
  };
  if (b == 8) {
    for (int x = 0; x < w; ++x) put(x, raw[x]);
  } else if (b == 16) {
    if (!predictor_ && !big_) {
      for (int x = 0; x < w; ++x) row[x] = raw[2 * x] | (raw[2 * x + 1] << 8);
    } else {
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = raw + 2 * x;
        put(x, big_ ? (std::uint32_t(p[0]) << 8 | p[1]) : (std::uint32_t(p[1]) << 8 | p[0]));
      }
    }
  } else if (b == 32) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = raw + 4 * static_cast<std::size_t>(x);
      put(x, big_ ? (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3])
                  : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]));
    }
  } else {
    // A bit stream, most significant bit first; bits left at the row's end are dropped.
    std::uint64_t acc = 0;
    int held = 0;
    std::size_t next = 0;
    for (int x = 0; x < w; ++x) {
      while (held < b) {
        acc = (acc << 8) | raw[next++];
        held += 8;
      }
      held -= b;
      put(x, static_cast<std::uint32_t>(acc >> held) & mask);
    }
  }
}

int TiffFile::Read(int* width, int* height, double*** image, char** description) {
  if (!in_.IsOpen()) Fail("file not found.");
  int c0 = GetChar();
  if (c0 == 'I')
    big_ = false;
  else if (c0 == 'M')
    big_ = true;
  else
    Fail("bad magic number.");
  if (GetChar() != c0 || Get2() != 42) Fail("bad magic number.");
  const std::uint32_t ifd = Get4();
  if (ifd == 0) Fail("no image file directory.");
  ReadDirectory(ifd);

  std::uint32_t v;
  if (!FindShort(kSampleFormat, &v) || v == 1)
    floating_ = false;
  else if (v == 3)
    floating_ = true;
  else
    Fail("unknown sample format.");

  std::uint32_t bits;
  if (!FindShort(kBitsPerSample, &bits)) {
    if (floating_) Fail("bad bits per sample.");
    bits = 1;
  }
  if (bits == 0 || (floating_ && bits != 32 && bits != 64) || (!floating_ && bits > 32))
    Fail("bad bits per sample.");
  bits_ = static_cast<int>(bits);
  const int result = floating_ ? 0 : bits_;

  std::uint32_t w = 0, h = 0;
  if (width || height || image) {
    w = GetIFD4(kImageWidth, 0);
    if (w == 0) Fail("missing image size.");
    h = GetIFD4(kImageLength, 0);
    if (h == 0) Fail("missing image size.");
    if (w >= 0x80000000u || h >= 0x80000000u) Fail("too large image size.");
    if (width) *width = static_cast<int>(w);
    if (height) *height = static_cast<int>(h);
  }

  char* text = description ? GetDescription() : nullptr;
  if (!image) {
    if (description) *description = text;
    return result;
  }
  // From here on a failure must not leak the description.
  struct TextGuard {
    char*& t;
    ~TextGuard() { std::free(t); }
  } textGuard{text};

  if (!FindShort(kCompression, &v) || v == 1)
    codec_ = Codec::kNone;
  else if (v == 5)
    codec_ = Codec::kLzw;
  else if (v == 32773)
    codec_ = Codec::kPackBits;
  else
    Fail("unknown image compression method.");
  if (!FindShort(kPhotometric, &v) || !(v == 0 || v == 1 || v == 3 || v == 4))
    Fail("bad photometric interpretation.");
  if (!FindShort(kFillOrder, &v) || v == 1)
    fill_ = kFill.normal;
  else if (v == 2)
    fill_ = kFill.reversed;
  else
    Fail("unknown fill order.");
  if (FindShort(kSamplesPerPixel, &v) && v != 1) Fail("bad samples per pixel.");
  std::uint32_t rps = GetIFD4(kRowsPerStrip, h);
  if (rps > h) rps = h;
  if (rps == 0) Fail("bad rows per strip.");
  if (FindShort(kPlanarConfiguration, &v) && v != 1) Fail("bad planar configuration.");
  predictor_ = false;
  if (FindShort(kPredictor, &v) && v != 1) {
    if (v != 2) Fail("unknown differencing predictor.");
    if (floating_) Fail("unapplicable differencing predictor.");
    predictor_ = true;
  }
  width_ = static_cast<int>(w);
  ReadStrips(h, rps, image);
  if (description) {
    *description = text;
    text = nullptr;
  }
  return result;
}

// Values from..from + n - 1 of a strip array entry (SHORT or LONG, count already checked):
// in the value field when all of them fit there, else at the offset it holds. False when
// the file ends before them.
bool TiffFile::StripValues(const Entry& e, std::uint32_t from, std::uint32_t n, std::uint32_t* values) {
  const std::size_t size = e.type == 3 ? 2 : 4;
  if (std::uint64_t{e.count} * size <= 4) {
    for (std::uint32_t i = 0; i < n; ++i)
      values[i] = size == 2 ? Field2(e.field + 2 * (from + i)) : Field4(e.field);
    return true;
  }
  std::uint8_t block[4096 * 4];
  if (!in_.Seek(std::uint64_t{Field4(e.field)} + size * from) || in_.Read(block, n * size) != n * size) return false;
  for (std::uint32_t i = 0; i < n; ++i) values[i] = size == 2 ? Field2(block + 2 * i) : Field4(block + 4 * i);
  return true;
}

// Whether every strip's stored bytes can, at the codec's largest ratio, decode to its rows
// (true for every valid file). Read in blocks without keeping the arrays; any fault of the
// arrays answers false and is reported when they are read.
bool TiffFile::CanFill(std::uint32_t h, std::uint32_t rps, std::uint32_t strips, std::uint64_t rowBytes) {
  const Entry* offsets = Lookup(kStripOffsets);
  const Entry* counts = Lookup(kStripByteCounts);
  auto usable = [strips](const Entry* e) { return e && (e->type == 3 || e->type == 4) && e->count == strips; };
  if (!usable(offsets) || !usable(counts)) return false;
  constexpr std::uint32_t kBlock = 4096;
  std::uint32_t off[kBlock], cnt[kBlock];
  for (std::uint32_t from = 0; from < strips; from += kBlock) {
    const std::uint32_t k = std::min(kBlock, strips - from);
    if (!StripValues(*offsets, from, k, off) || !StripValues(*counts, from, k, cnt)) return false;
    for (std::uint32_t i = 0; i < k; ++i) {
      const std::uint32_t s = from + i;
      const std::uint64_t n = s + 1 < strips ? rps : h - std::uint64_t{s} * rps;
      if (rowBytes > MostDecoded(off[i], cnt[i]) / n) return false;
    }
  }
  return true;
}

// The description: n bytes in the value field (n at most 4) or at the offset it holds. The
// text is allocated only once the file is known to hold it, so that a count beyond the end
// of the file ends in "missing image description." without first asking for memory.
char* TiffFile::GetDescription() {
  Entry e;
  if (!Find(kImageDescription, &e) || e.type != 2) return nullptr;
  const std::uint64_t n = e.count;
  std::uint64_t left = 0;
  if (n > 4 && (!in_.Seek(Field4(e.field)) || (in_.Remaining(&left) && left < n)))
    Fail("missing image description.");
  char* text = static_cast<char*>(std::malloc(n + 1));
  if (!text) Fail("no allocatable memory for image description.");
  if (n <= 4) {
    std::memcpy(text, e.field, n);
  } else if (in_.Read(text, n) != n) {
    std::free(text);
    Fail("missing image description.");
  }
  text[n] = '\0';
  return text;
}

// A growable byte buffer, left uninitialised (pages are touched only as decoded bytes arrive).
struct StripBuffer {
  std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  StripBuffer() = default;
  StripBuffer(const StripBuffer&) = delete;
  StripBuffer& operator=(const StripBuffer&) = delete;
  ~StripBuffer() { std::free(bytes); }
  bool Grow(std::size_t to) {
    if (to <= size) return true;
    void* more = std::realloc(bytes, to);
    if (!more) return false;
    bytes = static_cast<std::uint8_t*>(more);
    size = to;
    return true;
  }
};

// The rows of the image, made as the strips deliver them; freed again if anything fails.
struct Rows {
  double** rows = nullptr;
  std::uint32_t made = 0, room = 0;
  Rows() = default;
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;
  ~Rows() {
    if (!rows) return;
    for (std::uint32_t i = 0; i < made; ++i) std::free(rows[i]);
    std::free(rows);
  }
  // Room for `to` row pointers, at least doubling; false when memory is short.
  bool Reserve(std::uint32_t to, std::uint32_t most) {
    if (to <= room) return true;
    std::uint32_t grown = room > most / 2 ? most : std::max(to, 2 * room);
    if (grown < to) grown = to;
    void* more = std::realloc(rows, sizeof(double*) * static_cast<std::size_t>(grown));
    if (!more) return false;
    rows = static_cast<double**>(more);
    room = grown;
    return true;
  }
};

// Decodes strip after strip, each whole into one buffer, then unpacks its rows. Memory
// follows the data: when the strips' stored bytes can, at their codec's largest ratio,
// decode to the image (every valid file can), the rows and one strip buffer are made first,
// as they always were; otherwise the read is bound to fail on its strip data, and its
// memory grows only with what the strips deliver: the buffer starts at what a strip can
// decode to (for compressed strips no more than a usual ratio gives) and grows as decoding
// goes on, and a strip's rows are made only once the strip has delivered them. So a header
// that announces a huge image over a short file ends with the message of its strip data, as
// a read row by row would, without first asking for the memory of the whole image.
void TiffFile::ReadStrips(std::uint32_t h, std::uint32_t rps, double*** image) {
  const std::uint32_t strips = static_cast<std::uint32_t>((std::uint64_t(h) + rps - 1) / rps);
  const std::uint64_t w = static_cast<std::uint64_t>(width_);
  const std::uint64_t rowBytes = floating_ ? w * static_cast<std::uint64_t>(bits_ / 8)
                                           : (w * static_cast<std::uint64_t>(bits_) + 7) / 8;
  constexpr std::size_t kSlack = 8;  // room behind the bytes for the LZW decoder's short moves
  constexpr std::size_t kMost = SIZE_MAX / 2;
  // A strip's bytes; a size beyond memory is held at kMost, which no data reaches.
  auto stripBytes = [rowBytes](std::uint32_t n) { return rowBytes > kMost / n ? kMost : rowBytes * n; };
  const bool canFill = CanFill(h, rps, strips, rowBytes);

  // The rows come before the strip arrays and the strip buffer, in the order of allocation
  // that lets the allocator hand the same pages to the next image of a stack.
  Rows rows;
  auto newRow = [&rows, w, this] {
    double* row = static_cast<double*>(std::malloc(sizeof(double) * static_cast<std::size_t>(w)));
    if (!row) Fail("no allocatable memory for cell.");
    rows.rows[rows.made++] = row;
  };
  if (canFill) {
    if (!rows.Reserve(h, h)) Fail("no allocatable memory for cell.");
    while (rows.made < h) newRow();
  }
  const std::vector<std::uint32_t> offsets = GetStrip(kStripOffsets, strips, "offset");
  const std::vector<std::uint32_t> counts = GetStrip(kStripByteCounts, strips, "bytes count");
  StripBuffer strip;
  if (canFill && !strip.Grow(stripBytes(rps) + kSlack)) Fail("no allocatable memory for cell.");
  for (std::uint32_t y0 = 0; y0 < h; y0 += rps) {
    const std::uint32_t n = rps < h - y0 ? rps : h - y0;
    const std::uint32_t s = y0 / rps;
    const std::uint64_t need = stripBytes(n);
    Start(offsets[s], counts[s]);
    std::size_t done = 0;
    std::uint64_t first = std::min(need, MostDecoded(offsets[s], counts[s]));
    if (codec_ != Codec::kNone && !canFill)
      first = std::min<std::uint64_t>(first, std::max<std::uint64_t>(16 * std::uint64_t{counts[s]}, 1 << 20));
    std::size_t room = static_cast<std::size_t>(first);
    while (done < need) {
      room = std::max<std::size_t>(room, std::min<std::uint64_t>(need, std::max<std::size_t>(1 << 16, 2 * done)));
      if (!strip.Grow(room + kSlack)) Fail("no allocatable memory for cell.");
      Fill(strip.bytes, done, room);
      done = room;
    }
    if (!canFill) {
      if (!rows.Reserve(y0 + n, h)) Fail("no allocatable memory for cell.");
      while (rows.made < y0 + n) newRow();
    }
    for (std::uint32_t k = 0; k < n; ++k) UnpackRow(rows.rows[y0 + k], strip.bytes + rowBytes * k);
    End();
  }
  *image = rows.rows;
  rows.rows = nullptr;
}

}  // namespace

int ReadImageFile_Float(ByteSource& source, const char* path, int* width, int* height,
                        double*** image, char** description) {
  TiffFile file(source, path);
  return file.Read(width, height, image, description);
}

int ReadImageFile_Float(const char* path, int* width, int* height, double*** image,
                        char** description) {
  ByteSource source = ByteSource::OpenFile(path);
  return ReadImageFile_Float(source, path, width, height, image, description);
}
