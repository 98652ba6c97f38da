// Central-difference integration: the row P whose central differences (zero beyond both ends) give g.
//
// Used by gradsum_* and sinoforge_*.
#pragma once

// Fills P[0..w-1] from g[0..w-1] (w at least 1, P not g); does not scale.
void IntegrateCentralDifference(const double* g, double* P, int w);
