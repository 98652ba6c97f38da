// Output files of the writers: a regular file whose writing failed is removed again.
#include "imageio/outfile.h"

#include <filesystem>
#include <system_error>

void RemoveFailedOutput(const char* path) {
  std::error_code error;
  if (std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular)
    std::filesystem::remove(path, error);
}

bool FinishOutput(std::FILE* file, const char* path) {
  bool failed = std::fflush(file) != 0 || std::ferror(file);
  if (path != nullptr) {
    failed = std::fclose(file) != 0 || failed;
    if (failed) RemoveFailedOutput(path);
  }
  return !failed;
}
