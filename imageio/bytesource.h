// Byte source: the one way readers of outside input take bytes from a file, standard input or memory.
//
// Used by every program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// How to use it
//   ByteSource in = ByteSource::OpenFile(path);    // in.IsOpen() is false when the file cannot
//                                                  // be opened (the caller words the message)
//   ByteSource in = ByteSource::StandardInput();   // standard input, never closed by the source
//   ByteSource in = ByteSource::Memory(data, n);   // n bytes, not copied: they must outlive it
// A source is moved, never copied; an opened file is closed when its source goes.
//
// Reading
//   Get() gives the next byte (0 to 255), or ByteSource::kEnd when there is none; Peek() the
//   same without taking it. Read(out, n) takes up to n bytes and returns how many it took:
//   fewer than n only at the end (or on a read error of a stream, see Failed()).
//   GetLine(buffer, size) is fgets: it takes bytes up to and including the next newline, at
//   most size - 1 of them, and stores them with a terminating '\0'; it returns false when no
//   byte was left to take. A longer line comes in pieces of size - 1 bytes.
//   The end is sticky: once a read has met it, later reads meet it too (as C stdio does on
//   files and terminals), until a successful Seek.
//
// Positioning, with the results fseeko gives
//   Seek(offset) moves to an absolute position, Skip(n) n bytes forward. On a regular file and
//   on memory every position up to 2^63 - 1 succeeds, also one beyond the end (reads there
//   meet the end); on a pipe or a terminal every seek fails and the position stays where it
//   is (Discard(n) then passes bytes by reading them). A failed seek returns false.
//   Rewind() is rewind: Seek(0) that also clears the end state, even where it fails.
//
// Size, where known
//   Size(&n) gives the size of a regular file or of the memory, Remaining(&n) the bytes from
//   the position to that end (0 past it); both return false on pipes, terminals and devices.
//   Readers use them to let memory follow the data: never allocate for more than is there.
class ByteSource {
 public:
  static constexpr int kEnd = -1;

  static ByteSource OpenFile(const char* path);
  static ByteSource StandardInput();
  static ByteSource Memory(const void* data, std::size_t size);

  ByteSource(ByteSource&& other) noexcept;
  ByteSource& operator=(ByteSource&& other) noexcept;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  ~ByteSource();

  bool IsOpen() const { return file_ != nullptr || memory_; }
  bool IsStandardInput() const { return file_ == stdin; }
  bool IsMemory() const { return memory_; }

  int Get() {
    if (file_) return getc_unlocked(file_);
    if (pos_ < size_) return data_[pos_++];
    return kEnd;
  }
  int Peek();
  std::size_t Read(void* out, std::size_t n);
  bool GetLine(char* buffer, int size);

  bool Seek(std::uint64_t offset);
  bool Skip(std::uint64_t n);
  // As rewind: back to the start where the source can seek, the end and error states
  // cleared either way (a pipe then reads on from where it is).
  void Rewind();
  std::uint64_t Discard(std::uint64_t n);  // bytes taken and dropped, fewer than n at the end

  bool Size(std::uint64_t* size) const;
  bool Remaining(std::uint64_t* left) const;

  // True after a read error of a file or stream (never for memory).
  bool Failed() const { return file_ && std::ferror(file_) != 0; }

 private:
  ByteSource() = default;
  void Release();
  std::uint64_t Position() const;

  std::FILE* file_ = nullptr;  // file or standard input; null for memory
  bool owned_ = false;         // file_ is closed with the source
  bool memory_ = false;
  const std::uint8_t* data_ = nullptr;  // memory: the bytes
  std::uint64_t size_ = 0;              // memory: their number; file: its size when known
  bool sizeKnown_ = false;
  std::uint64_t pos_ = 0;  // memory: the position (may lie beyond size_ after a seek)
};
