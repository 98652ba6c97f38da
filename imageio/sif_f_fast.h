// Float TIFF writer (float32 or float64 build): one little-endian grey image in one strip.
#pragma once

extern double SIF_F_min;      // minimum of the values of the last stored image
extern double SIF_F_max;      // maximum of the values of the last stored image
extern char SIF_F_desc[2048]; // pass this address as desc to have it filled from SIF_F_form
extern char SIF_F_form[2048]; // format of the filled-in description, "%lf\t%lf"

// Writes the image; path exactly "-" means standard output (left open). desc may be null.
// A failed write or close, and a file that would pass 32-bit offsets, end with Error.
void StoreImageFile_Float(const char* path, int width, int height, double** rows,
                          const char* desc);
