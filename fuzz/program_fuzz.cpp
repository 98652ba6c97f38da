// Fuzz target over a whole program: the input is the file that "@" names among its arguments.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "imageio/error.h"

int run(int argc, char** argv);

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The program's lines are not what is tested: keep them out of the fuzzer's log.
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = WriteFuzzInput(data, size);
  if (path.empty()) return 0;
  std::vector<std::string> args = {FUZZ_ARGS};
  std::vector<char*> argv;
  for (std::string& a : args) {
    if (a == "@") a = path;
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  try {
    run(static_cast<int>(args.size()), argv.data());
  } catch (const Failure&) {
  }
  std::fflush(stdout);
  return 0;
}
