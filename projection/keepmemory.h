// Keeps freed image memory in the process for the next image instead of giving it back each time.
#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// A stack program frees each image (rows of a few KiB each, and the reader's strip buffer)
// before it reads the next one. glibc returns the freed top of the heap, and every block it
// mapped by itself, to the system at once and then faults each page in again for the next
// image, which costs more than converting it. A trim threshold above any image, and blocks
// up to 32 MiB taken from the heap, keep that memory for reuse. Elsewhere this does nothing.
inline void KeepFreedImageMemory() {
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}
