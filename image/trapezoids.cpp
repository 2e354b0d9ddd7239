// Clearing and cropping around a quadrilateral.
#include <algorithm>

#include "image/dibunit.h"
#include "image/messages.h"
#include "image/pixel_blocks.h"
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
  // The edge from corner A towards Z, walked along rows (the side edges) or columns (the top
  // and bottom edges): at each step the far end e lies Round(step x slope) across from A, one
  // pixel outwards (Side), and the span between e and B's outer bound is painted. The slope
  // divides by the number of steps, so the edge ends one step short of Z.
  auto Walk = [&](bool Rows, const TPoint& A, const TPoint& Z, int Side) {
    const int64_t a0 = Rows ? A.Y : A.X, a1 = Rows ? Z.Y : Z.X;
    const int64_t c0 = Rows ? A.X : A.Y, c1 = Rows ? Z.X : Z.Y;
    if (c0 == c1) return;
    const double Slope = double(c1 - c0) / double(a1 - a0 + 1);
    const int64_t Low = Rows ? B.Left : B.Top, High = Rows ? B.Right : B.Bottom;
    const int64_t Across = Rows ? W : H;
    for (int64_t k = std::max<int64_t>(a0, 0); k <= std::min<int64_t>(a1, (Rows ? H : W) - 1); ++k) {
      const int64_t e = c0 + rtl::Round((long double)(k - a0) * Slope) + Side;
      if (Side < 0 ? e < Low : e > High) continue;
      const int32_t From = int32_t(std::clamp<int64_t>(Side < 0 ? Low : e, -1, Across));
      const int32_t To = int32_t(std::clamp<int64_t>(Side < 0 ? e : High, -1, Across));
      Img.FillRect(Rows ? TRect{From, int32_t(k), To, int32_t(k)} : TRect{int32_t(k), From, int32_t(k), To}, Color);
    }
  };
  Walk(true, TL, BL, -1);
  Walk(true, TR, BR, 1);
  Walk(false, TL, TR, -1);
  Walk(false, BL, BR, 1);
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
  // A crop that needs a new block (none behind a view) is refused before anything is painted.
  if (!(CropArea(Img, B) == Img.ImageRect()) && Img.FHandle == 0) throw EHalvenmoricException(msgNoHandle);
  PaintInsideBounds(Img, B, TL, TR, BR, BL, uint32_t(BgColor));
  Crop(B);
}
