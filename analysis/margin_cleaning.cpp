// Margin cleaning, trimming of strokes that leave an area, the black-edge test and cropping to
// the black border.
#include <algorithm>
#include <cstdint>

#include "image/dibunit.h"
#include "image/rect_helpers.h"
#include "rtl/checked.h"

void BorderOps::CleanBorders(const TRect& Area) {
  TDIB& D = self();
  const int32_t W1 = int32_t(chk::last(D.Width())), H1 = int32_t(chk::last(D.Height()));
  const uint32_t BG = uint32_t(D.GetBackGroundColor());
  // Clipped to the image and the line around it, Area's edges fill the same bands, and the
  // line beside each edge stays within 32 bits.
  const TRect A = TRect64(Area).ClippedTo(TRect64{-1, -1, int64_t(W1) + 1, int64_t(H1) + 1}).Narrow();
  D.FillRect(TRect{0, 0, W1, std::max(0, A.Top - 1)}, BG);
  D.FillRect(TRect{0, std::min(A.Bottom + 1, H1), W1, H1}, BG);
  D.FillRect(TRect{0, 0, std::max(0, A.Left - 1), H1}, BG);
  D.FillRect(TRect{std::min(A.Right + 1, W1), 0, W1, H1}, BG);
}

namespace {

// Walks from Start one step at a time toward Limit while the pixel is ink; when the walk stops
// short of Limit, paints from the stop back to the first pixel outside the area (Start + Step).
// At(i) gives the pixel coordinates of line position i.
template <class Pixel, class Paint>
void TrimStroke(int32_t Start, int32_t Step, int32_t Limit, int32_t FG, Pixel At, Paint Line) {
  int32_t i = Start;
  while ((Step < 0 ? i > Limit : i < Limit) && At(i) == FG) i += Step;
  if (Step < 0 ? i > Limit : i < Limit) Line(i, Start + Step);
}

}  // namespace

void BorderOps::CleanBordersSmart(const TRect& Area) {
  TDIB& D = self();
  // The walks read around Area's edges, so Area must lie in the image.
  const TRect Whole = D.ImageRect();
  const int32_t W1 = Whole.Right, H1 = Whole.Bottom;
  const TRect A{std::max(Area.Left, 0), std::max(Area.Top, 0), std::min(Area.Right, W1), std::min(Area.Bottom, H1)};
  if (A.Left > A.Right || A.Top > A.Bottom) return;
  const int32_t BG = D.GetBackGroundColor(), FG = D.GetForegroundColor();
  const int32_t b = std::max(1, std::min(A.Right - A.Left + 1, A.Bottom - A.Top + 1) / 2);
  for (int32_t x = A.Left; x <= A.Right; ++x) {
    auto At = [&](int32_t y) { return D.GetPixelValue(x, y); };
    auto Paint = [&](int32_t y1, int32_t y2) { D.DrawLine(x, y1, x, y2, BG); };
    TrimStroke(A.Top, -1, std::max(0, A.Top - b), FG, At, Paint);
    TrimStroke(A.Bottom, 1, std::min(H1, A.Bottom + b), FG, At, Paint);
  }
  for (int32_t y = A.Top; y <= A.Bottom; ++y) {
    auto At = [&](int32_t x) { return D.GetPixelValue(x, y); };
    auto Paint = [&](int32_t x1, int32_t x2) { D.DrawLine(x2, y, x1, y, BG); };
    TrimStroke(A.Left, -1, std::max(0, A.Left - b), FG, At, Paint);
    TrimStroke(A.Right, 1, std::min(W1, A.Right + b), FG, At, Paint);
  }
}

bool BorderOps::BorderIsBlack() const {
  const TDIB& D = self();
  const int32_t W1 = int32_t(chk::last(D.Width())), H1 = int32_t(chk::last(D.Height()));
  const int32_t Black = D.GetBlackValue();
  int64_t Count = 0;
  for (int32_t x = 0; x <= W1; ++x) Count += (D.GetPixelValue(x, H1) == Black) + (D.GetPixelValue(x, 0) == Black);
  for (int32_t y = 0; y <= H1; ++y) Count += (D.GetPixelValue(0, y) == Black) + (D.GetPixelValue(W1, y) == Black);
  return Count > int64_t(W1) + 1 + H1 + 1;
}

TRect BorderOps::AutoCrop(float MaxWhitePercent, int32_t MaxHoles) {
  const TRect R = FindBlackBorder(MaxWhitePercent, MaxHoles);
  if (R.Left < R.Right && R.Top < R.Bottom) self().Crop(R);
  return R;
}
