// Template search and the offsets between two images of the same content.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "image/dibunit.h"
#include "image/messages.h"
#include "image/rect_helpers.h"
#include "platform/global_memory.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"

namespace {

// The ink band and the integral image both target searches test a window against.
class TInkBand {
public:
  TInkBand(const TDIB& Image, const TDIB& Target, int32_t MinSimilarityPercent)
      : FIntegral(Image.GetIntegralImage()), FW(int32_t(Image.Width())), FH(int32_t(Image.Height())) {
    const int64_t Area = int64_t(Target.Width()) * Target.Height();
    const int64_t B = Target.CountBlackPixels(Target.ImageRect());
    FMin = rtl::Round(MinSimilarityPercent / 100.0L * B);
    FMax = Area - rtl::Round(MinSimilarityPercent / 100.0L * (Area - B));
    FTW = int32_t(Target.Width());
    FTH = int32_t(Target.Height());
  }
  // Whether the black count of the window at (X, Y), clipped to the image, lies in the band.
  bool Passes(int32_t X, int32_t Y) const {
    const TRect R{std::max(X, 0), std::max(Y, 0), std::min(X + FTW - 1, FW - 1), std::min(Y + FTH - 1, FH - 1)};
    const int64_t Ink = R.Left > R.Right || R.Top > R.Bottom ? 0 : FIntegral->CountPixelsAsIntegralImage(R);
    return Ink >= FMin && Ink <= FMax;
  }

private:
  std::unique_ptr<TDIB> FIntegral;
  int32_t FW, FH, FTW = 0, FTH = 0;
  int64_t FMin = 0, FMax = 0;
};

// The preferred position of both target searches, refused when it lies beyond 32 bits (an
// inverted Roi spanning most of the plane).
TPoint PreferredPosition(const TRect& Roi, const TDIB& Target) {
  const TRect64 R(Roi);
  return TPoint{chk::narrow<int32_t>((R.Width() - int64_t(Target.Width())) / 2),
                chk::narrow<int32_t>((R.Height() - int64_t(Target.Height())) / 2)};
}

// Squared distance of (X, Y), a position near the image, from C. A Roi beyond the image may set
// C near the ends of the 32-bit range, so each square may reach 2^62 and the sum needs all 64
// bits.
uint64_t DistanceSquared(int64_t X, int64_t Y, const TPoint& C) {
  return uint64_t((X - C.X) * (X - C.X)) + uint64_t((Y - C.Y) * (Y - C.Y));
}

// Pixels of value 0 in D: where two images combined by exclusive or agree.
int64_t AgreeingPixels(const TDIB& D) { return D.CalcHistoOnPixels(D.ImageRect(), gcWeighed)[0]; }

// Frees a projection block on every way out.
struct TBlockGuard {
  platform::HGLOBAL H = 0;
  ~TBlockGuard() {
    if (H != 0) platform::GlobalFree(H);
  }
};

}  // namespace

TPoint PageOps::FindTargetByPixelMatch(const TDIB& Target, TRect Roi, int32_t MinSimilarityPercent,
                                       double& SimilarityPercentage) const {
  const TDIB& D = self();
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  const int32_t TW = int32_t(Target.Width()), TH = int32_t(Target.Height());
  const TPoint C = PreferredPosition(Roi, Target);
  TPoint Result = C;
  SimilarityPercentage = 0;
  int64_t Best = int64_t(TW) * TH;
  uint64_t BestDist = 0;
  const TInkBand Band(D, Target, MinSimilarityPercent);
  // A template wholly off the image mismatches in every pixel, which never wins: the positions
  // tried are those of Roi from one template size before the image to its end.
  const TRect Tried = TRect64(Roi).ClippedTo(TRect64{-int64_t(TW), -int64_t(TH), W - 1, H - 1}).Narrow();
  for (int32_t X = Tried.Left; X <= Tried.Right; ++X)
    for (int32_t Y = Tried.Top; Y <= Tried.Bottom; ++Y) {
      if (!Band.Passes(X, Y)) continue;
      int64_t R = 0;
      for (int32_t TX = 0; TX < TW; ++TX) {
        if (X + TX < 0 || X + TX > W - 1) {
          R += TH;
          continue;
        }
        for (int32_t TY = 0; TY < TH; ++TY)
          if (Y + TY < 0 || Y + TY > H - 1 || D.GetPixelValue(X + TX, Y + TY) != Target.GetPixelValue(TX, TY)) ++R;
      }
      const uint64_t Dist = DistanceSquared(X, Y, C);
      if (R < Best || (R == Best && Dist < BestDist)) {
        Best = R;
        Result = TPoint{X, Y};
        BestDist = Dist;
      }
    }
  SimilarityPercentage = 100 - Best * 100.0 / (double(TW) * TH);
  return Result;
}

TPoint PageOps::FindTargetByCorrelation(const TDIB& Target, TRect Roi, int32_t MinSimilarityPercent,
                                        double& SimilarityPercentage) const {
  const TDIB& D = self();
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  const int32_t TW = int32_t(Target.Width()), TH = int32_t(Target.Height());
  const TPoint C = PreferredPosition(Roi, Target);
  TPoint Result = C;
  SimilarityPercentage = 0;
  double BestCorr = 0.0;
  uint64_t BestDist = 0;
  const TInkBand Band(D, Target, MinSimilarityPercent);
  // The template never reaches the image's last column or row.
  const auto Try = [&](int64_t X, int64_t Y, bool InkTest) {
    if (X < 0 || Y < 0 || X + TW > W - 1 || Y + TH > H - 1) return;
    if (InkTest && !Band.Passes(int32_t(X), int32_t(Y))) return;
    const double Score = Target.CorrelationAt(D, int32_t(X), int32_t(Y));
    const uint64_t Dist = DistanceSquared(X, Y, C);
    if (Score > BestCorr || (Score == BestCorr && Dist < BestDist)) {
      BestCorr = Score;
      Result = TPoint{int32_t(X), int32_t(Y)};
      BestDist = Dist;
    }
  };
  // Only positions from 0 to the image's end are tried: the coarse scan starts at the first of
  // them in step with Roi's corner.
  const TRect64 Tried = TRect64(Roi).ClippedTo(TRect64{-1, -1, W, H});
  const int64_t FirstX = Tried.Left + ((Tried.Left - Roi.Left) & 1), FirstY = Tried.Top + ((Tried.Top - Roi.Top) & 1);
  for (int64_t X = FirstX; X < Tried.Right; X += 2)
    for (int64_t Y = FirstY; Y < Tried.Bottom; Y += 2) Try(X, Y, true);
  const int64_t X0 = Result.X;
  for (int64_t X = X0 - 1; X <= X0 + 1; ++X) {
    const int64_t Y1 = Result.Y;
    for (int64_t Y = Y1 - 1; Y <= Y1 + 1; ++Y) Try(X, Y, false);
  }
  SimilarityPercentage = BestCorr * 100;
  return Result;
}

TPoint PageOps::FindOffsetXor(TDIB& Target, int32_t XRange, int32_t YRange) const {
  const TDIB& D = self();
  if (D.PixelFormat() != pf1bit) throw EHalvenmoricException(msgRequires1Bit);
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  const int32_t TW = int32_t(Target.Width()), TH = int32_t(Target.Height());
  TPoint Result{0, 0};
  int64_t BestAgree = 0;
  Target.BlankUnusedPixel(true);
  if (TW < W && TH < H) {
    const TPoint C{(W - TW) / 2, (H - TH) / 2};
    for (int32_t X = 0; X <= W - TW; ++X)
      for (int32_t Y = 0; Y <= H - TH; ++Y) {
        std::unique_ptr<TDIB> Sub = D.GetSubImage(TRect{X, Y, X + TW - 1, Y + TH - 1}, false);
        Sub->BlankUnusedPixel(false);
        Sub->AddXor(Target);
        const int64_t Agree = AgreeingPixels(*Sub);
        if (Agree > BestAgree ||
            (Agree == BestAgree && PointDistanceSquared(TPoint{X, Y}, C) < PointDistanceSquared(Result, C))) {
          BestAgree = Agree;
          Result = TPoint{X, Y};
        }
      }
  } else if (TW == W && TH == H) {
    const int32_t White = D.GetWhiteValue();
    // Only a strictly greater agreement wins: of equal ones the first in scan order is kept.
    const auto Try = [&](int32_t DX, int32_t DY, TPoint At) {
      std::unique_ptr<TDIB> Copy = D.Duplicate();
      Copy->ShiftHorizontal(DX, White);
      Copy->ShiftVertical(DY, White);
      Copy->BlankUnusedPixel(false);
      if (DX < 0) Copy->FillRect(TRect{std::max(W + DX, 0), 0, W - 1, H - 1}, uint32_t(White));
      if (DX > 0) Copy->FillRect(TRect{0, 0, std::min(DX, W) - 1, H - 1}, uint32_t(White));
      if (DY < 0) Copy->FillRect(TRect{0, std::max(H + DY, 0), W - 1, H - 1}, uint32_t(White));
      if (DY > 0) Copy->FillRect(TRect{0, 0, W - 1, std::min(DY, H) - 1}, uint32_t(White));
      Copy->AddXor(Target);
      const int64_t Agree = AgreeingPixels(*Copy);
      if (Agree > BestAgree) {
        BestAgree = Agree;
        Result = At;
      }
    };
    const int32_t XR = XRange / 2, YR = YRange / 2;
    // A shift by a whole side or more leaves a blank copy, so all of them agree alike and only
    // the first in scan order, the very first shift, can win; the others are not tried.
    if (XR >= 0 && YR >= 0 && (XR >= W || YR >= H)) Try(-std::min(XR, W), -std::min(YR, H), TPoint{-XR, -YR});
    for (int32_t DX = std::max(-XR, 1 - W); DX <= std::min(XR, W - 1); ++DX)
      for (int32_t DY = std::max(-YR, 1 - H); DY <= std::min(YR, H - 1); ++DY) Try(DX, DY, TPoint{DX, DY});
  }
  return Result;
}

TPoint PageOps::FindOffsetProjections(TDIB& Target, int32_t XRange, int32_t YRange, double HorzStep,
                                      double VertStep) {
  TDIB& D = self();
  if (D.PixelFormat() != pf1bit) throw EHalvenmoricException(msgRequires1Bit);
  TBlockGuard TH, TV, SH, SV;
  Target.CalcProjections(TH.H, TV.H, HorzStep, VertStep, false);
  D.CalcProjections(SH.H, SV.H, HorzStep, VertStep, false);
  int32_t HorzOffset = 0, VertOffset = 0, HorzStretch = 0, VertStretch = 0;
  MatchProjections(TH.H, TV.H, SH.H, SV.H, HorzOffset, VertOffset, HorzStretch, VertStretch, XRange, YRange, 0, 0);
  return TPoint{HorzOffset, VertOffset};
}

TPoint PageOps::FindCorrelationOffset(const TDIB& Target, int32_t XRange, int32_t YRange,
                                      int32_t& CorrelationCoefficient) const {
  const TDIB& D = self();
  // One byte per pixel on both sides is what the differences read.
  if (D.PixelFormat() != pf8bit || Target.PixelFormat() != pf8bit) throw EHalvenmoricException(msgRequires8Bit);
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  const int32_t TW = int32_t(Target.Width()), TH = int32_t(Target.Height());
  TPoint Result{0, 0};
  int64_t Best = 2147483647;
  bool Scored = false;
  // A shift with no overlapping pixel has no score: only shifts with overlap are tried.
  const int32_t XR = XRange / 2, YR = YRange / 2;
  for (int32_t DX = std::max(-XR, 1 - TW); DX <= std::min(XR, W - 1); ++DX)
    for (int32_t DY = std::max(-YR, 1 - TH); DY <= std::min(YR, H - 1); ++DY) {
      int64_t Sum = 0, Count = 0;
      for (int32_t L = std::max(0, -DY); L < TH && L + DY < H; ++L) {
        const uint8_t* T = Target.ScanLine(L);
        const uint8_t* S = D.ScanLine(L + DY);
        for (int32_t M = std::max(0, -DX); M < TW && M + DX < W; ++M) {
          Sum += std::abs(int32_t(S[M + DX]) - int32_t(T[M]));
          ++Count;
        }
      }
      if (Count == 0) continue;
      const int64_t Score = rtl::Round(static_cast<long double>(Sum) / Count * 10);
      if (Score < Best) {
        Best = Score;
        Result = TPoint{DX, DY};
        Scored = true;
      }
    }
  CorrelationCoefficient = Scored ? int32_t(100 - rtl::Round(Best / 2550.0L * 100)) : 0;
  return Result;
}
