// Readers of the numbers on the programs' command lines, each named for the conversion rule it keeps.
//
// Used by all programs but framepack, frameunpack, gridtiff, phasecast_bin, transcast_bin and the
// four seq* listers.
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

// How the check of the detector interval {-}Dp treats |Dp| equal to its bound 1e-9.
enum class DpBound {
  kRefused,   // |Dp| <= 1e-9 is refused (the projection and sinogram programs)
  kAccepted,  // only |Dp| < 1e-9 is refused (the tomogram program)
};

// Reads the distances of a refraction program, SDD (sample to detector) and {-}Dp (interval of
// detectors on the refraction profile), both with Atof, and returns Dp / SDD. SDD below 1e-9
// fails with "bad sample-detector distance.", then a Dp too near zero (see DpBound) with "bad
// interval of detectors on refraction profile."; a NaN passes both checks.
double RefractionFactor(const char* sdd, const char* dp, DpBound bound);

// The layers (view rows) first ... last that the sinogram and tomogram programs process.
struct LayerRange {
  int first;
  int last;
};

// The layer range of a stack `height` rows high: every row when `operands` is null, otherwise
// layer1 = operands[0] and layer2 = operands[1] (with AtoiClamped), which fail with "bad layer
// range." unless 0 <= layer1 <= layer2 < height.
LayerRange ReadLayerRange(const char* const* operands, int height);
