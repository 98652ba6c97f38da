// Range list of frame indexes ("3", "2-4,7", "8-", "-1", "-") into a table of selection flags,
// and the size line that opens a frame stack file or a text table.
#pragma once

#include <cstdio>

// Clears flags[0..max] and sets those the list names; a bad list ends with "bad range list.".
void RangeList(const char* list, int max, unsigned char* flags);

// Reads the first line of `in` (up to 2047 characters, through its newline) and scans it for
// up to three integers: width, height and count (1 when absent). False when no line can be
// read, fewer than two integers are found, or any of the three is not a positive int.
bool ReadSizeLine(std::FILE* in, int* width, int* height, int* count);
