// TIFF output in the deliverable's form (float32, float64, 16-bit or 8-bit LZW).
//
// Used by every program that writes TIFF images: all but framepack, gradforge_bin, phasecast_bin,
// transcast_bin, phasecast_gif, gridtiff (which calls the float32 writer itself) and the four seq*
// listers.
#pragma once

// Stores the image with the range description "%lf\t%lf" of min and max. The integer forms
// overwrite the rows with their sample codes, so the caller only frees the image afterwards.
void StoreImageFile_Raw(const char* path, int width, int height, double min, double max,
                        double** rows);
