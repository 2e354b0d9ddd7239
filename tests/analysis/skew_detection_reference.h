// The skew detection as it was first written, ink read a pixel at a time through the image's
// rows: the reference the working form must equal to the last bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "image/dibunit.h"
#include "rtl/fpu.h"
#include "rtl/rounding.h"

namespace skew_reference {

constexpr long double PiL = 3.141592653589793238462643383279502884L;

// Rectangle with inclusive right and bottom edges, e.g. X0 3 and W 10 give Left 3 and Right 12.
struct TArea {
  int32_t X0 = 0, Y0 = 0, W = 0, H = 0;
  TRect Rect() const { return TRect{X0, Y0, X0 + W - 1, Y0 + H - 1}; }
};

// Holds each row of the area as bits, one per pixel, with a count per word of the ink before it,
// so the ink in any run of a row takes two lookups.
class TInkRows {
public:
  template <class IsInk>
  TInkRows(const TArea& A, IsInk&& Ink)
      : FWords(size_t(A.W) / 64 + 1), FBits(FWords * size_t(A.H)), FSums(FWords * size_t(A.H)) {
    for (int32_t R = 0; R < A.H; ++R) {
      uint64_t* B = &FBits[size_t(R) * FWords];
      for (int32_t X = 0; X < A.W; ++X)
        if (Ink(A.X0 + X, A.Y0 + R)) B[X >> 6] |= uint64_t(1) << (X & 63);
      uint32_t* S = &FSums[size_t(R) * FWords];
      uint32_t Sum = 0;
      for (size_t K = 0; K < FWords; ++K) {
        // Exclusive prefix: S[K] counts the ink in words 0 .. K - 1 only.
        S[K] = Sum;
        Sum += uint32_t(__builtin_popcountll(B[K]));
      }
    }
  }
  // Ink in columns From .. From + Length - 1 of row R; needs 0 <= From and From + Length <= W.
  int32_t Count(int32_t R, int32_t From, int32_t Length) const {
    return int32_t(Before(R, From + Length) - Before(R, From));
  }

private:
  uint32_t Before(int32_t R, int32_t X) const {
    const size_t K = size_t(R) * FWords + size_t(X >> 6);
    // Bits below X within its word; X & 63 of 0 gives an empty mask.
    const uint64_t Low = (uint64_t(1) << (X & 63)) - 1;
    return FSums[K] + uint32_t(__builtin_popcountll(FBits[K] & Low));
  }
  size_t FWords;
  std::vector<uint64_t> FBits;
  std::vector<uint32_t> FSums;
};

// SkipEdgePixel 0 keeps the whole image; 1 or more trims that many pixels from each side, -1 ..
// -49 trims that per cent, each capped at a third. At W 1000, -20 trims 200 per side and leaves
// 600. -50 or less takes the content box, or the whole image when the box has no width or height.
template <class Box>
TArea DetectionArea(const TDIB& D, int32_t SkipEdgePixel, Box&& ContentBox) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  TArea A{0, 0, W, H};
  if (SkipEdgePixel >= 1) {
    A.X0 = std::min(SkipEdgePixel, W / 3);
    A.Y0 = std::min(SkipEdgePixel, H / 3);
  } else if (SkipEdgePixel <= -1 && SkipEdgePixel >= -49) {
    A.X0 = int32_t(std::min<int64_t>(-rtl::Round((long double)W * SkipEdgePixel / 100), W / 3));
    A.Y0 = int32_t(std::min<int64_t>(-rtl::Round((long double)H * SkipEdgePixel / 100), H / 3));
  } else if (SkipEdgePixel <= -50) {
    const TRect R = ContentBox();
    if (R.Left < R.Right && R.Top < R.Bottom) return TArea{R.Left, R.Top, R.Right - R.Left + 1, R.Bottom - R.Top + 1};
    return A;
  }
  A.W = W - 2 * A.X0;
  A.H = H - 2 * A.Y0;
  return A;
}

inline long double ArcSinRatio(int32_t B, int32_t W) {
  const long double X = (long double)B / W;
  return std::atan(X / std::sqrt(1 - X * X));
}

// Sums the ink along stepped lines of C + 1 segments, one row lower per segment, started every
// Step rows. The spread of these sums peaks when the steps follow the text. Down lines fall to the
// right and give B = -C; Up lines fall to the left and give B = +C. Scores must beat Best
// strictly, so a blank page leaves B at 0.
inline double SearchSkew(const TArea& A, const TInkRows& Ink, double MaxAngle, double AccuracyAngle, int32_t Step) {
  // Half-widths of passes 1 to 4, in radians: 0.25, 0.1, 0.01 and 0.001 degrees.
  static constexpr long double Refine[5] = {0, 0.004363323129985824L, 0.0017453292519943296L,
                                            0.00017453292519943296L, 0.000017453292519943296L};
  const long double MaxRad = std::fabs((long double)MaxAngle) * PiL / 180;
  const int32_t Passes = AccuracyAngle > 0 ? 1 : 5;
  int64_t Best = 0;
  int32_t B = 0;
  std::vector<int32_t> Down(size_t(A.H)), Up(size_t(A.H));
  for (int32_t Pass = 0; Pass < Passes; ++Pass) {
    int64_t Lo = 0, Hi = 0, Inc = 1;
    if (Pass == 0) {
      // Hi is the drop across the width at MaxAngle. At W 1000 and 5 degrees, Hi is 87, and 20
      // steps of 0.25 give Inc 4.
      Hi = std::min<int64_t>(A.H, rtl::Round(std::sin(MaxRad) * A.W));
      const long double Accuracy = Passes == 5 ? 0.25L : (long double)AccuracyAngle;
      Inc = std::max<int64_t>(1, rtl::Round(Hi / ((long double)MaxAngle / Accuracy)));
    } else {
      // Searches about 11 drops around the best angle so far, within the pass's half-width.
      const long double Theta = std::fabs(ArcSinRatio(B, A.W));
      Lo = std::clamp<int64_t>(rtl::Round(std::sin(Theta - Refine[Pass]) * A.W), 0, A.H);
      Hi = std::clamp<int64_t>(rtl::Round(std::sin(Theta + Refine[Pass]) * A.W), 0, A.H);
      Inc = std::max<int64_t>(1, (Hi - Lo) / 10);
    }
    for (int64_t C = Lo; C <= Hi; C += Inc) {
      // W 1000 and C 4 give five segments of 200 pixels; any remainder of the width is left
      // unread.
      const int32_t O = int32_t(A.W / (C + 1));
      // A drop of H or more rows leaves no start row.
      const int32_t T = int32_t((A.H - C) / Step);
      if (T <= 0) continue;
      for (int32_t J = 0; J < T; ++J) {
        const int32_t R = J * Step;
        int32_t S1 = 0, S2 = 0;
        for (int32_t N = 0; N <= C; ++N) {
          S1 += Ink.Count(R + N, N * O, O);
          S2 += Ink.Count(R + N, A.W - (N + 1) * O, O);
        }
        Down[size_t(J)] = S1;
        Up[size_t(J)] = S2;
      }
      const int64_t Score1 = SumSquaredDeviations(Down.data(), T);
      if (Score1 > Best) {
        Best = Score1;
        B = -int32_t(C);
      }
      const int64_t Score2 = SumSquaredDeviations(Up.data(), T);
      if (Score2 > Best) {
        Best = Score2;
        B = int32_t(C);
      }
    }
  }
  if (B == 0) return 0.0;
  return double(ArcSinRatio(B, A.W) * 180 / PiL);
}

inline int32_t HalfOf(int32_t T) { return int32_t(rtl::Round((long double)T * 0.5L)); }

// DetectSkew of a 1-, 8- or 24-bit image.
inline double DetectSkew(const TDIB& D, double MaxAngle, double AccuracyAngle, int32_t Step, int32_t SkipEdgePixel) {
  return rtl::FpuGuarded([&] {
    // Default step of a twentieth of a centimetre in rows: 150 dpi gives 3.
    if (Step <= 0) Step = int32_t(rtl::Round((long double)D.YResolution() / 2.54L / 20));
    Step = std::max(Step, 1);
    // The box lambda runs only when SkipEdgePixel is -50 or less.
    auto Search = [&](auto&& Box, auto&& MakeInk) {
      const TArea A = DetectionArea(D, SkipEdgePixel, Box);
      return SearchSkew(A, MakeInk(A), MaxAngle, AccuracyAngle, Step);
    };
    if (D.PixelFormat() == pf1bit) {
      // A 1-bit pixel is ink when its bit, read from the high bit down, equals the black value's
      // low bit.
      const uint32_t Black = D.GetBlackValue() != 0 ? 1 : 0;
      return Search([&] { return D.FindBorderRect1Bit(D.GetWhiteValue(), 0, 50); },
                    [&](const TArea& A) {
                      return TInkRows(A, [&](int32_t X, int32_t Y) {
                        return ((D.ScanLine(Y)[X >> 3] >> (7 - (X & 7))) & 1u) == Black;
                      });
                    });
    }
    if (D.PixelFormat() == pf8bit)
      return Search(
          [&] {
            // Half the Otsu threshold bounds the content box.
            const int32_t T = CalcThresholdOtsu(D.CalcHisto(0, 0, 0, 0, gcWeighed), 0);
            return D.FindBorderRect8Bit(HalfOf(T), 255, 50, 0);
          },
          [&](const TArea& A) {
            const TRect R = A.Rect();
            // Ink is any pixel below the sigma threshold of the area's own histogram.
            const int32_t T = CalcThresholdSigma(D.CalcHisto(R.Left, R.Top, R.Right, R.Bottom, gcWeighed), 0);
            return TInkRows(A, [&](int32_t X, int32_t Y) { return D.ScanLine(Y)[X] < uint8_t(T); });
          });
    return Search(
        [&] {
          const int32_t T = CalcThresholdOtsu(D.CalcHistoOnPixels(TRect{}, gcLuminanceSaturated), 0);
          return D.FindBorderRect24Bit(HalfOf(T), 255, 50, 0, gcLuminanceSaturated);
        },
        [&](const TArea& A) {
          const int32_t T = CalcThresholdSigma(D.CalcHistoOnPixels(A.Rect(), gcLuminance), 0);
          return TInkRows(A, [&](int32_t X, int32_t Y) {
            const uint8_t* P = D.ScanLine(Y) + 3 * size_t(X);
            return TGrayOf<gcLuminance>{}(P[0], P[1], P[2]) < uint8_t(T);
          });
        });
  });
}

}  // namespace skew_reference
