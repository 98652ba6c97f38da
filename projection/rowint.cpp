// Central-difference integration: solves g[k] = P[k + 1] - P[k - 1] (P[-1] = P[w] = 0) for P.
#include "projection/rowint.h"

void IntegrateCentralDifference(const double* g, double* P, int w) {
  if (w < 1) return;
  // Right chain, columns w - 2, w - 4, ... from the right end.
  if (w >= 2) {
    P[w - 2] = -g[w - 1];
    for (int k = w - 4; k >= 0; k -= 2) P[k] = P[k + 2] - g[k + 1];
  }
  // Left chain, the other columns, from the left end. For odd w it starts from P[0] = 0,
  // since the central difference of an odd row has no single inverse.
  int k;
  if (w % 2 != 0) {
    P[0] = 0.0;
    k = 2;
  } else {
    P[1] = g[0];
    k = 3;
  }
  for (; k < w; k += 2) P[k] = P[k - 2] + g[k - 1];
}
