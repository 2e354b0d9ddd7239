// The tilt of a black scan border's inner edge by a RANSAC line through one edge point per row
// (left, right) or column (top, bottom).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "image/blob_list.h"
#include "image/dibunit.h"
#include "numerics/RansacLINE.h"
#include "rtl/rounding.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

enum class TSide { Left, Right, Top, Bottom };

bool Vertical(TSide Side) { return Side == TSide::Left || Side == TSide::Right; }

// The strip around the band's inner edge, moved onto the band and clipped to the image.
TRect StripOf(const TDIB& D, TSide Side, double MaxAngle) {
  D.ImageRect();  // an empty image raises the overflow error
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  // The strip's width across the border is the drift of a line tilted by MaxAngle over the image's
  // length: with H = 1000 and MaxAngle = 5, S is about 0.087 and the strip is 87 columns wide.
  const long double S = std::sin(MaxAngle * Pi / 180);
  TRect R{};
  switch (Side) {
    case TSide::Left: {
      const int32_t A = D.FindBlackBorderLeft(0.5, 0);
      // G trims the strip's ends by the drift over the page beyond the border, (W - A) * S rows at
      // each end.
      const int32_t G = int32_t(rtl::Round((W - A) * S));
      // Move shifts the strip so it starts one pixel before the found border A, at most to the
      // middle; A = 40 gives Move 39, and A = 0 gives 0.
      const int32_t Move = std::max(0, std::min(A, W / 2) - 1);
      R = TRect{Move, G, int32_t(rtl::Round(H * S)) + Move, H - 1 - G};
      break;
    }
    case TSide::Right: {
      const int32_t E = D.FindBlackBorderRight(0.5, 0);
      const int32_t G = int32_t(rtl::Round((W - E) * S));
      // Move is zero or negative so that the strip's right edge lands one pixel past the border E:
      // with W = 2000 and E = 1960, Move is 1961 - 1999 = -38.
      const int32_t Move = std::max(std::min(E + 1, W - 1), W / 2) - (W - 1);
      R = TRect{W - 1 - int32_t(rtl::Round(H * S)) + Move, G, W - 1 + Move, H - 1 - G};
      break;
    }
    case TSide::Top: {
      const int32_t A = D.FindBlackBorderTop(0.5, 0);
      const int32_t F = int32_t(rtl::Round((H - A) * S));
      const int32_t Move = std::max(0, std::min(A, H / 2) - 1);
      R = TRect{F, Move, W - 1 - F, int32_t(rtl::Round(W * S)) - 1 + Move};
      break;
    }
    case TSide::Bottom: {
      const int32_t E = D.FindBlackBorderBottom(0.5, 0);
      const int32_t F = int32_t(rtl::Round((H - E) * S));
      const int32_t Move = std::max(std::min(E + 1, H - 1), H / 2) - (H - 1);
      R = TRect{F, H - 1 - int32_t(rtl::Round(W * S)) + Move, W - 1 - F, H - 1 + Move};
      break;
    }
  }
  // Clipping can leave the strip without area; FitBorder checks for that before cutting it out.
  return TRect{std::max(R.Left, 0), std::max(R.Top, 0), std::min(R.Right, W - 1), std::min(R.Bottom, H - 1)};
}

// A 1-bit copy of the strip, light specks inside the band filled when asked, its dark ends cut.
std::unique_ptr<TDIB> BinaryStrip(const TDIB& D, const TRect& Strip, TSide Side, bool HasWhiteNoise) {
  // Images that are not 1-bit become gray, through 24-bit when they are not 8-bit, and are then
  // thresholded with Otsu's method.
  std::unique_ptr<TDIB> S = D.GetSubImage(Strip, false);
  if (S->PixelFormat() != pf1bit) {
    if (S->PixelFormat() != pf8bit) {
      S->SetPixelFormat(pf24bit);
      S->TrueColorToGray256(gcLuminanceSaturated, true, true, true);
    }
    S->AutoThreshold(tmOtsuSafe, 0, 255, true, 0, 255);
  }
  if (HasWhiteNoise) {
    S->Thick(2);
    TBlobList Specks;
    S->SegmentBlob(ctStrong, 0, 0, 0, &Specks, S->GetWhiteValue());
    // MaxPoints is about one square millimetre of pixels (resolution / 25.4 per side), close to
    // 140 at 300 by 300; light blobs no heavier than this inside the band are painted black.
    const int64_t MaxPoints = rtl::Round(rtl::Round(D.XResolution()) / 25.4L * rtl::Round(D.YResolution()) / 25.4L);
    const int32_t LastX = int32_t(S->Width()) - 1, LastY = int32_t(S->Height()) - 1;
    for (int32_t I = 0; I < Specks.Count(); ++I) {
      const TBlobItem& B = *Specks.GetItem(I);
      // A light region that reaches the strip's outer edge is the page, not a speck.
      const bool Outer = (Side == TSide::Left && B.Rect.Left == 0) || (Side == TSide::Right && B.Rect.Right == LastX) ||
                         (Side == TSide::Top && B.Rect.Top == 0) || (Side == TSide::Bottom && B.Rect.Bottom == LastY);
      if (B.Wheight <= MaxPoints && !Outer) S->FillRect(B.Rect, uint32_t(S->GetBlackValue()));
    }
  }
  const int32_t W = int32_t(S->Width()), H = int32_t(S->Height());
  // Each end of the strip is cut to the band's first (last) black row (column), but never by more
  // than a third of the strip: with H = 900 and black starting at row 500, the top cut stops at
  // row 300.
  if (Vertical(Side))
    S->Crop(TRect{0, std::min(S->FindBlackBorderTop(0.5, 0), H / 3), W - 1,
                  std::max(S->FindBlackBorderBottom(0.5, 0), 2 * H / 3)});
  else
    S->Crop(TRect{std::min(S->FindBlackBorderLeft(0.5, 0), W / 3), 0,
                  std::max(S->FindBlackBorderRight(0.5, 0), 2 * W / 3), H - 1});
  return S;
}

// The angle of the fitted line in degrees (0 when it is not oblique) with the fitter's verdict.
struct TBorderFit {
  double Alpha = 0;
  double Slope = 0;
  double Intercept = 0;
  bool Oblique = false;
  int32_t Inliers = 0;
  int32_t Width = 0;  // of the cut strip
};

TBorderFit FitBorder(const TDIB& D, TSide Side, double MaxAngle, bool HasWhiteNoise, bool& Empty) {
  TBorderFit Fit;
  const TRect Strip = StripOf(D, Side, MaxAngle);
  // An empty strip returns a fit of all zeros; SideSkew then reports 0 without writing the slope
  // or the intercept.
  Empty = Strip.Right <= Strip.Left || Strip.Bottom <= Strip.Top;
  if (Empty) return Fit;
  std::unique_ptr<TDIB> S = BinaryStrip(D, Strip, Side, HasWhiteNoise);
  const int32_t W = int32_t(S->Width()), H = int32_t(S->Height());
  Fit.Width = W;
  TRansacLineFitting Fitter;
  Fitter.SelectionMethod = rsm_Every;
  switch (Side) {
    case TSide::Left:
      // One point per row: the count of black pixels from column 0 along the row is taken as the
      // edge's X, so a left or right border gives a near-vertical line.
      for (int32_t Y = 0; Y < H; ++Y) Fitter.AddPoint(S->CountBlackPixelsLine(0, Y, 1, 0), Y);
      break;
    case TSide::Right:
      // The right side mirrors the count from the last column, so X stays in the strip's own
      // columns.
      for (int32_t Y = 0; Y < H; ++Y) Fitter.AddPoint(W - 1 - S->CountBlackPixelsLine(W - 1, Y, -1, 0), Y);
      break;
    case TSide::Top:
      for (int32_t X = 0; X < W; ++X) Fitter.AddPoint(X, S->CountBlackPixelsLine(X, 0, 0, 1));
      break;
    case TSide::Bottom:
      for (int32_t X = 0; X < W; ++X) Fitter.AddPoint(X, H - 1 - S->CountBlackPixelsLine(X, H - 1, 0, -1));
      break;
  }
  Fitter.Execute();
  Fit.Inliers = Fitter.Inliers;
  Fit.Oblique = Fitter.BestLine.IsOblique();
  if (Fit.Oblique) {
    try {
      Fitter.BestLine.GetSlopeAndIntercept(Fit.Slope, Fit.Intercept);
      // Slope and intercept are in the coordinates of the cut strip, not of the image. A slope of
      // 0.0175 gives about -1 degree.
      Fit.Alpha = -std::atan(Fit.Slope) * 180 / Pi;
    } catch (const std::exception&) {
      // When the slope cannot be taken, the angle falls back to 0, but Oblique stays true.
      Fit.Alpha = 0;
    }
  }
  return Fit;
}

// The tilt from the vertical of a near-vertical line at Alpha degrees from the horizontal.
double FromVertical(double Alpha) {
  const double Sign = Alpha > 0 ? 1 : Alpha < 0 ? -1 : 0;
  // A near-vertical fit with Alpha = -89 (slope about 57) gives 1; Alpha 0 gives 0.
  return -Sign * (90 - std::fabs(Alpha));
}

double SideSkew(const TDIB& D, TSide Side, double MaxAngle, bool HasWhiteNoise, double* FoundSlope,
                double* FoundIntercept, double MinPointsPercentage) {
  bool Empty = false;
  const TBorderFit Fit = FitBorder(D, Side, MaxAngle, HasWhiteNoise, Empty);
  if (Empty) return 0;
  // Left and right sides skip the inlier threshold and never write the slope or the intercept.
  if (Vertical(Side)) return Fit.Oblique ? FromVertical(Fit.Alpha) : 0;
  // The comparison is strict: with a cut width of 2000 and 30 per cent, more than 600 inliers are
  // needed, and even 0 per cent needs at least one.
  const bool Accepted = Fit.Inliers > rtl::Round(Fit.Width * static_cast<long double>(MinPointsPercentage) / 100) && Fit.Oblique;
  if (FoundSlope) *FoundSlope = Accepted ? Fit.Slope : 0;
  if (FoundIntercept) *FoundIntercept = Accepted ? Fit.Intercept : 0;
  return Accepted ? Fit.Alpha : 0;
}

}  // namespace

double SkewOps::FindSkewBlackBorderLeft(double MaxAngle, bool HasWhiteNoise) const {
  return SideSkew(self(), TSide::Left, MaxAngle, HasWhiteNoise, nullptr, nullptr, 0);
}

double SkewOps::FindSkewBlackBorderRight(double MaxAngle, bool HasWhiteNoise) const {
  return SideSkew(self(), TSide::Right, MaxAngle, HasWhiteNoise, nullptr, nullptr, 0);
}

// Slope and intercept come back in the cut strip's coordinates, and both are 0 when the fit is
// rejected.
double SkewOps::FindSkewBlackBorderTop(double MaxAngle, bool HasWhiteNoise, double* FoundSlope,
                                       double* FoundIntercept, double MinPointsPercentage) const {
  return SideSkew(self(), TSide::Top, MaxAngle, HasWhiteNoise, FoundSlope, FoundIntercept, MinPointsPercentage);
}

double SkewOps::FindSkewBlackBorderBottom(double MaxAngle, bool HasWhiteNoise, double* FoundSlope,
                                          double* FoundIntercept, double MinPointsPercentage) const {
  return SideSkew(self(), TSide::Bottom, MaxAngle, HasWhiteNoise, FoundSlope, FoundIntercept, MinPointsPercentage);
}
