// Range list of frame indexes ("3", "2-4,7", "8-", "-1", "-") into a table of selection flags.
#pragma once

// Clears flags[0..max] and sets those the list names; a bad list ends with "bad range list.".
void RangeList(const char* list, int max, unsigned char* flags);
