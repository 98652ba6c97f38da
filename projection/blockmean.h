// Block averaging in place: the image becomes ceil(w / bx) x ceil(h / by) block means.
//
// Used by gradforge_u8, gradforge_f64, phasecast_u16, phasecast_f64 and phasecast_gif.
#pragma once

// The means stand in the first *nby rows, first *nbx values of each; bx and by are at least 1.
void BlockAverage(int width, int height, double** rows, int bx, int by, int* nbx, int* nby);
