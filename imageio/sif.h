// Integer TIFF writer (uncompressed or LZW build): little-endian strips of at most 8192 bytes.
//
// Used by the 16-bit and 8-bit forms: camphase_u8, camphase_u16, camtrans_u16, gradforge_u8,
// gradsum_u8, gradsum_u16, phasecast_u16, phasediff_u8, phasediff_u16, planecast, sinocast_u16 and
// tomocast_u16.
#pragma once

#include <cstdint>

// Writes height rows of width 16-bit samples at `bits` bits per sample (1 to 32), each sample
// below 2^bits. A file that would pass 32-bit offsets is refused, and so is a failed write.
void StoreImageFile(const char* path, int width, int height, int bits, std::uint16_t** rows,
                    const char* desc);

// The same for rows quantised in place: each row's buffer holds, in its first 2 x width bytes,
// the 16-bit samples of its columns (column k in bytes 2k and 2k + 1), as the integer forms of
// StoreImageFile_Raw leave them. The samples are read through the bytes.
void StoreImageFile(const char* path, int width, int height, int bits, double** rows,
                    const char* desc);
