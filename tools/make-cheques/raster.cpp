/*
 * Rasterises shapes into Planes that hold per-pixel ink coverage, and blends those into a Page's
 * RGB channels. AddBox adds the exact covered area, so overlapping boxes can exceed 1.
 * StrokePolyline keeps the maximum of a 4x4 supersampled coverage, so crossing segments do not
 * darken twice. AddDisc adds signed coverage clamped to 0..1, and Ink clamps before blending. Text
 * uses a 5 x 7 dot font made of AddBox calls.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>

namespace cheques {

void AddBox(Plane& P, const Box& Bx, float Weight) {
  // The pixel span runs from floor(X0) to ceil(X1) - 1. Example: X0 = 1.5 and X1 = 3.25 give
  // pixels 1 to 3, with fractions 0.5, 1 and 0.25.
  const int x0 = std::max(0, int(std::floor(Bx.X0))), x1 = std::min(P.W - 1, int(std::ceil(Bx.X1)) - 1);
  const int y0 = std::max(0, int(std::floor(Bx.Y0))), y1 = std::min(P.H - 1, int(std::ceil(Bx.Y1)) - 1);
  for (int y = y0; y <= y1; ++y) {
    const double fy = std::min(Bx.Y1, y + 1.0) - std::max(Bx.Y0, double(y));
    if (fy <= 0) continue;
    for (int x = x0; x <= x1; ++x) {
      const double fx = std::min(Bx.X1, x + 1.0) - std::max(Bx.X0, double(x));
      if (fx > 0) P.At(x, y) += float(fx * fy) * Weight;
    }
  }
}

namespace {

// The projection parameter is clamped to the segment, so the ends behave like round caps. A
// zero-length segment measures from point a.
double SegmentDistance2(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, L = dx * dx + dy * dy;
  double t = L > 0 ? ((px - ax) * dx + (py - ay) * dy) / L : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double qx = ax + t * dx - px, qy = ay + t * dy - py;
  return qx * qx + qy * qy;
}

constexpr int kSamples = 4;

}  // namespace

void StrokePolyline(Plane& P, const std::vector<std::pair<double, double>>& Points,
                    double HalfWidth) {
  const double r2 = HalfWidth * HalfWidth;
  for (size_t i = 0; i + 1 < Points.size(); ++i) {
    const auto [ax, ay] = Points[i];
    const auto [bx, by] = Points[i + 1];
    // Only pixels within HalfWidth of the segment's bounding box are sampled, clipped to the
    // plane.
    const int x0 = std::max(0, int(std::floor(std::min(ax, bx) - HalfWidth)));
    const int x1 = std::min(P.W - 1, int(std::ceil(std::max(ax, bx) + HalfWidth)));
    const int y0 = std::max(0, int(std::floor(std::min(ay, by) - HalfWidth)));
    const int y1 = std::min(P.H - 1, int(std::ceil(std::max(ay, by) + HalfWidth)));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        int n = 0;
        for (int sy = 0; sy < kSamples; ++sy)
          for (int sx = 0; sx < kSamples; ++sx)
            n += SegmentDistance2(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples, ax, ay,
                                  bx, by) <= r2;
        float& v = P.At(x, y);
        // Taking the maximum lets adjacent segments share their joints without adding coverage
        // twice.
        v = std::max(v, float(n) / (kSamples * kSamples));
      }
  }
}

void AddDisc(Plane& P, double Cx, double Cy, double Radius, float Value) {
  const int x0 = std::max(0, int(std::floor(Cx - Radius))), x1 = std::min(P.W - 1, int(Cx + Radius));
  const int y0 = std::max(0, int(std::floor(Cy - Radius))), y1 = std::min(P.H - 1, int(Cy + Radius));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      int n = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const double dx = x + (sx + 0.5) / kSamples - Cx, dy = y + (sy + 0.5) / kSamples - Cy;
          n += dx * dx + dy * dy <= Radius * Radius;
        }
      float& v = P.At(x, y);
      // A negative Value erases coverage, as cheque voids do.
      v = std::clamp(v + Value * float(n) / (kSamples * kSamples), 0.0f, 1.0f);
    }
}

void Ink(Page& Pg, const Plane& Coverage, Rgb Colour, float Opacity) {
  for (size_t i = 0; i < Coverage.V.size(); ++i) {
    // The page channel is multiplied by 1 - a(1 - colour). Example: paper 0.9, ink 0.1 and a = 0.5
    // give 0.9 * 0.55 = 0.495; a = 0 leaves the page unchanged. Coverage must be the same size as
    // the page's channels.
    const float a = std::clamp(Coverage.V[i], 0.0f, 1.0f) * Opacity;
    if (a <= 0) continue;
    Pg.R.V[i] *= 1 - a * (1 - Colour.R);
    Pg.G.V[i] *= 1 - a * (1 - Colour.G);
    Pg.B.V[i] *= 1 - a * (1 - Colour.B);
  }
}

namespace {

// Rows of 5 bits, the leftmost dot in bit 4.
struct FontGlyph {
  // The character a row set is looked up by.
  char C;
  unsigned char Rows[7];
};

constexpr FontGlyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}}, {'$', {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}},
    {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}}, {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}}, {'&', {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}},
};

// Characters not in kFont, such as the space, give nullptr, and AddText leaves an empty cell for
// them.
const FontGlyph* FindGlyph(char C) {
  for (const FontGlyph& g : kFont)
    if (g.C == C) return &g;
  return nullptr;
}

}  // namespace

// Each character advances 6 dots of Height / 7, which is 5 dots of ink and one dot of gap, the
// same step AddText uses.
double TextWidth(const std::string& Text, double Height) { return double(Text.size()) * 6 * Height / 7; }

void AddText(Plane& P, const std::string& Text, double X, double Y, double Height) {
  const double d = Height / 7;
  for (size_t k = 0; k < Text.size(); ++k) {
    const FontGlyph* g = FindGlyph(Text[k]);
    if (!g) continue;
    const double x0 = X + double(k) * 6 * d;
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 5; ++c)
        if (g->Rows[r] & (0x10 >> c)) AddBox(P, {x0 + c * d, Y + r * d, x0 + (c + 1) * d, Y + (r + 1) * d});
  }
}

}  // namespace cheques
