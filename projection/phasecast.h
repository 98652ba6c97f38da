// PHASECAST: RI rows in place to XP (ln of baseline over value) or, in the XT build, XT (value over baseline).
//
// Used by phasecast_*, transcast_bin (XT), planecast, sinocast_* and tomocast_*.
#pragma once

void PHASECAST(int width, int height, double** rows, int left, int right);
