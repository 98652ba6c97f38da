// Fuzz target: any list of directory entry names ends as a camera directory scan or as one of
// the scan's messages. Names are the input's lines; a line "/" (no entry can be named so)
// starts the names of the second pass, as if the directory changed between the passes.
#include <cstdint>
#include <string>
#include <vector>

#include "camera/srf.h"
#include "imageio/error.h"

namespace {

class FuzzNames : public DirectoryListing {
 public:
  FuzzNames(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string>* pass = &first_;
    std::string name;
    for (std::size_t i = 0; i <= size; ++i) {
      if (i < size && data[i] != '\n') {
        name += static_cast<char>(data[i]);
        continue;
      }
      if (name == "/") {
        pass = &second_;
        seconds_ = true;
      } else if (name.find('\0') == std::string::npos) {  // entry names hold no NUL
        pass->push_back(name);
      }
      name.clear();
    }
    if (!seconds_) second_ = first_;
  }
  const char* Next() override {
    const std::vector<std::string>& names = rewound_ ? second_ : first_;
    return at_ < names.size() ? names[at_++].c_str() : nullptr;
  }
  void Rewind() override {
    rewound_ = true;
    at_ = 0;
  }

 private:
  std::vector<std::string> first_, second_;
  bool seconds_ = false;
  bool rewound_ = false;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzNames names(data, size);
  try {
    const RawFiles raw = ScanRawFiles("HiPic", names);
    // Every image the table holds has a number below the count and reads back under it.
    for (const auto& [number, name] : raw.images)
      if (number < 0 || number >= raw.count || raw.Find(number) != name.c_str()) __builtin_trap();
  } catch (const Failure&) {
  }
  return 0;
}
