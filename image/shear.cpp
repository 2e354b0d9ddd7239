// Where the ink of an image lies, black runs, and the shear that straightens slanted ink.
#include <algorithm>

#include "image/dibunit.h"
#include "image/messages.h"
#include "image/projection_ops.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"

namespace {

void RequireRow(const TDIB& Img, int32_t Y) {
  Img.RequireImage();
  if (Y < 0 || uint32_t(Y) >= Img.Height()) throw EHalvenmoricException(msgInvalidRow);
}

// First row, walking from First by Step, that holds a pixel other than White; -1 if none.
int32_t FindInkRow(const TDIB& Img, int64_t First, int64_t Step) {
  const int32_t White = Img.GetWhiteValue();
  const int64_t W = Img.Width(), H = Img.Height();
  for (int64_t y = First; y >= 0 && y < H; y += Step)
    for (int64_t x = 0; x < W; ++x)
      if (Img.GetPixelValue(int32_t(x), int32_t(y)) != White) return int32_t(y);
  return -1;
}

// First X of row Y, walking from First by Step, that holds the black value; -1 if none.
int32_t FindBlackInRow(const TDIB& Img, int32_t Y, int64_t First, int64_t Step) {
  RequireRow(Img, Y);
  const int32_t Black = Img.GetBlackValue();
  for (int64_t x = First; x >= 0 && x < int64_t(Img.Width()); x += Step)
    if (Img.GetPixelValue(int32_t(x), Y) == Black) return int32_t(x);
  return -1;
}

}  // namespace

int32_t ProjectionOps::FindBlackLeftPixel(int32_t Y) const { return FindBlackInRow(self(), Y, 0, 1); }

int32_t ProjectionOps::FindBlackRightPixel(int32_t Y) const {
  return FindBlackInRow(self(), Y, int64_t(self().Width()) - 1, -1);
}

int32_t ProjectionOps::FindBlackTopLine() const {
  self().RequireImage();
  return FindInkRow(self(), 0, 1);
}

int32_t ProjectionOps::FindBlackBottomLine() const {
  self().RequireImage();
  return FindInkRow(self(), int64_t(self().Height()) - 1, -1);
}

int32_t ProjectionOps::CountBlackPixelsLine(int32_t XStart, int32_t YStart, int32_t XInc, int32_t YInc) const {
  const TDIB& Img = self();
  Img.RequireImage();
  const int64_t W = Img.Width(), H = Img.Height();
  if (XStart < 0 || YStart < 0 || XStart >= W || YStart >= H) throw EHalvenmoricException(msgStartOutside);
  // A zero step on a black pixel would never leave it.
  if (XInc == 0 && YInc == 0) throw EHalvenmoricException(msgZeroLineStep);
  const int32_t Black = Img.GetBlackValue();
  int32_t Count = 0;
  int64_t x = XStart, y = YStart;
  while (Img.GetPixelValue(int32_t(x), int32_t(y)) == Black) {
    ++Count;
    x += XInc;
    y += YInc;
    if (x < 0 || x >= W || y < 0 || y >= H) break;
  }
  return Count;
}

void ProjectionOps::Shear() {
  TDIB& Img = self();
  Img.RequireImage();
  const int32_t Top = FindBlackTopLine(), Bottom = FindBlackBottomLine();
  Img.BlankUnusedPixel(true);
  if (Top == -1 || Bottom == -1 || Top == Bottom || Bottom - Top + 1 <= 5) return;
  const int32_t H = int32_t(Img.Height());
  const int32_t Half = int32_t(Img.Width() / 2);
  int32_t XTop = FindBlackLeftPixel(std::min(Top + 2, H - 1));
  int32_t XBottom = FindBlackLeftPixel(std::max(Bottom - 2, 0));
  if (XTop == -1) XTop = Half;
  if (XBottom == -1) XBottom = Half;
  const double Slope = double(XTop - XBottom) / double(Bottom - Top);
  const int32_t Mid = H / 2;
  const int32_t White = Img.GetWhiteValue();
  // A shift longer than the row leaves only background in it. A left shift pulls the row's
  // padding into view, so the pixels it vacates are made white as those of a right shift are.
  const int64_t W = Img.Width();
  for (int32_t i = 0; i < H; ++i) {
    const int32_t Delta = chk::narrow<int32_t>(rtl::Round(Slope * double(i - Mid)));
    Img.ShiftLine(i, Delta, White);
    for (int64_t x = std::max<int64_t>(W + Delta, 0); Delta < 0 && x < W; ++x) Img.SetPixelValue(int32_t(x), i, White);
  }
  Img.BlankUnusedPixel(true);
}
