// Entry point of every deliverable: runs the program module and turns a Failure into exit status 1.
#include <cstdio>
#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "imageio/error.h"

// Defined by the deliverable's program module.
int run(int argc, char** argv);

namespace {

// Ends at once, as the standard library's exit would, without freeing anything: every output
// stream is flushed (files written so far stay), the line goes to standard error, status 1.
[[noreturn]] void Fail(const char* line) {
  std::fflush(stdout);
  std::fputs(line, stderr);
  std::fputc('\n', stderr);
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Stack programs free each image (rows of a few KiB, the reader's strip buffer) before they
  // read the next. glibc would hand the freed top of the heap, and every block it mapped by
  // itself, back to the system at once and fault each page in again for the next image, which
  // costs more than converting it: keep freed memory for reuse instead.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
  try {
    const int status = run(argc, argv);
    // What a program prints is part of its result: lines that never reached standard output
    // (a full disk, a closed pipe) make the run a failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) Error("output write error.");
    return status;
  } catch (const Failure& failure) {
    Fail(failure.line.c_str());
  } catch (const std::bad_alloc&) {
    // Modules report their own allocations; one the standard library makes for them ends
    // the same way, with a message instead of an abort.
    Fail("memory allocation error.");
  }
}
