// Buffered output of the TIFF writers: little-endian fields, a 64 KiB block buffer, every failure reported.
//
// Used by every program that writes TIFF images: all but framepack, gradforge_bin, phasecast_bin,
// transcast_bin, phasecast_gif and the four seq* listers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "imageio/error.h"
#include "imageio/outfile.h"

// Every TIFF the writers produce has 32-bit offsets, so the whole file stays below 4 GiB.
constexpr std::uint64_t kTiffMaxFileSize = 0xFFFFFFFFu;

// "path : too large image, file not stored.": the file would pass 32-bit offsets.
[[noreturn]] inline void TiffTooLarge(const char* path) {
  ErrorAbout(path, "too large image, file not stored.");
}

// "path : file not stored.": the file could not be created, written, positioned or closed.
[[noreturn]] inline void TiffNotStored(const char* path) {
  ErrorAbout(path, "file not stored.");
}

// The stream of one TIFF file being written. Bytes gather in a block that goes to the stream
// with one fwrite when full; a short write ends the call with TiffNotStored, and no byte is
// counted past kTiffMaxFileSize (TiffTooLarge). Closing (or leaving standard output open) is
// the caller's: see Finish.
class TiffOut {
 public:
  TiffOut(std::FILE* file, const char* path) : file_(file), path_(path) {}
  TiffOut(const TiffOut&) = delete;
  TiffOut& operator=(const TiffOut&) = delete;

  void Byte(unsigned v) {
    if (fill_ == kBlock) Drain();
    block_[fill_++] = static_cast<unsigned char>(v);
  }
  void U16(unsigned v) {
    Byte(v & 255u);
    Byte(v >> 8 & 255u);
  }
  void U32(std::uint32_t v) {
    U16(v & 0xFFFFu);
    U16(v >> 16);
  }
  void Bytes(const void* data, std::size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
      if (fill_ == kBlock) Drain();
      std::size_t k = n < kBlock - fill_ ? n : kBlock - fill_;
      std::memcpy(block_ + fill_, p, k);
      fill_ += k;
      p += k;
      n -= k;
    }
  }
  // Room for n (at most kBlock) bytes written straight into the block; Commit(n) keeps them.
  unsigned char* Reserve(std::size_t n) {
    if (kBlock - fill_ < n) Drain();
    return block_ + fill_;
  }
  void Commit(std::size_t n) { fill_ += n; }

  // One directory entry: tag, type, count and a 4-byte value field holding `value` little-endian
  // (a SHORT value thus fills the first two bytes, followed by two zero bytes).
  void Entry(unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
    U16(tag);
    U16(type);
    U32(count);
    U32(value);
  }

  // Number of bytes handed over so far: the file offset of the next byte.
  std::uint64_t Position() const { return drained_ + fill_; }

  // Writes out the block and flushes the stream.
  void Flush() {
    Drain();
    if (std::fflush(file_) != 0 || std::ferror(file_)) TiffNotStored(path_);
  }

  // Goes back to `offset` and writes the 32-bit value there (after a Flush).
  void Patch(long offset, std::uint32_t value) {
    Flush();
    if (std::fseek(file_, offset, SEEK_SET) != 0) TiffNotStored(path_);
    drained_ = static_cast<std::uint64_t>(offset);  // the value overwrites, the file does not grow
    U32(value);
    Flush();
  }

  static constexpr std::size_t kBlock = 65536;

 private:
  void Drain() {
    if (fill_ == 0) return;
    if (drained_ + fill_ > kTiffMaxFileSize) TiffTooLarge(path_);
    if (std::fwrite(block_, 1, fill_, file_) != fill_) TiffNotStored(path_);
    drained_ += fill_;
    fill_ = 0;
  }

  std::FILE* file_;
  const char* path_;          // the caller's path, the subject of the messages
  std::uint64_t drained_ = 0; // bytes already handed to the stream
  std::size_t fill_ = 0;      // bytes waiting in block_
  unsigned char block_[kBlock];
};

// The output file of one TIFF writer call: owns the stream the writer opened. A call that
// ends by a failure (the writer's messages above) closes the stream and removes the file, so
// that no truncated TIFF stays under its name; standard output is left open. Close() is the
// normal end and reports a failed close, which removes the file too.
class TiffOutputFile {
 public:
  TiffOutputFile(std::FILE* file, const char* path) : file_(file), path_(path) {}
  ~TiffOutputFile() {
    if (file_ && file_ != stdout) {
      std::fclose(file_);
      RemoveFailedOutput(path_);
    }
  }
  TiffOutputFile(const TiffOutputFile&) = delete;
  TiffOutputFile& operator=(const TiffOutputFile&) = delete;

  std::FILE* get() const { return file_; }
  // Standard output stays open (flushed by the writer); any other stream is closed.
  void Close() {
    std::FILE* f = file_;
    file_ = nullptr;
    if (!FinishOutput(f, f == stdout ? nullptr : path_)) TiffNotStored(path_);
  }

 private:
  std::FILE* file_;
  const char* path_;
};
