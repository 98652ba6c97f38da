// Replays fuzz inputs (files or directories of files) through a fuzz target, for regression tests.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Feeds each input's bytes to the linked fuzz target in one process, so a crash or an uncaught
// exception ends the run before the summary line is printed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

// Every input of every argument is replayed; a fault stops the run (the sanitizers report
// it). An argument that holds no input fails the run: a regression folder that is empty
// (or missing) would otherwise pass on nothing.
int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  int replayed = 0, empty = 0;
  for (int i = 1; i < argc; ++i) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    if (std::filesystem::is_directory(argv[i], error)) {
      for (const auto& e : std::filesystem::directory_iterator(argv[i], error))
        if (e.is_regular_file() && e.path().filename() != ".keep") files.push_back(e.path());
    } else if (std::filesystem::is_regular_file(argv[i], error)) {
      files.push_back(argv[i]);
    }
    if (files.empty()) {
      std::fprintf(stderr, "%s: no input to replay\n", argv[i]);
      ++empty;
    }
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(data.data(), data.size());
      ++replayed;
    }
  }
  std::fprintf(stderr, "%d passed, 0 failed\n", replayed);
  return empty == 0 && replayed > 0 ? 0 : 1;
}
