// Directory listing: a directory's entry names in passes, as the POSIX directory calls give them.
//
// Used by every program that reads TIFF images or a camera directory: all but frameunpack, gridtiff
// and the four seq* listers.
#pragma once

#include <memory>

// The entries of a directory, "." and ".." included, read in passes: Next gives one name after
// the other and null after the last, Rewind starts the next pass. Tests and fuzzing give names
// from memory through the same interface.
class DirectoryListing {
 public:
  virtual ~DirectoryListing() = default;
  virtual const char* Next() = 0;  // the next entry's name, null after the last
  virtual void Rewind() = 0;
};

// The listing of the directory `path` through opendir, readdir and rewinddir, closed with the
// object; null when the directory cannot be opened.
std::unique_ptr<DirectoryListing> OpenDirectoryListing(const char* path);
