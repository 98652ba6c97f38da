// Text table values read one at a time, taken and converted as fscanf's "%lf" does.
#pragma once

#include "imageio/bytesource.h"

// Reads one value of a text table as fscanf's "%lf" reads it, with the same white space, the
// same characters taken and the same value; false where fscanf would not convert one.
bool ReadTableValue(ByteSource& in, double* value);
