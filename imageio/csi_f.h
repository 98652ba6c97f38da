// Slice image list: the full paths, count and largest size of the images of a stack.
//
// Used by every program that reads TIFF images: all but camphase_*, camtrans_*, frameunpack,
// gridtiff and the four seq* listers.
#pragma once

#include <functional>
#include <memory>

#include "imageio/bytesource.h"
#include "imageio/dirlisting.h"

// Builds the SliceImageList from the image directory operand and the nameFile operand
// (name file, "-names" inline list, or "-", "--r", "--n", "--nr"/"--rn" directory listing).
// Every listed image's TIFF header is checked before it returns. Each path is
// directory + "/" + name (so RR/ and a.tif give RR//a.tif), allocated with malloc; the
// array is malloc'd too: the caller frees each path, then the array. Out-pointers may be null.
char** CheckSliceImages_Float(const char* directory, const char* nameFile, int* maxWidth,
                              int* maxHeight, int* count, int* maxBits);

// Where the list's inputs come from: the name file, the directory's entries and each
// path's TIFF header. The plain CheckSliceImages_Float uses the files themselves; tests
// and fuzzing give memory instead.
struct SliceListSources {
  std::function<ByteSource(const char* nameFile)> openNameFile;        // may be not open
  std::function<std::unique_ptr<DirectoryListing>(const char* directory)> openDirectory;  // null: not open
  std::function<int(const char* path, int* width, int* height)> readHeader;  // bits, or Error
};

char** CheckSliceImages_Float(const SliceListSources& sources, const char* directory,
                              const char* nameFile, int* maxWidth, int* maxHeight, int* count,
                              int* maxBits);
