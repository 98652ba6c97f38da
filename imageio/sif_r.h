// TIFF output in the deliverable's form (float32, float64, 16-bit or 8-bit LZW).
#pragma once

// Stores the image with the range description "%lf\t%lf" of min and max. The integer forms
// overwrite the rows with their sample codes, so the caller only frees the image afterwards.
void StoreImageFile_Raw(const char* path, int width, int height, double min, double max,
                        double** rows);
