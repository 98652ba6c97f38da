// Test support: the inputs that unit tests build, kept for the fuzz targets' regression folders on request.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// With SUITE_FUZZ_INPUTS set to a directory, writes `bytes` there as
// <target>/unit-<hash>, in the target's input form (scripts/fuzz.sh collects them into
// fuzz/crashers/). Without it, does nothing.
inline void KeepFuzzInput(const char* target, const std::string& bytes) {
  const char* root = std::getenv("SUITE_FUZZ_INPUTS");
  if (!root || !*root) return;
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a: one name per distinct input
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  char name[32];
  std::snprintf(name, sizeof name, "unit-%016llx", static_cast<unsigned long long>(hash));
  const std::string path = std::string(root) + "/" + target + "/" + name;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}
