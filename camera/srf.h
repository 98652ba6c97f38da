// Camera directory scan: log file, dark image and the table of numbered camera images.
#pragma once

// Fills the log and dark names, count (largest sequence number + 1) and a malloc'd table of
// count names (null where there is no image of that number). Failures end through Abort.
void SearchRawFiles(const char* dir, char** logName, char** darkName, int* count, char*** table);
