// A view read after its list was built, cut back to the size the list recorded for it.
#include "imageio/listfit.h"

#include <cstdlib>

void CutToListSize(double** rows, int* w, int* h, int listWidth, int listHeight) {
  for (int y = listHeight; y < *h; ++y) std::free(rows[y]);
  if (*h > listHeight) *h = listHeight;
  if (*w > listWidth) *w = listWidth;
}
