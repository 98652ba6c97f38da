// The six convolution kernels of the tomogram programs (ramp and Hilbert forms) and the cosine integral.
//
// Used by tomoforge, tomocast_u16 and tomocast_f64.
#pragma once

// Ramp forms: the band-limited ramp filter |w| (band |w| <= 1/2) sampled at the integer
// detector offset n, unwindowed, with the sinc window and with the raised-cosine window.
namespace ramp {
double Ramachandran(int n);
double Shepp(int n);
double Chesler(int n);
}  // namespace ramp

// Hilbert forms: the band-limited filter -i sgn(w) / (2 pi) with the same three windows;
// applied to a derivative profile they give the ramp-filtered integral of it.
namespace hilbert {
double Ramachandran(int n);
double Shepp(int n);
double Chesler(int n);
}  // namespace hilbert

// The cosine integral Ci(x) for x > 0, by rational approximations.
double Ci(double x);
