// Fuzz target: name files, inline lists and sorted directory listings end as a slice image list or one message.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imageio/bytesource.h"
#include "imageio/csi_f.h"
#include "imageio/error.h"

namespace {

// A directory of the given entries, in the given order.
class MemoryListing : public DirectoryListing {
 public:
  explicit MemoryListing(const std::vector<std::string>& names) : names_(names) {}
  const char* Next() override { return next_ < names_.size() ? names_[next_++].c_str() : nullptr; }
  void Rewind() override { next_ = 0; }

 private:
  const std::vector<std::string>& names_;
  std::size_t next_ = 0;
};

}  // namespace

// Byte 0 chooses: bits 0-1 the form (0, 1 a name file, 2 an inline list, 3 a directory
// listing), bit 2 a directory operand ending in "/", bit 3 a directory that cannot be
// opened. The rest is the name file, the inline list, or for a listing its operand's tail
// on the first line ("-" and that tail: "-", "--r", "--nr", ...) and one entry per line.
// A listed name holding "!" has a bad header; the others give a size made from the name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int form = data[0] & 3;
  const std::string directory = data[0] & 4 ? "RR/" : "RR";
  const bool unopenable = data[0] & 8;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string operand = "names.txt";
  std::vector<std::string> entries;
  if (form == 2) {
    operand.assign(1, '-').append(rest);
  } else if (form == 3) {
    std::size_t end = rest.find('\n');
    operand.assign(1, '-').append(rest, 0, end);
    while (end != std::string::npos) {
      const std::size_t from = end + 1;
      end = rest.find('\n', from);
      entries.push_back(rest.substr(from, end == std::string::npos ? end : end - from));
    }
  }
  const SliceListSources sources{
      [&rest](const char*) { return ByteSource::Memory(rest.data(), rest.size()); },
      [&](const char*) -> std::unique_ptr<DirectoryListing> {
        if (unopenable) return nullptr;
        return std::make_unique<MemoryListing>(entries);
      },
      [](const char* path, int* w, int* h) {
        if (std::strchr(path, '!')) ErrorAbout(path, "bad magic number.");
        const std::size_t len = std::strlen(path);
        *w = static_cast<int>(len % 5 + 1);
        *h = static_cast<int>(static_cast<unsigned char>(path[len - 1]) % 7 + 1);
        return static_cast<int>(len % 33);
      }};
  std::string prefix = directory;
  prefix += '/';
  try {
    int width = 0, height = 0, count = 0, bits = 0;
    char** paths = CheckSliceImages_Float(sources, directory.c_str(), operand.c_str(), &width,
                                          &height, &count, &bits);
    for (int i = 0; i < count; ++i) {
      // Every path is the directory, "/" and a listed name.
      if (std::strncmp(paths[i], prefix.c_str(), prefix.size()) != 0) std::abort();
      std::free(paths[i]);
    }
    std::free(paths);
    if (count <= 0 || width <= 0 || height <= 0) std::abort();
  } catch (const Failure&) {
  }
  return 0;
}
