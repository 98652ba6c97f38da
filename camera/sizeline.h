// Size line of frame stacks and text tables: width, height and frame count on the first line.
//
// Used by frameunpack and gridtiff.
#pragma once

#include "imageio/bytesource.h"

// Reads the first line of `in` (up to 2047 characters, through its newline) and scans it for
// up to three integers: width, height and count (1 when absent). False when no line can be
// read, fewer than two integers are found, or any of the three is not a positive int.
bool ReadSizeLine(ByteSource& in, int* width, int* height, int* count);
