// Camera directory scan: finds the log file, the dark image and the numbered camera images.
#include "camera/srf.h"

#include <dirent.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imageio/error.h"

namespace {

// Ends the scan with "dir/name : message"; an empty name stands for the directory itself.
[[noreturn]] void Abort(const char* dir, const char* name, const char* message) {
  Error(std::string(dir) + "/" + name + " : " + message);
}

// Whole-name comparison that folds only the ASCII letters a to z onto A to Z.
bool SameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
    if (!x) return true;
  }
}

// A camera image name: "q" first, at least 6 characters, ".img" last (case folded).
// Its sequence number is the decimal integer read from the second character on, 0 when
// there is none; numbers beyond the int range read as LONG_MIN or LONG_MAX.
bool CameraImageName(const char* name, long* number) {
  std::size_t length = std::strlen(name);
  if (length < 6 || (name[0] != 'q' && name[0] != 'Q') || !SameName(name + length - 4, ".img"))
    return false;
  *number = std::strtol(name + 1, nullptr, 10);
  return true;
}

// Owns what the scan has built until it hands it over; frees it when the scan fails.
struct ScanState {
  DIR* dir = nullptr;
  char* logName = nullptr;
  char* darkName = nullptr;
  char** table = nullptr;
  int count = 0;

  ~ScanState() {
    if (dir) closedir(dir);
    std::free(logName);
    std::free(darkName);
    if (table)
      for (int n = 0; n < count; ++n) std::free(table[n]);
    std::free(table);
  }
};

}  // namespace

void SearchRawFiles(const char* dir, char** logName, char** darkName, int* count, char*** table) {
  static const char* const kFixed[3] = {"output.log", "d.img", "dark.img"};
  ScanState scan;
  scan.dir = opendir(dir);
  if (!scan.dir) Abort(dir, "", "directory not open.");

  // First pass: the three fixed names (each at most once) and the largest sequence number.
  // Directory entry names are far shorter than the buffers; the fixed names are shorter still.
  char fixed[3][1024];
  bool met[3] = {false, false, false};
  long largest = -1;
  while (dirent* entry = readdir(scan.dir)) {
    const char* name = entry->d_name;
    int role = 0;
    while (role < 3 && !SameName(name, kFixed[role])) ++role;
    if (role < 3) {
      if (met[role]) Abort(dir, name, "duplicated file.");
      std::strcpy(fixed[role], name);
      met[role] = true;
      continue;
    }
    long n;
    if (!CameraImageName(name, &n) || n < 0) continue;
    // count = largest + 1 must stay an int.
    if (n >= INT_MAX) Abort(dir, name, "bad sequence number.");
    if (n > largest) largest = n;
  }
  if (!met[0]) Abort(dir, "output.log", "log file not found.");
  if (!met[1] && !met[2]) Abort(dir, "dark.img", "dark-image file not found.");
  if (largest < 0) Abort(dir, "q[0-9]*[0-9].img", "I0- and/or I-image file not found.");

  scan.logName = strdup(fixed[0]);
  scan.darkName = strdup(met[1] ? fixed[1] : fixed[2]);
  int total = static_cast<int>(largest + 1);
  // calloc leaves every entry null (no image of that number) without touching the pages.
  scan.table = static_cast<char**>(std::calloc(static_cast<std::size_t>(total), sizeof(char*)));
  if (!scan.logName || !scan.darkName || !scan.table) Abort(dir, "", "no memory for raw file(s).");
  scan.count = total;

  // Second pass: each camera image into the entry of its number.
  rewinddir(scan.dir);
  while (dirent* entry = readdir(scan.dir)) {
    const char* name = entry->d_name;
    long n;
    if (!CameraImageName(name, &n) || n < 0) continue;
    if (n >= total) Abort(dir, name, "bad sequence number.");
    if (scan.table[n]) Abort(dir, name, "duplicated sequence number.");
    scan.table[n] = strdup(name);
    if (!scan.table[n]) Abort(dir, name, "no memory for raw file(s).");
  }

  closedir(scan.dir);
  scan.dir = nullptr;
  *logName = scan.logName;
  *darkName = scan.darkName;
  *count = scan.count;
  *table = scan.table;
  scan.logName = scan.darkName = nullptr;
  scan.table = nullptr;
}
