// Output files of the writers: a regular file whose writing failed is removed, so no truncated file looks finished.
//
// Used by every program that writes files: all but the four seq* listers.
#pragma once

#include <cstdio>

// Removes `path` when it names a regular file (not through a symbolic link): the file a writer
// created or truncated and could not complete. Devices, pipes and directories stay.
void RemoveFailedOutput(const char* path);

// Flushes `file` and closes it; `path` null means the stream is standard output, which is only
// flushed. A failed flush or close (or an earlier failed write) removes the file at `path` as
// RemoveFailedOutput does and returns false.
bool FinishOutput(std::FILE* file, const char* path);
