// TIFF reader, value form: integer samples mapped back through the range description.
//
// Used by every program that reads TIFF images: all but camphase_*, camtrans_*, frameunpack,
// gridtiff and the four seq* listers.
#pragma once

// ReadImageFile_Float with the description, then integer samples v become v * scale + offset
// as the description states (minimum and maximum, or offset and scale). All four required.
void ReadImageFile_Raw(const char* path, int* width, int* height, double*** image);

class ByteSource;

// The same from an open byte source; `path` is the subject of the messages.
void ReadImageFile_Raw(ByteSource& source, const char* path, int* width, int* height,
                       double*** image);
