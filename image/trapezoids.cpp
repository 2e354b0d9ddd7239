// Clearing and cropping around a quadrilateral.
#include <algorithm>

#include "image/dibunit.h"
#include "image/region_ops.h"
#include "rtl/rounding.h"

namespace {

// The quadrilateral's bounding rectangle.
TRect Bounds(const TPoint& TL, const TPoint& TR, const TPoint& BR, const TPoint& BL) {
  return TRect{std::min(TL.X, BL.X), std::min(TL.Y, TR.Y), std::max(TR.X, BR.X), std::max(BL.Y, BR.Y)};
}

// Paints the corners of B outside the quadrilateral. Every fill is clipped to the image, and
// the walks along the edges skip the rows and columns that lie outside it.
void PaintInsideBounds(TDIB& Img, const TRect& B, const TPoint& TL, const TPoint& TR, const TPoint& BR,
                       const TPoint& BL, uint32_t Color) {
  const int64_t W = Img.Width(), H = Img.Height();
  // One edge: for every step k from the corner A (coordinate a, along a range clipped to
  // 0 .. Limit - 1) the far end e = Across + Round((k - Start) x Slope) + Side.
  auto Edge = [&](int64_t Start, int64_t End, int64_t Limit, int64_t Across, double Slope, int Side, auto Paint) {
    for (int64_t k = std::max<int64_t>(Start, 0); k <= std::min<int64_t>(End, Limit - 1); ++k)
      Paint(k, Across + rtl::Round((long double)(k - Start) * Slope) + Side);
  };
  auto Row = [&](int64_t y, int64_t x0, int64_t x1) {
    Img.FillRect(TRect{int32_t(std::clamp<int64_t>(x0, -1, W)), int32_t(y), int32_t(std::clamp<int64_t>(x1, -1, W)),
                       int32_t(y)},
                 Color);
  };
  auto Column = [&](int64_t x, int64_t y0, int64_t y1) {
    Img.FillRect(TRect{int32_t(x), int32_t(std::clamp<int64_t>(y0, -1, H)), int32_t(x),
                       int32_t(std::clamp<int64_t>(y1, -1, H))},
                 Color);
  };
  if (TL.X != BL.X)
    Edge(TL.Y, BL.Y, H, TL.X, double(BL.X - TL.X) / double(int64_t(BL.Y) - TL.Y + 1), -1, [&](int64_t y, int64_t e) {
      if (e >= B.Left) Row(y, B.Left, e);
    });
  if (TR.X != BR.X)
    Edge(TR.Y, BR.Y, H, TR.X, double(BR.X - TR.X) / double(int64_t(BR.Y) - TR.Y + 1), 1, [&](int64_t y, int64_t e) {
      if (e <= B.Right) Row(y, e, B.Right);
    });
  if (TL.Y != TR.Y)
    Edge(TL.X, TR.X, W, TL.Y, double(TR.Y - TL.Y) / double(int64_t(TR.X) - TL.X + 1), -1, [&](int64_t x, int64_t e) {
      if (e >= B.Top) Column(x, B.Top, e);
    });
  if (BL.Y != BR.Y)
    Edge(BL.X, BR.X, W, BL.Y, double(BR.Y - BL.Y) / double(int64_t(BR.X) - BL.X + 1), 1, [&](int64_t x, int64_t e) {
      if (e <= B.Bottom) Column(x, e, B.Bottom);
    });
  if (TL.X > B.Left && TL.Y > B.Top) Img.FillRect(TRect{B.Left, B.Top, TL.X - 1, TL.Y - 1}, Color);
  if (TR.X < B.Right && TR.Y > B.Top) Img.FillRect(TRect{TR.X + 1, B.Top, B.Right, TR.Y - 1}, Color);
  if (BR.X < B.Right && BR.Y < B.Bottom) Img.FillRect(TRect{BR.X + 1, BR.Y + 1, B.Right, B.Bottom}, Color);
  if (BL.X > B.Left && BL.Y < B.Bottom) Img.FillRect(TRect{B.Left, BL.Y + 1, BL.X - 1, B.Bottom}, Color);
}

}  // namespace

void RegionOps::CleanTrapezoid(const TPoint& TL, const TPoint& TR, const TPoint& BR, const TPoint& BL,
                               int32_t BgColor) {
  TDIB& Img = self();
  Img.RequireImage();
  const TRect B = Bounds(TL, TR, BR, BL);
  const int64_t W = Img.Width(), H = Img.Height();
  const uint32_t Color = uint32_t(BgColor);
  // Whole columns left and right of B, then whole rows above and below it.
  if (B.Left > 0) Img.FillRect(TRect{0, 0, int32_t(std::min<int64_t>(B.Left - 1, W - 1)), int32_t(H - 1)}, Color);
  if (B.Right < W - 1) Img.FillRect(TRect{int32_t(std::max<int64_t>(B.Right + 1, 0)), 0, int32_t(W - 1), int32_t(H - 1)}, Color);
  if (B.Top > 0) Img.FillRect(TRect{0, 0, int32_t(W - 1), int32_t(std::min<int64_t>(B.Top - 1, H - 1))}, Color);
  if (B.Bottom < H - 1) Img.FillRect(TRect{0, int32_t(std::max<int64_t>(B.Bottom + 1, 0)), int32_t(W - 1), int32_t(H - 1)}, Color);
  PaintInsideBounds(Img, B, TL, TR, BR, BL, Color);
}

void RegionOps::CropTrapezoid(const TPoint& TL, const TPoint& TR, const TPoint& BR, const TPoint& BL,
                              int32_t BgColor) {
  TDIB& Img = self();
  Img.RequireImage();
  const TRect B = Bounds(TL, TR, BR, BL);
  PaintInsideBounds(Img, B, TL, TR, BR, BL, uint32_t(BgColor));
  Crop(B);
}
