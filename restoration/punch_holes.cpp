// Punch-hole removal: binder holes found in bands along the page edges, kept when their
// spacing matches a hole pattern, painted with the paper colour.
#include "restoration/punch_holes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "analysis/messages.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/rect_helpers.h"
#include "restoration/messages.h"
#include "restoration/restoration_ops.h"
#include "rtl/checked.h"
#include "rtl/fpu.h"
#include "rtl/rounding.h"

namespace {

constexpr long double Pi = std::numbers::pi_v<long double>;

// In 64 bits: a length far beyond the page must not wrap round to a small or negative one.
int64_t Pixels(int32_t Dpi, double Inches) { return rtl::Round(static_cast<long double>(Dpi) * Inches); }

struct TCircle {
  double X, Y, R;
};
// In 64 bits, a rectangle of any coordinates has its exact centre and radius.
TCircle CircleOf(const TRect& Rect) {
  const TRect64 A(Rect);
  return TCircle{(A.Left + A.Right) / 2.0, (A.Top + A.Bottom) / 2.0, A.Width() / 2.0};
}
double Distance(const TCircle& A, const TCircle& B) { return std::hypot(A.X - B.X, A.Y - B.Y); }

TRect BandOfSide(const TDIB& D, int32_t Side, double MaxBorderDistance) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  const int64_t BX = Pixels(D.XResolution(), MaxBorderDistance), BY = Pixels(D.YResolution(), MaxBorderDistance);
  const auto Edge = [](int64_t v) { return chk::narrow<int32_t>(v); };
  switch (Side) {
    case 1: return TRect{0, 0, Edge(std::min<int64_t>(BX, W - 1)), H - 1};
    case 2: return TRect{0, 0, W - 1, Edge(std::min<int64_t>(BY, H - 1))};
    case 4: return TRect{Edge(std::max<int64_t>(W - 1 - BX, 0)), 0, W - 1, H - 1};
    default: return TRect{0, Edge(std::max<int64_t>(H - 1 - BY, 0)), W - 1, H - 1};
  }
}

// The band cut out and made binary, so that ink and holes are black.
std::unique_ptr<TDIB> BinaryBand(const TDIB& D, const TRect& Band) {
  auto B = D.GetSubImage(Band, false);
  if (B->PixelFormat() != pf1bit) B->AutoThreshold(tmOtsu, 0, 255, true, 0, 255);
  return B;
}

// The paper colour as the raw value SetPixelRGB would store for it: GetBackGroundColor gives
// a packed colour with red lowest, which 32-bit pixels store with blue lowest.
uint32_t PaperValue(const TDIB& D) {
  const uint32_t C = uint32_t(D.GetBackGroundColor());
  const tagRGBQUAD Q{uint8_t(C >> 16), uint8_t(C >> 8), uint8_t(C), 0};
  if (D.PixelFormat() != pf32bit) return C;
  return uint32_t(Q.rgbBlue) | uint32_t(Q.rgbGreen) << 8 | uint32_t(Q.rgbRed) << 16;
}

// The spacing bit of a distance in inches, 0 when no window holds it.
int32_t SpacingBit(double Inches) {
  if (Inches >= 3.0 && Inches <= 3.3) return 1;
  if (Inches >= 4.1 && Inches <= 4.4) return 2;
  if (Inches >= 0.68 && Inches <= 0.96) return 4;
  if (Inches >= 2.6 && Inches <= 2.9) return 8;
  return 0;
}

// Tags every pair of holes with its spacing bit. The earlier detector compares signed
// differences, the current one absolute ones.
void TagSpacings(const TDIB& D, TBlobList& Holes, bool Signed) {
  const double DpiX = D.XResolution(), DpiY = D.YResolution();
  for (int32_t i = 0; i < Holes.Count(); ++i)
    for (int32_t j = 0; j < Holes.Count(); ++j) {
      if (i == j) continue;
      TBlobItem& A = *Holes.GetItem(i);
      TBlobItem& B = *Holes.GetItem(j);
      int32_t dx = A.XCentroid - B.XCentroid, dy = A.YCentroid - B.YCentroid;
      double Inches;
      if (Signed) {
        Inches = dx > dy ? dx / DpiX : dy / DpiY;
      } else {
        dx = std::abs(dx);
        dy = std::abs(dy);
        Inches = dy >= dx ? dy / DpiY : dx / DpiX;
      }
      const int32_t Bit = SpacingBit(Inches);
      A.Tag |= Bit;
      B.Tag |= Bit;
    }
}

// Paints the holes of every pattern of Style that the tags match; returns the pattern bits.
int32_t PaintPatterns(TDIB& D, const TBlobList& Holes, int32_t Style, bool Grown) {
  int32_t N[9] = {};
  for (int32_t i = 0; i < Holes.Count(); ++i)
    for (int32_t Bit : {1, 2, 4, 8})
      if (Holes.GetItem(i)->Tag & Bit) ++N[Bit];
  auto Paint = [&](int32_t Bits) {
    for (int32_t i = 0; i < Holes.Count(); ++i) {
      const TBlobItem& Item = *Holes.GetItem(i);
      if (Bits != 0 && (Item.Tag & Bits) == 0) continue;
      if (Grown)
        FillEllipseInRectGrown(D, Item.Rect, PaperValue(D));
      else
        FillEllipseInRect(D, Item.Rect, PaperValue(D));
    }
  };
  int32_t Result = 0;
  if (Style == 0) Paint(0);
  if ((Style & 1) && N[1] == 2) Paint(1), Result |= 1;
  if ((Style & 2) && N[1] == 4) Paint(1), Result |= 2;
  if ((Style & 4) && N[2] == 3) Paint(2), Result |= 4;
  if ((Style & 8) && N[8] == 2 && N[4] == 0) Paint(8), Result |= 8;
  if ((Style & 16) && N[8] == 3 && N[4] == 0) Paint(8), Result |= 16;
  if ((Style & 32) && N[8] == 2 && N[4] == 2) Paint(8 | 4), Result |= 32;
  return Result;
}

// Candidate squares of the band whose black count fits a diameter and whose ring score is
// high enough, merged so that one disk ends as one item.
void FindHoles(const TDIB& Band, int32_t MinD, int32_t MaxD, const std::vector<int32_t>& Least,
               const std::vector<int32_t>& Greatest, double MaxNoisePercent, TBlobList& Holes) {
  const auto Integral = Band.GetIntegralImage();
  auto I = [&](int32_t X, int32_t Y) { return int64_t(Integral->GetPixelValue(X, Y)); };
  const int32_t BW = int32_t(Band.Width()), BH = int32_t(Band.Height());
  for (int32_t X = MinD; X < BW; ++X)
    for (int32_t Y = MinD; Y < BH; ++Y)
      for (int32_t D = MaxD; D >= MinD; --D) {
        const int32_t X0 = X - D, Y0 = Y - D;
        if (X0 < 0 || Y0 < 0) continue;
        const int64_t Count = I(X, Y) + I(X0, Y0) - I(X, Y0) - I(X0, Y);
        if (Count < Least[size_t(D - MinD)] || Count > Greatest[size_t(D - MinD)]) continue;
        const TRect Square{X0 + 1, Y0 + 1, X, Y};
        const double Score = PunchHoleScore(Band, Square);
        if (Score < 100 - MaxNoisePercent) continue;
        const int32_t Tag = int32_t(rtl::Round(static_cast<long double>(Score) * 100));
        const int32_t CX = (Square.Left + Square.Right) / 2, CY = (Square.Top + Square.Bottom) / 2;
        bool Merged = false;
        for (int32_t i = 0; i < Holes.Count() && !Merged; ++i) {
          TBlobItem& Item = *Holes.GetItem(i);
          if (CircleIntersectionArea(Square, Item.Rect) < 1) continue;
          Merged = true;
          if (CircleInCircle(Square, Item.Rect)) continue;
          if (CircleInCircle(Item.Rect, Square) ||
              CircleAreaOfRect(Square) * Score > CircleAreaOfRect(Item.Rect) * double(Item.Tag) / 100) {
            Item.Rect = Square;
            Item.XCentroid = CX;
            Item.YCentroid = CY;
            Item.Tag = Tag;
          }
        }
        if (!Merged) {
          const int32_t Index = Holes.AddRect(Square, int32_t(Count), CX, CY, 0, 0);
          Holes.GetItem(Index)->Tag = Tag;
        }
      }
}

}  // namespace

double PunchHoleScore(const TDIB& Image, const TRect& Rect) {
  const int32_t W = int32_t(Image.Width()), H = int32_t(Image.Height());
  const TCircle C = CircleOf(Rect);
  const double r = C.R, cx = C.X, cy = C.Y;
  double R = 1.1 * r;
  if (R - r < 2.0) R = r + 2.0;
  const int64_t m = rtl::Round(R - r), r2 = rtl::Round(r * r), R2 = rtl::Round(R * R);
  const int32_t Black = Image.GetBlackValue(), White = Image.GetWhiteValue();
  int64_t Count = 0;
  for (int64_t X = std::max<int64_t>(Rect.Left - m, 0); X <= std::min<int64_t>(Rect.Right + m, W - 1); ++X)
    for (int64_t Y = std::max<int64_t>(Rect.Top - m, 0); Y <= std::min<int64_t>(Rect.Bottom + m, H - 1); ++Y) {
      const int64_t s = rtl::Round((cx - X) * (cx - X)) + rtl::Round((cy - Y) * (cy - Y));
      if (s > R2) continue;
      const int32_t V = Image.GetPixelValue(int32_t(X), int32_t(Y));
      if (s <= r2 ? V == Black : V == White) ++Count;
    }
  return double(Count) * 100 / (double(R2) * double(Pi));
}

int32_t CircleAreaOfRect(const TRect& Rect) {
  const int64_t a = (int64_t(Rect.Right) - Rect.Left + 1) / 2;
  return chk::narrow<int32_t>(rtl::Round(static_cast<long double>(a * a) * Pi));
}

bool CircleInCircle(const TRect& A, const TRect& B) {
  const TCircle CA = CircleOf(A), CB = CircleOf(B);
  const double d = Distance(CA, CB);
  return d <= CA.R + CB.R && d <= std::abs(CB.R - CA.R) && CA.R <= CB.R;
}

int32_t CircleIntersectionArea(const TRect& A, const TRect& B) {
  const TCircle CA = CircleOf(A), CB = CircleOf(B);
  const double d = Distance(CA, CB), rA = CA.R, rB = CB.R;
  if (d > rA + rB) return 0;
  if (d <= std::abs(rA - rB)) {
    const double r = std::min(rA, rB);
    return chk::narrow<int32_t>(rtl::Round(static_cast<long double>(r * r) * Pi));
  }
  // Rounding may carry the cosines a hair past 1.
  const double CosB = std::clamp((d * d + rB * rB - rA * rA) / (2 * d * rB), -1.0, 1.0);
  const double CosA = std::clamp((rA * rA + d * d - rB * rB) / (2 * d * rA), -1.0, 1.0);
  const double ThetaB = 2 * std::acos(CosB), ThetaA = 2 * std::acos(CosA);
  const double Area = 0.5 * rB * rB * (ThetaB - std::sin(ThetaB)) + 0.5 * rA * rA * (ThetaA - std::sin(ThetaA));
  return chk::narrow<int32_t>(rtl::Round(Area));
}

namespace {

// The ellipse with the centre of R and the rays Ceil(XSpan / 2) and Ceil(YSpan / 2), all worked
// out in 64 bits; rays beyond 32 bits are refused before anything is painted.
void FillEllipseOf(TDIB& Image, const TRect64& R, int64_t XSpan, int64_t YSpan, uint32_t Color) {
  const auto Ray = [](int64_t Span) { return chk::narrow<int32_t>(int64_t(std::ceil(Span / 2.0))); };
  const int32_t XRay = Ray(XSpan), YRay = Ray(YSpan);
  Image.FillEllipse(TPoint{int32_t((R.Left + R.Right) / 2), int32_t((R.Top + R.Bottom) / 2)}, XRay, YRay, -1.0, Color);
}

}  // namespace

void FillEllipseInRect(TDIB& Image, const TRect& Rect, uint32_t Color) {
  const TRect64 R(Rect);
  FillEllipseOf(Image, R, R.Width(), R.Height(), Color);
}

void FillEllipseInRectGrown(TDIB& Image, const TRect& Rect, uint32_t Color) {
  TRect64 G(Rect);
  if (G.Left > 0) --G.Left;
  if (G.Top > 0) --G.Top;
  if (G.Right < int64_t(Image.Width()) - 1) ++G.Right;
  if (G.Bottom < int64_t(Image.Height()) - 1) ++G.Bottom;
  FillEllipseOf(Image, G, G.Width() - 1, G.Height() - 1, Color);
}

int32_t RestorationOps::RemovePunchHoles(int32_t Sides, int32_t Style, double MaxBorderDistance,
                                         double MinDiameter, double MaxDiameter, double MaxNoisePercent) {
  TDIB& D = self();
  D.RequireImage();
  return rtl::FpuGuarded([&] {
    const int32_t DpiX = D.XResolution(), DpiY = D.YResolution();
    if (DpiX == 0 || DpiY == 0) throw EHalvenmoricException(msgInvalidImageResolution);
    // No hole is narrower than a pixel or wider than the page.
    const int64_t Widest = std::min(D.Width(), D.Height());
    auto Diameter = [&](double V) {
      const long double Size = V > 0 ? static_cast<long double>(DpiX) * V : std::abs(static_cast<long double>(V));
      // Compared before rounding, which a size beyond 64 bits could not survive.
      if (!(Size < Widest + 1) || rtl::Round(Size) < 1 || rtl::Round(Size) > Widest)
        throw EHalvenmoricException(msgInvalidPunchDiameter);
      return int32_t(rtl::Round(Size));
    };
    const int32_t MinD = Diameter(MinDiameter), MaxD = Diameter(MaxDiameter);
    // The tables have MaxD - MinD + 1 entries; a negative size cannot be made.
    if (MaxD < MinD - 1) throw rtl::ERangeError();
    std::vector<int32_t> Least, Greatest;
    for (int32_t Dm = MinD; Dm <= MaxD; ++Dm) {
      const double A = double(rtl::Round(static_cast<long double>(Dm / 2.0) * (Dm / 2.0) * Pi));
      Least.push_back(int32_t(rtl::Round((1 - MaxNoisePercent / 100.0) * A)));
      Greatest.push_back(int32_t(rtl::Round((MaxNoisePercent / 100.0 + 1) * A)));
    }
    int32_t Result = 0;
    for (int32_t Side : {1, 2, 4, 8}) {
      if ((Sides & Side) == 0) continue;
      const TRect Band = BandOfSide(D, Side, MaxBorderDistance);
      const auto B = BinaryBand(D, Band);
      TBlobList Holes;
      if (MaxD >= MinD) FindHoles(*B, MinD, MaxD, Least, Greatest, MaxNoisePercent, Holes);
      for (int32_t i = 0; i < Holes.Count(); ++i) {
        TBlobItem& Item = *Holes.GetItem(i);
        // Centroids stay in band coordinates: only their differences count.
        Item.Rect = TRect{Item.Rect.Left + Band.Left, Item.Rect.Top + Band.Top, Item.Rect.Right + Band.Left,
                          Item.Rect.Bottom + Band.Top};
        Item.Tag = 0;
      }
      TagSpacings(D, Holes, false);
      Result |= PaintPatterns(D, Holes, Style, false);
    }
    return Result;
  });
}

int32_t RestorationOps::RemovePunchHolesOld(int32_t Sides, int32_t Style, double MaxBorderDistance,
                                            double Diameter) {
  TDIB& D = self();
  D.RequireImage();
  const int32_t DpiX = D.XResolution(), DpiY = D.YResolution();
  // Sized in 64 bits and held to 32: a size far beyond the page must not wrap round to a hole's.
  auto Size = [&](int32_t Dpi, double Factor) {
    const int64_t S = rtl::Round(static_cast<long double>(Dpi) * Diameter * Factor);
    return int32_t(std::clamp<int64_t>(S, INT32_MIN, INT32_MAX));
  };
  const int32_t MinW = Size(DpiX, 0.66), MinH = Size(DpiY, 0.66), MaxW = Size(DpiX, 1.33), MaxH = Size(DpiY, 1.33);
  int32_t Result = 0;
  for (int32_t Side : {1, 2, 4, 8}) {
    if ((Sides & Side) == 0) continue;
    const TRect Band = BandOfSide(D, Side, MaxBorderDistance);
    const auto B = BinaryBand(D, Band);
    const int32_t BW = int32_t(B->Width()), BH = int32_t(B->Height());
    const int32_t Black = B->GetBlackValue(), White = B->GetWhiteValue();
    // Erase black runs too short to cross a hole, first along rows, then down columns.
    const double RowLimit = DpiX * Diameter / 10.0, ColumnLimit = DpiY * Diameter / 10.0;
    for (int32_t Y = 0; Y < BH; ++Y)
      for (int32_t X = 0; X < BW - 1;) {
        int32_t Run = 0;
        while (X + Run < BW && B->GetPixelValue(X + Run, Y) == Black) ++Run;
        if (Run == 0) {
          ++X;
          continue;
        }
        if (Run < RowLimit) B->DrawLine(X, Y, X + Run - 1, Y, White);
        X += Run;
      }
    for (int32_t X = 0; X < BW; ++X)
      for (int32_t Y = 0; Y < BH - 1;) {
        int32_t Run = 0;
        while (Y + Run < BH && B->GetPixelValue(X, Y + Run) == Black) ++Run;
        if (Run == 0) {
          ++Y;
          continue;
        }
        if (Run < ColumnLimit) B->DrawLine(X, Y, X, Y + Run - 1, White);
        Y += Run;
      }
    TBlobList Holes;
    B->SegmentBlobRect(B->ImageRect(), MinW, MinH, 0, 50, &Holes, -1);
    Holes.RemoveByMaxSize(MaxW, MaxH);
    for (int32_t i = 0; i < Holes.Count(); ++i) {
      TBlobItem& Item = *Holes.GetItem(i);
      Item.Rect = TRect{Item.Rect.Left + Band.Left, Item.Rect.Top + Band.Top, Item.Rect.Right + Band.Left,
                        Item.Rect.Bottom + Band.Top};
      Item.XCentroid = (Item.Rect.Left + Item.Rect.Right) / 2;
      Item.YCentroid = (Item.Rect.Top + Item.Rect.Bottom) / 2;
      Item.Tag = 0;
    }
    TagSpacings(D, Holes, true);
    Result |= PaintPatterns(D, Holes, Style, true);
  }
  return Result;
}
