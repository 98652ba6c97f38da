// Readers of the numbers on the programs' command lines, each named for the conversion rule it keeps.
//
// Used by the conversion and reconstruction programs (phasecast_*, gradforge_*, gradsum_*,
// phasediff_*, sinocast_*, sinoforge_*, tomocast_*, tomoforge, planecast) and camphase/camtrans.
#pragma once

// A decimal integer as the C library's atoi reads it (leading white space, an optional sign,
// digits; trailing text ignored; no digits give 0), but held at the bounds of int where atoi
// is undefined: a value beyond int becomes INT_MIN or INT_MAX, which every range check of the
// programs then refuses.
int AtoiClamped(const char* text);

// A floating-point number as the C library's atof (strtod) reads it: leading white space, a
// sign, decimal or hexadecimal forms, "inf", "infinity" and "nan" in any case; trailing text
// ignored; no number gives 0; a value beyond double gives +-HUGE_VAL.
double Atof(const char* text);
