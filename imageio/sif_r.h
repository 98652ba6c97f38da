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

// StoreImageFile_Raw in two steps, for a caller that prepares an image's rows on several
// threads: PrepareImageRows_Raw brings `count` rows into the form the file holds (the integer
// forms code them in place with the range min ... max; the float forms leave them as they
// are), any rows on any thread; StorePreparedImageFile_Raw then writes the file of an image
// whose rows are all prepared with that range. The two steps give the file StoreImageFile_Raw
// gives.
void PrepareImageRows_Raw(int width, int count, double* const* rows, double min, double max);
void StorePreparedImageFile_Raw(const char* path, int width, int height, double min, double max,
                                double** rows);
