// Byte source: reads, seeks and line reads over a C stdio stream or a block of memory.
#include "imageio/bytesource.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <utility>

// Each operation first looks at file_: when it is set, C stdio does the work and the FILE holds
// the position and end state; when it is null, the same operation runs on data_, size_ and pos_.
// The memory branches copy the results of fread, fgets and fseeko, so a reader need not know which
// kind it was given. Sizes are measured once, at opening, and Remaining relies on that figure.
static_assert(sizeof(off_t) >= 8, "positions need 64-bit file offsets");

namespace {

// The largest signed 64-bit offset; checking against it first keeps the casts to off_t in Seek and
// Skip from turning negative.
constexpr std::uint64_t kLastPosition = INT64_MAX;

// The size of the stream's file when it is a regular file.
bool StreamSize(std::FILE* file, std::uint64_t* size) {
  struct stat st;
  // For a pipe or terminal st_size does not tell how many bytes will come, so the size counts as
  // unknown.
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
  *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

}  // namespace

ByteSource ByteSource::OpenFile(const char* path) {
  ByteSource source;
  source.file_ = std::fopen(path, "rb");
  source.owned_ = source.file_ != nullptr;
  if (source.file_) source.sizeKnown_ = StreamSize(source.file_, &source.size_);
  return source;
}

ByteSource ByteSource::StandardInput() {
  ByteSource source;
  // owned_ stays false here, so Release never closes stdin.
  source.file_ = stdin;
  source.sizeKnown_ = StreamSize(stdin, &source.size_);
  return source;
}

ByteSource ByteSource::Memory(const void* data, std::size_t size) {
  ByteSource source;
  source.memory_ = true;
  source.data_ = static_cast<const std::uint8_t*>(data);
  source.size_ = size;
  source.sizeKnown_ = true;
  return source;
}

// The default member values make this an empty source, so the Release inside the assignment has
// nothing to close.
ByteSource::ByteSource(ByteSource&& other) noexcept { *this = std::move(other); }

ByteSource& ByteSource::operator=(ByteSource&& other) noexcept {
  if (this != &other) {
    // The file held so far is closed before its pointer is overwritten; the exchanges then leave
    // other without ownership, so the moved file is closed once.
    Release();
    file_ = std::exchange(other.file_, nullptr);
    owned_ = std::exchange(other.owned_, false);
    memory_ = std::exchange(other.memory_, false);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    sizeKnown_ = std::exchange(other.sizeKnown_, false);
    pos_ = std::exchange(other.pos_, 0);
  }
  return *this;
}

ByteSource::~ByteSource() { Release(); }

void ByteSource::Release() {
  if (owned_) std::fclose(file_);
  file_ = nullptr;
  owned_ = false;
}

int ByteSource::Peek() {
  if (file_) {
    const int c = getc_unlocked(file_);
    if (c != EOF) std::ungetc(c, file_);
    return c;
  }
  return pos_ < size_ ? data_[pos_] : kEnd;
}

std::size_t ByteSource::Read(void* out, std::size_t n) {
  if (file_) return std::fread(out, 1, n, file_);
  // pos_ may lie beyond size_ after a Seek, and the unsigned subtraction below would then wrap.
  if (pos_ >= size_ || n == 0) return 0;
  const std::uint64_t left = size_ - pos_;
  const std::size_t k = n < left ? n : static_cast<std::size_t>(left);
  std::memcpy(out, data_ + pos_, k);
  pos_ += k;
  return k;
}

bool ByteSource::GetLine(char* buffer, int size) {
  if (file_) return std::fgets(buffer, size, file_) != nullptr;
  if (size <= 0) return false;
  if (size == 1) {  // room for the terminator only, as fgets treats it
    buffer[0] = '\0';
    return true;
  }
  if (pos_ >= size_) return false;
  const std::uint64_t left = size_ - pos_;
  // One byte is kept for the terminator. With "ab\ncd" left, size 10 gives most = 5 and k = 3,
  // storing "ab\n"; size 3 gives "ab" and leaves the newline for the next call.
  std::size_t most = static_cast<std::size_t>(size - 1);
  if (left < most) most = static_cast<std::size_t>(left);
  const std::uint8_t* start = data_ + pos_;
  const void* newline = std::memchr(start, '\n', most);
  const std::size_t k = newline ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(newline) - start) + 1 : most;
  std::memcpy(buffer, start, k);
  buffer[k] = '\0';
  pos_ += k;
  return true;
}

bool ByteSource::Seek(std::uint64_t offset) {
  if (offset > kLastPosition) return false;
  if (file_) return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
  if (!memory_) return false;
  pos_ = offset;
  return true;
}

bool ByteSource::Skip(std::uint64_t n) {
  if (n > kLastPosition) return false;
  if (file_) return fseeko(file_, static_cast<off_t>(n), SEEK_CUR) == 0;
  // Comparing with the room left avoids forming pos_ + n, which could pass the limit.
  if (!memory_ || n > kLastPosition - pos_) return false;
  pos_ += n;
  return true;
}

void ByteSource::Rewind() {
  if (file_)
    std::rewind(file_);
  else
    pos_ = 0;
}

std::uint64_t ByteSource::Discard(std::uint64_t n) {
  if (!file_) {
    const std::uint64_t left = pos_ < size_ ? size_ - pos_ : 0;
    const std::uint64_t k = n < left ? n : left;
    pos_ += k;
    return k;
  }
  // Reading works where seeking fails. Discarding 40000 bytes takes reads of 16384, 16384 and
  // 7232; a short read means end or error and stops the loop.
  std::uint8_t buffer[1 << 14];
  std::uint64_t done = 0;
  while (done < n) {
    const std::uint64_t rest = n - done;
    const std::size_t want = rest < sizeof buffer ? static_cast<std::size_t>(rest) : sizeof buffer;
    const std::size_t got = std::fread(buffer, 1, want, file_);
    done += got;
    if (got < want) break;
  }
  return done;
}

std::uint64_t ByteSource::Position() const {
  if (!file_) return pos_;
  const off_t at = ftello(file_);
  // A stream that cannot tell its position counts as being at 0.
  return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

bool ByteSource::Size(std::uint64_t* size) const {
  if (!sizeKnown_) return false;
  *size = size_;
  return true;
}

bool ByteSource::Remaining(std::uint64_t* left) const {
  if (!sizeKnown_) return false;
  const std::uint64_t at = Position();
  *left = at < size_ ? size_ - at : 0;
  return true;
}
