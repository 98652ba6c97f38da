// Fuzz support: the input bytes as a scratch file, for parsers that read a named file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Writes the input to one scratch file per process and returns its path (empty on failure).
inline std::string WriteFuzzInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/suite-fuzz-" + std::to_string(getpid());
  }();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "";
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path;
}
