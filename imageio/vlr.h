// View range list: which views of a stack are used, with their left and right margins.
//
// Used by gradforge_*, phasecast_*, transcast_bin, planecast, sinocast_*, sinoforge_*, tomocast_*
// and tomoforge.
#pragma once

struct VLR {
  char selected;  // 1 when the view is used
  int left;       // left margin width in columns (defined only once selected)
  int right;      // right margin width in columns (defined only once selected)
};

// Reads the view range list file at `path` (standard input when it begins with "-") for a
// list of n views. Returns a malloc'd array of n records; the caller frees it.
VLR* ViewRangeListWithLeftAndRightMargin(int n, const char* path);

class ByteSource;

// The same from an open byte source (memory for tests and fuzzing); `path` is the subject of
// the messages.
VLR* ViewRangeListWithLeftAndRightMargin(int n, ByteSource& source, const char* path);

// The selected views of the programs that need one run of consecutive views (tomograms,
// sinograms, the SP image): returns their count and stores the first one's number. No
// selected view ends with "no view exists.", an unselected one inside the run with
// "gap of view exists.".
int SelectedViewRun(const VLR* records, int n, int* first = nullptr);
