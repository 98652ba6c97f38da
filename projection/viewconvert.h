// The view programs' reading and conversion of each selected view, with the build's converter.
//
// The converter is chosen by the one macro the deliverable is built with: CONVERTER_RR for
// GRADFORGE (RR views to DPC, times a factor), CONVERTER_XP or CONVERTER_XT for PHASECAST
// (RI views to XP or XT, by the PHASECAST library linked). Used by gradforge / phasecast,
// phasecast_gif, gradforge_bin / phasecast_bin / transcast_bin, sinocast / sinoforge,
// planecast and tomocast / tomoforge.
#pragma once

#include <cstdlib>

#include "imageio/args.h"
#include "imageio/rif_r.h"
#include "imageio/vlr.h"

#if defined(CONVERTER_RR) + defined(CONVERTER_XP) + defined(CONVERTER_XT) != 1
#error "build with exactly one of CONVERTER_RR, CONVERTER_XP and CONVERTER_XT"
#endif

#ifdef CONVERTER_RR
#include "projection/gradforge.h"
#else
#include "projection/phasecast.h"
#endif

// The conversion of one view in place, against the margins of its list entry.
struct ViewConverter {
  // GRADFORGE's factor; PHASECAST has none.
  double factor = 1.0;
  // Every row, or after Only(layers) the rows of the layer range that the image has (each row
  // is converted on its own, so the others are not needed).
  bool allRows = true;
  LayerRange layers{0, 0};

  void Only(const LayerRange& range) {
    allRows = false;
    layers = range;
  }

  void operator()(int width, int height, double** rows, const VLR& view) const {
    if (allRows) {
      Rows(width, height, rows, view);
      return;
    }
    const int last = height - 1 < layers.last ? height - 1 : layers.last;
    if (last >= layers.first) Rows(width, last - layers.first + 1, rows + layers.first, view);
  }

 private:
  void Rows(int width, int height, double** rows, const VLR& view) const {
#ifdef CONVERTER_RR
    GRADFORGE(width, height, rows, view.left, view.right, factor);
#else
    PHASECAST(width, height, rows, view.left, view.right);
#endif
  }
};

// Reads the view at `path` with ReadImageFile_Raw (*width x *height values) and converts it.
inline double** ReadConvertedView(const char* path, const VLR& view,
                                  const ViewConverter& convert, int* width, int* height) {
  double** rows = nullptr;
  ReadImageFile_Raw(path, width, height, &rows);
  convert(*width, *height, rows, view);
  return rows;
}

// For each of the n views of the list in order: a selected one is read, converted and handed
// to use(v, rows, width, height), which frees its rows; then the view's path is freed.
template <class Use>
void ForEachConvertedView(char** paths, const VLR* vlr, int n, const ViewConverter& convert,
                          Use use) {
  for (int v = 0; v < n; ++v) {
    if (vlr[v].selected) {
      int w = 0, h = 0;
      double** rows = ReadConvertedView(paths[v], vlr[v], convert, &w, &h);
      use(v, rows, w, h);
    }
    std::free(paths[v]);
  }
}
