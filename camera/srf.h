// Camera directory scan: log file, dark image and the table of numbered camera images.
//
// Used by camphase_* and camtrans_*.
#pragma once

#include <map>
#include <string>

#include "imageio/dirlisting.h"

// What the scan finds: the names as the directory spells them, without a directory part.
struct RawFiles {
  std::string logName;
  std::string darkName;
  int count = 0;                       // largest sequence number + 1
  std::map<int, std::string> images;   // camera image names by sequence number (0 to count - 1)

  // The name of the camera image with that number; null when there is none.
  const char* Find(long number) const;
};

// Scans the directory `dir` (used as typed, in the messages too). Failures end through the
// scan's messages "dir/name : message".
RawFiles SearchRawFiles(const char* dir);

// The scan over names from any source; `dir` is only the subject of the messages.
RawFiles ScanRawFiles(const char* dir, DirectoryListing& names);
