// Camera directory scan: finds the log file, the dark image and the numbered camera images.
#include "camera/srf.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "imageio/error.h"

namespace {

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

}  // namespace

const char* RawFiles::Find(long number) const {
  if (number < 0 || number > INT_MAX) return nullptr;
  auto it = images.find(static_cast<int>(number));
  return it == images.end() ? nullptr : it->second.c_str();
}

RawFiles SearchRawFiles(const char* dir) {
  const std::unique_ptr<DirectoryListing> names = OpenDirectoryListing(dir);
  if (!names) ErrorAbout(std::string(dir) + "/", "directory not open.");
  return ScanRawFiles(dir, *names);
}

RawFiles ScanRawFiles(const char* dir, DirectoryListing& names) {
  static const char* const kFixed[3] = {"output.log", "d.img", "dark.img"};
  RawFiles raw;
  // The table holds only the images present, so a large sequence number costs no more
  // than a small one.
  try {
    // First pass: the three fixed names (each at most once) and the largest sequence number.
    std::string fixed[3];
    bool met[3] = {false, false, false};
    long largest = -1;
    while (const char* name = names.Next()) {
      int role = 0;
      while (role < 3 && !SameName(name, kFixed[role])) ++role;
      if (role < 3) {
        if (met[role]) ErrorAbout(std::string(dir) + "/" + name, "duplicated file.");
        fixed[role] = name;
        met[role] = true;
        continue;
      }
      long n;
      if (!CameraImageName(name, &n) || n < 0) continue;
      // count = largest + 1 must stay an int.
      if (n >= INT_MAX) ErrorAbout(std::string(dir) + "/" + name, "bad sequence number.");
      if (n > largest) largest = n;
    }
    if (!met[0]) ErrorAbout(std::string(dir) + "/output.log", "log file not found.");
    if (!met[1] && !met[2]) ErrorAbout(std::string(dir) + "/dark.img", "dark-image file not found.");
    if (largest < 0)
      ErrorAbout(std::string(dir) + "/q[0-9]*[0-9].img", "I0- and/or I-image file not found.");
    raw.logName = fixed[0];
    raw.darkName = met[1] ? fixed[1] : fixed[2];
    raw.count = static_cast<int>(largest + 1);

    // Second pass: each camera image under its number.
    names.Rewind();
    while (const char* name = names.Next()) {
      long n;
      if (!CameraImageName(name, &n) || n < 0) continue;
      if (n >= raw.count) ErrorAbout(std::string(dir) + "/" + name, "bad sequence number.");
      bool added;
      try {
        added = raw.images.emplace(static_cast<int>(n), name).second;
      } catch (const std::bad_alloc&) {
        ErrorAbout(std::string(dir) + "/" + name, "no memory for raw file(s).");
      }
      if (!added) ErrorAbout(std::string(dir) + "/" + name, "duplicated sequence number.");
    }
  } catch (const std::bad_alloc&) {
    ErrorAbout(std::string(dir) + "/", "no memory for raw file(s).");
  }
  return raw;
}
