// Output names: a printf format given one integer, and "directory/name" joins, checked and bounded.
//
// Used by every program that builds output names: all but framepack, gradforge_bin, phasecast_bin,
// transcast_bin, phasecast_gif, planecast and the four seq* listers.
#pragma once

constexpr int kNameSize = 2048;  // every output name has at most kNameSize - 1 characters

// Accepts plain text with "%%" and at most one conversion %[flags][width][.precision]
// with d, i, u, o, x or X (flags from "-+ #0"); anything else ends with
// "<format> : bad output name format." before any work is done. A width or precision of
// kNameSize or more, which no name within the limit can hold, ends with
// "<format> : too long output name." just as early.
void CheckNameFormat(const char* format);

// Formats `format` with `number` into buffer (kNameSize bytes); a longer name ends with
// "<format> : too long output name.". The format must have passed CheckNameFormat.
void FormatName(char* buffer, const char* format, int number);

// Writes "directory/name" into buffer (kNameSize bytes); a longer name ends with
// "<directory>/<name> : too long file name.".
void JoinName(char* buffer, const char* directory, const char* name);
