// TIFF reader: the first image of a TIFF file as raw sample values, or only its header.
//
// Used by every program that reads TIFF images: all but camphase_*, camtrans_*, frameunpack,
// gridtiff and the four seq* listers.
#pragma once

// Reads what is asked for (each pointer may be null): width and height, the image rows
// (height rows of width doubles, each row and the row array malloc'd; the caller frees each
// row, then the array) and the image description (malloc'd text, null when there is none).
// Returns the bits per sample of an integer image, 0 for a floating-point image.
// Every fault raises the reader's "path : message" line through Error.
int ReadImageFile_Float(const char* path, int* width, int* height, double*** image,
                        char** description);

class ByteSource;

// The same read from an open byte source (a file, or memory for tests and fuzzing); `path`
// is the subject of the messages. A source that is not open ends with "file not found.".
int ReadImageFile_Float(ByteSource& source, const char* path, int* width, int* height,
                        double*** image, char** description);
