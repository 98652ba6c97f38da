// Integer TIFF writer (uncompressed or LZW build): little-endian strips of at most 8192 bytes.
#pragma once

#include <cstdint>

// Writes height rows of width 16-bit samples at `bits` bits per sample (1 to 32).
void StoreImageFile(const char* path, int width, int height, int bits, std::uint16_t** rows,
                    const char* desc);
