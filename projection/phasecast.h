// PHASECAST: RI rows in place to XP (ln of baseline over value) or, in the XT build, XT (value over baseline).
#pragma once

void PHASECAST(int width, int height, double** rows, int left, int right);
