// Directory listing: a directory's entry names in passes, as the POSIX directory calls give them.
#include "imageio/dirlisting.h"

#include <dirent.h>

namespace {

// The entries of an open directory; closes it with the object.
class PosixListing : public DirectoryListing {
 public:
  explicit PosixListing(DIR* dir) : dir_(dir) {}
  ~PosixListing() override { closedir(dir_); }
  PosixListing(const PosixListing&) = delete;
  PosixListing& operator=(const PosixListing&) = delete;
  const char* Next() override {
    const dirent* entry = readdir(dir_);
    return entry ? entry->d_name : nullptr;
  }
  void Rewind() override { rewinddir(dir_); }

 private:
  DIR* dir_;
};

}  // namespace

std::unique_ptr<DirectoryListing> OpenDirectoryListing(const char* path) {
  DIR* dir = opendir(path);
  if (!dir) return nullptr;
  return std::make_unique<PosixListing>(dir);
}
