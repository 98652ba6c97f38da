// Keeps freed image memory in the process for the next image instead of giving it back each time.
#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// A stack program frees each image (rows of a few KiB each, allocated by the reader) before it
// reads the next one. glibc returns the freed top of the heap to the system at once and then
// faults every page in again for the next image, which costs more than converting it; a trim
// threshold above any image keeps that memory for reuse. Elsewhere this does nothing.
inline void KeepFreedImageMemory() {
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}
