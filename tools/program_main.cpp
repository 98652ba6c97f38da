// Entry point of every deliverable: runs the program module and turns a Failure into exit status 1.
#include <cstdio>
#include <cstdlib>

#include "imageio/error.h"

// Defined by the deliverable's program module.
int run(int argc, char** argv);

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const Failure& failure) {
    // End at once, as the standard library's exit would, without freeing anything: every
    // output stream is flushed (files written so far stay), then the process ends.
    std::fflush(stdout);
    std::fputs(failure.line.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(nullptr);
    std::_Exit(1);
  }
}
