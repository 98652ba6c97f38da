// GRADFORGE: RR rows to DPC rows in place, against the margin baseline, times a factor.
//
// Used by gradforge_*, sinoforge_* and tomoforge.
#pragma once

void GRADFORGE(int width, int height, double** rows, int left, int right, double factor);
