// Slice image list: the full paths, count and largest size of the images of a stack.
#pragma once

// Builds the SliceImageList from the image directory operand and the nameFile operand
// (name file, "-names" inline list, or "-", "--r", "--n", "--nr"/"--rn" directory listing).
// Every listed image's TIFF header is checked before it returns. Each path is
// directory + "/" + name (so RR/ and a.tif give RR//a.tif), allocated with malloc; the
// array is malloc'd too: the caller frees each path, then the array. Out-pointers may be null.
char** CheckSliceImages_Float(const char* directory, const char* nameFile, int* maxWidth,
                              int* maxHeight, int* count, int* maxBits);
