// Entry point of every deliverable: runs the program module and turns a Failure into exit status 1.
#include <cstdio>
#include <new>

#include "imageio/error.h"

// Defined by the deliverable's program module.
int run(int argc, char** argv);

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const Failure& failure) {
    std::fflush(stdout);
    std::fputs(failure.line.c_str(), stderr);
    std::fputc('\n', stderr);
    return 1;
  }
}
