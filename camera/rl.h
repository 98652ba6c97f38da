// Range list of frame indexes ("3", "2-4,7", "8-", "-1", "-") into selection flags or runs.
#pragma once

#include <utility>
#include <vector>

// Clears flags[0..max] and sets those the list names; a bad list ends with "bad range list.".
void RangeList(const char* list, int max, unsigned char* flags);

// The numbers from 0 to max that the list names, as ascending runs [first, last] that neither
// overlap nor touch: memory follows the list, not max. A bad list ends as RangeList does.
std::vector<std::pair<int, int>> RangeRuns(const char* list, int max);
