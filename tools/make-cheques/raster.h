// Drawing in floating point: coverage planes filled by exact box areas or by supersampled
// strokes, and a colour page onto which coverage is laid as ink.
#pragma once

#include <string>
#include <vector>

#include "glyphs.h"

namespace cheques {

struct Rgb {
  float R, G, B;
};

// One value per pixel; pixel (x, y) covers [x, x + 1) x [y, y + 1).
struct Plane {
  int W = 0, H = 0;
  std::vector<float> V;
  Plane() = default;
  Plane(int AW, int AH, float Fill = 0) : W(AW), H(AH), V(size_t(AW) * size_t(AH), Fill) {}
  float& At(int x, int y) { return V[size_t(y) * size_t(W) + size_t(x)]; }
  float At(int x, int y) const { return V[size_t(y) * size_t(W) + size_t(x)]; }
};

// Reflectance 0 (black) to 1 (white) per channel.
struct Page {
  Plane R, G, B;
  double Dpi = 0;
  Page(int W, int H, double ADpi, Rgb Paper)
      : R(W, H, Paper.R), G(W, H, Paper.G), B(W, H, Paper.B), Dpi(ADpi) {}
  int W() const { return R.W; }
  int H() const { return R.H; }
};

// Adds Weight times the exact covered fraction of each pixel; Bx is in pixels.
void AddBox(Plane& P, const Box& Bx, float Weight = 1);
// Sets each pixel within HalfWidth pixels of the polyline to at least its covered fraction
// (4 x 4 samples per pixel).
void StrokePolyline(Plane& P, const std::vector<std::pair<double, double>>& Points,
                    double HalfWidth);
// A filled disc; Value is the coverage added at full cover (negative removes).
void AddDisc(Plane& P, double Cx, double Cy, double Radius, float Value);

// Lays coverage onto the page as ink of colour Ink: each channel is multiplied, as ink on
// paper absorbs light.
void Ink(Page& Pg, const Plane& Coverage, Rgb Ink, float Opacity = 1);

// Upper-case text in a 5 x 7 dot font; (X, Y) is the top-left corner, Height the cap height,
// all in pixels. Characters without a shape leave a blank.
void AddText(Plane& P, const std::string& Text, double X, double Y, double Height);
double TextWidth(const std::string& Text, double Height);

}  // namespace cheques
