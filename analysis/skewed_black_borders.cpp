// Skewed black borders by fans of lines: from points on the edge of the area inside a border,
// lines that stay dark run inside the border band, and the farthest of them shows how far the
// band's boundary moves across the page.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "analysis/messages.h"
#include "image/dibunit.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"

// ---- Line callbacks ---------------------------------------------------------------------------

void CountLinePixels1Bit(int32_t X, int32_t Y, void* CustomData) {
  auto& Data = *static_cast<TLineCountData*>(CustomData);
  const uint8_t Byte = Data.Image->ScanLine(Y)[X >> 3];
  if (((Byte >> (7 - (X & 7))) & 1) == Data.Min) ++Data.Count;
}

void CountLinePixelsInRange8Bit(int32_t X, int32_t Y, void* CustomData) {
  auto& Data = *static_cast<TLineCountData*>(CustomData);
  const int32_t v = Data.Image->ScanLine(Y)[X];
  if (v >= Data.Min && v <= Data.Max) ++Data.Count;
}

void CountLinePixelsInRange24Bit(int32_t X, int32_t Y, void* CustomData) {
  auto& Data = *static_cast<TLineCountData*>(CustomData);
  const uint8_t* p = Data.Image->ScanLine(Y) + 3 * int64_t(X);
  const int32_t v = ColorToGray(p[0], p[1], p[2], Data.Mode);
  if (v >= Data.Min && v <= Data.Max) ++Data.Count;
}

namespace {

enum class TFanSide { Top, Bottom, Left, Right };

// The light class of the lines and the dark class of the edge halves of one image.
class TFanCounter {
public:
  TFanCounter(const TDIB& D, bool PaletteDark) : FImage(D) {
    FData = {&D, 0, 0, 0, gcLuminanceSaturated};
    switch (D.PixelFormat()) {
      case pf1bit:
        FProc = CountLinePixels1Bit;
        FData.Min = D.GetWhiteValue();
        break;
      case pf8bit:
        FProc = CountLinePixelsInRange8Bit;
        if (D.GetWhiteValue() != 0) FData.Min = 128, FData.Max = 255;
        else FData.Min = 0, FData.Max = 128;
        FDarkIsLight = PaletteDark && D.GetBlackValue() == 255;
        break;
      case pf24bit:
        FProc = CountLinePixelsInRange24Bit;
        FData.Min = 128, FData.Max = 255;
        break;
      default: throw rtl::Exception(msgBitDepthUnsupported);
    }
  }

  int32_t Light(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    FData.Count = 0;
    // The walk only visits the pixels; the callbacks read them.
    const_cast<TDIB&>(FImage).ExecProcForPixelInLine(X1, Y1, X2, Y2, FProc, &FData);
    return FData.Count;
  }

  // Dark pixels of Length pixels from (X, Y) along a row or down a column.
  int32_t Dark(bool Row, int32_t X, int32_t Y, int32_t Length) const {
    if (Length <= 0) return 0;
    int32_t n = 0;
    switch (FImage.PixelFormat()) {
      case pf1bit: {
        const uint8_t Black = uint8_t(FImage.GetBlackValue());
        n = Row ? FImage.CountHPixelSegment1Bit(X, Y, Length, Black) : FImage.CountVPixelSegment1Bit(X, Y, Length, Black);
        break;
      }
      case pf8bit:
        n = Row ? FImage.CountHPixelSegmentUnderThreshold8Bit(X, Y, Length, 128)
                : FImage.CountVPixelSegmentUnderThreshold8Bit(X, Y, Length, 128);
        if (FDarkIsLight) n = Length - n;
        break;
      default:
        n = Row ? FImage.CountHPixelSegmentUnderThreshold24Bit(X, Y, Length, 128, gcLuminanceSaturated)
                : FImage.CountVPixelSegmentUnderThreshold24Bit(X, Y, Length, 128, gcLuminanceSaturated);
    }
    return n;
  }

private:
  const TDIB& FImage;
  TLineProc FProc = nullptr;
  TLineCountData FData{};
  bool FDarkIsLight = false;
};

// InternalRect grown by a pixel where it can, then kept inside the image so that no fan starts
// or ends outside it.
TRect WorkingRect(const TDIB& D, TRect R) {
  const int32_t W1 = int32_t(chk::last(D.Width())), H1 = int32_t(chk::last(D.Height()));
  if (R.Top > 0) --R.Top;
  if (R.Bottom < H1) ++R.Bottom;
  if (R.Left > 0) --R.Left;
  if (R.Right < W1) ++R.Right;
  R.Left = std::clamp(R.Left, 0, W1);
  R.Right = std::clamp(R.Right, 0, W1);
  R.Top = std::clamp(R.Top, 0, H1);
  R.Bottom = std::clamp(R.Bottom, 0, H1);
  return R;
}

// The fans of one side. Along runs over the edge line (Lo .. Hi), Across from the edge line
// inward by Dir. FromLo is the mark of the fan cast from the Lo end (step toward Hi), FromHi
// that of the fan from the Hi end; both move only inward from their start values.
void CastFans(const TDIB& D, TFanCounter& C, const TRect& R, TFanSide Side, double WhitePercent, double MaxAngle,
              int32_t& FromLo, int32_t& FromHi) {
  const bool Horz = Side == TFanSide::Top || Side == TFanSide::Bottom;
  const int32_t Lo = Horz ? R.Left : R.Top, Hi = Horz ? R.Right : R.Bottom;
  const int32_t Edge = Side == TFanSide::Top ? R.Top : Side == TFanSide::Bottom ? R.Bottom
                       : Side == TFanSide::Left ? R.Left : R.Right;
  const int32_t Dir = Side == TFanSide::Top || Side == TFanSide::Left ? 1 : -1;
  const int32_t Extent = int32_t(Horz ? D.Width() : D.Height());
  const int32_t AcrossLast = int32_t(Horz ? D.Height() : D.Width()) - 1;
  const double s = std::sin(MaxAngle * std::numbers::pi / 180);
  const int64_t Reach = rtl::Round(static_cast<long double>(Extent) * s);
  // The far end of the fan's lines, kept inside the image.
  const int64_t FarRaw = Edge + Dir * Reach;
  const int32_t Far = int32_t(std::clamp<int64_t>(FarRaw, Dir > 0 ? Edge - 1 : 0, Dir > 0 ? AcrossLast : Edge + 1));
  const int32_t q = (Hi - Lo + 1) / 4, Half = (Hi - Lo + 1) / 2;
  auto Line = [&](int32_t a1, int32_t a2, int32_t c) {
    return Horz ? C.Light(a1, Edge, a2, c) : C.Light(Edge, a1, c, a2);
  };
  const int32_t DLo = Horz ? C.Dark(true, Lo, Edge, Half) : C.Dark(false, Edge, Lo, Half);
  const int32_t DHi = Horz ? C.Dark(true, Lo + Half, Edge, Half) : C.Dark(false, Edge, Lo + Half, Half);
  auto Fan = [&](int32_t a0, int32_t Target, int64_t Limit, int32_t& Mark) {
    for (int32_t c = Edge; Dir > 0 ? c <= Far : c >= Far; c += Dir) {
      if (Line(a0, Target, c) > Limit) return;
      if (Dir > 0 ? c > Mark : c < Mark) Mark = c;
    }
  };
  // On a tilted border the darker half of the edge line is where the band is thicker: the fans
  // aim there, and lines aimed at the thin end would leave the band at once.
  if (DLo < DHi) {
    for (int32_t a0 = Lo; a0 <= Lo + q; ++a0)
      Fan(a0, Hi, rtl::Round(static_cast<long double>(Hi - a0 + 1) * WhitePercent / 100), FromLo);
  } else if (DHi < DLo) {
    for (int32_t a0 = Hi; a0 >= Hi - q; --a0)
      Fan(a0, Lo, rtl::Round(static_cast<long double>(WhitePercent) * (a0 - Lo + 1) / 100), FromHi);
  }
}

// arcsin(Num / Den) in degrees; 0 without extent, the ratio held to -1 .. 1.
double AsinDegrees(double Num, double Den) {
  if (Den == 0) return 0;
  const double F = std::clamp(Num / Den, -1.0, 1.0);
  if (F == 1 || F == -1) return F * 90;
  return std::atan(F / std::sqrt(1 - F * F)) * 180 / std::numbers::pi;
}

double SideTilt8Bit(const TDIB& D, double WhitePercent, TRect R, double MaxAngle, TFanSide Side) {
  // The 8-bit counters would read past the rows of a narrower format.
  D.RequireFormat(pf8bit);
  if (R.Right == 0) R.Right = int32_t(chk::last(D.Width()));
  if (R.Bottom == 0) R.Bottom = int32_t(chk::last(D.Height()));
  R = WorkingRect(D, R);
  TFanCounter C(D, false);
  const int32_t Start = Side == TFanSide::Top ? R.Top : Side == TFanSide::Bottom ? R.Bottom
                        : Side == TFanSide::Left ? R.Left : R.Right;
  int32_t A = Start, B = Start;
  CastFans(D, C, R, Side, WhitePercent, MaxAngle, A, B);
  if (Side == TFanSide::Left || Side == TFanSide::Right) return AsinDegrees(A - B, R.Bottom - R.Top);
  return AsinDegrees(B - A, R.Right - R.Left);
}

}  // namespace

void BorderOps::FindBlackBorderPoints(double WhitePercent, double MaxAngle, const TRect& InternalRect, TPoint& P1,
                                      TPoint& P2, TPoint& P3, TPoint& P4) const {
  const TDIB& D = self();
  const TRect R = WorkingRect(D, InternalRect);
  TFanCounter C(D, true);
  P1 = Point(R.Left, R.Top);
  P2 = Point(R.Right, R.Top);
  P3 = Point(R.Right, R.Bottom);
  P4 = Point(R.Left, R.Bottom);
  CastFans(D, C, R, TFanSide::Top, WhitePercent, MaxAngle, P2.Y, P1.Y);
  CastFans(D, C, R, TFanSide::Bottom, WhitePercent, MaxAngle, P3.Y, P4.Y);
  CastFans(D, C, R, TFanSide::Left, WhitePercent, MaxAngle, P4.X, P1.X);
  CastFans(D, C, R, TFanSide::Right, WhitePercent, MaxAngle, P3.X, P2.X);
}

double BorderOps::FindSkewBlackBorderLeft8bit(double WhitePercent, const TRect& InternalRect, double MaxAngle) const {
  return SideTilt8Bit(self(), WhitePercent, InternalRect, MaxAngle, TFanSide::Left);
}
double BorderOps::FindSkewBlackBorderTop8bit(double WhitePercent, const TRect& InternalRect, double MaxAngle) const {
  return SideTilt8Bit(self(), WhitePercent, InternalRect, MaxAngle, TFanSide::Top);
}
double BorderOps::FindSkewBlackBorderRight8bit(double WhitePercent, const TRect& InternalRect, double MaxAngle) const {
  return SideTilt8Bit(self(), WhitePercent, InternalRect, MaxAngle, TFanSide::Right);
}
double BorderOps::FindSkewBlackBorderBottom8bit(double WhitePercent, const TRect& InternalRect,
                                                double MaxAngle) const {
  return SideTilt8Bit(self(), WhitePercent, InternalRect, MaxAngle, TFanSide::Bottom);
}

double BorderOps::DetectSkewUsingBlackBorders(double MaxWhitePercent, double MaxAngle, double& HSkewAngle,
                                              double& VSkewAngle) const {
  const TRect R = FindBlackBorder(MaxWhitePercent, 0);
  TPoint P1, P2, P3, P4;
  FindBlackBorderPoints(MaxWhitePercent, MaxAngle, R, P1, P2, P3, P4);
  const double Top = AsinDegrees(P1.Y - P2.Y, double(R.Right) - R.Left);
  const double Bottom = AsinDegrees(P4.Y - P3.Y, double(R.Right) - R.Left);
  const double Left = AsinDegrees(P4.X - P1.X, double(R.Bottom) - R.Top);
  const double Right = AsinDegrees(P3.X - P2.X, double(R.Bottom) - R.Top);
  HSkewAngle = std::fabs(Bottom) >= std::fabs(Top) ? Bottom : Top;
  VSkewAngle = std::fabs(Left) >= std::fabs(Right) ? Left : Right;
  return CombinedBorderSkew(HSkewAngle, VSkewAngle);
}

double CombinedBorderSkew(double HSkewAngle, double VSkewAngle) {
  if ((HSkewAngle < 0 && VSkewAngle > 0) || (HSkewAngle > 0 && VSkewAngle < 0)) return 0;
  return (HSkewAngle + VSkewAngle) / 2;
}

TRect SkewedBorderFromCorners(const TPoint& P1, const TPoint& P2, const TPoint& P3, const TPoint& P4,
                              TAggressivity Aggressivity) {
  switch (Aggressivity) {
    case aLow:
      return TRect{std::min(P1.X, P4.X), std::min(P1.Y, P2.Y), std::max(P2.X, P3.X), std::max(P3.Y, P4.Y)};
    case aHigh:
      return TRect{std::max(P1.X, P4.X), std::max(P1.Y, P2.Y), std::min(P2.X, P3.X), std::min(P3.Y, P4.Y)};
    default:
      return TRect{(P1.X + P4.X) / 2, (P1.Y + P2.Y) / 2, (P2.X + P3.X) / 2, (P3.Y + P4.Y) / 2};
  }
}

TRect BorderOps::FindSkewedBlackBorder(double WhitePercent, TAggressivity Aggressivity) const {
  const TDIB& D = self();
  const TRect R = FindBlackBorder(WhitePercent, 0);
  if (D.PixelFormat() != pf8bit) return R;
  TPoint P1, P2, P3, P4;
  FindBlackBorderPoints(WhitePercent, 10, R, P1, P2, P3, P4);
  return SkewedBorderFromCorners(P1, P2, P3, P4, Aggressivity);
}
