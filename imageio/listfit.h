// A view read after its list was built, cut back to the size the list recorded for it.
//
// Used by framepack, gradforge_bin, phasecast_bin and transcast_bin (through the frame stack
// writer), phasecast_gif, planecast, sinocast_*, sinoforge_*, tomocast_* and tomoforge.
#pragma once

// An image file may have grown between the list's header check and the read. Rows from
// listHeight on are freed (their pointers stay in the array, no longer to be used) and *h, *w
// become at most listHeight and listWidth; a view that did not grow is left as it is.
// Used by phasecast_bin / gradforge_bin / transcast_bin (through the frame stack writer),
// phasecast_gif, sinocast / sinoforge, planecast and tomocast / tomoforge.
void CutToListSize(double** rows, int* w, int* h, int listWidth, int listHeight);
