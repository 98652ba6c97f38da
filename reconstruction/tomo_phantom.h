// An analytic phantom (ellipses of known value) and its parallel projections, for tests, demo and benchmarks.
#pragma once

#include <cmath>
#include <vector>

// One ellipse of the phantom, in units of the object radius R (the radius of the circle that
// holds the whole object): centre (x0, y0), semi-axes a and b, axis a turned by phi radians
// from the X axis. Its value (attenuation or phase density) is value / R per detector
// interval, so that projections do not grow with the size; it exists in the layers from
// layer1 on (layer 0 is the first row of the projections).
struct PhantomEllipse {
  double x0, y0, a, b, phi, value;
  int layer1;
};

// Three overlapping ellipses: a large disc, an inner ellipse adding to it and a small disc
// taking from it; the inner ellipse exists only from layer 1 on, so the layers differ.
inline std::vector<PhantomEllipse> PhantomEllipses() {
  return {{0.0, 0.0, 0.9, 0.9, 0.0, 0.6, 0},
          {-0.35, 0.2, 0.32, 0.16, 0.5235987755982988, 0.6, 1},
          {0.4, -0.3, 0.16, 0.16, 0.0, -0.3, 0}};
}

// The geometry of a phantom stack: width detectors with the rotation axis at Or, object
// radius R, open margins of `margin` columns on both sides.
struct PhantomGeometry {
  int width;
  double Or, R;
  int margin;
};

inline PhantomGeometry PhantomFor(int width) {
  PhantomGeometry g;
  g.width = width;
  g.Or = (width - 1) / 2.0;
  g.margin = width >= 64 ? 8 : 2;
  g.R = g.Or - g.margin - 2.0;
  return g;
}

// Value of the phantom at the in-plane point (X, Y) (detector intervals from the axis, Y up)
// of a layer, per detector interval.
inline double PhantomValue(const PhantomGeometry& g, int layer, double X, double Y) {
  double sum = 0.0;
  for (const PhantomEllipse& e : PhantomEllipses()) {
    if (layer < e.layer1) continue;
    const double dx = X / g.R - e.x0, dy = Y / g.R - e.y0;
    const double u = dx * std::cos(e.phi) + dy * std::sin(e.phi);
    const double v = -dx * std::sin(e.phi) + dy * std::cos(e.phi);
    if ((u * u) / (e.a * e.a) + (v * v) / (e.b * e.b) <= 1.0) sum += e.value / g.R;
  }
  return sum;
}

// Line integral of the phantom of a layer along the ray X cos(theta) + Y sin(theta) = u
// (u in detector intervals from the axis), in the units of the value times detector intervals.
inline double PhantomProjection(const PhantomGeometry& g, int layer, double theta, double u) {
  double sum = 0.0;
  for (const PhantomEllipse& e : PhantomEllipses()) {
    if (layer < e.layer1) continue;
    const double ct = std::cos(theta - e.phi), st = std::sin(theta - e.phi);
    const double s2 = e.a * e.a * ct * ct + e.b * e.b * st * st;
    const double d = u / g.R - (e.x0 * std::cos(theta) + e.y0 * std::sin(theta));
    if (d * d < s2) sum += 2.0 * e.value * e.a * e.b * std::sqrt(s2 - d * d) / s2;
  }
  return sum;  // the R of the coordinates and the 1/R of the values cancel
}
