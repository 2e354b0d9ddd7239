// Skew detection by the spread of ink counts along stepped lines, and automatic deskew.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/ink_words.h"
#include "analysis/messages.h"
#include "image/dibunit.h"
#include "rtl/fpu.h"
#include "rtl/rounding.h"

namespace {

constexpr long double PiL = 3.141592653589793238462643383279502884L;

// The examined part of the image.
struct TArea {
  int32_t X0 = 0;
  int32_t Y0 = 0;
  int32_t W = 0;
  int32_t H = 0;
  TRect Rect() const { return TRect{X0, Y0, X0 + W - 1, Y0 + H - 1}; }
};

// The ink of the area's rows as bits, bit X & 63 of word X >> 6 for area column X, laid out for
// the search: the lines of one candidate start Step rows apart, so the words of rows R, R + Step,
// R + 2 Step ... of one word column lie side by side, and a segment's word is read for many lines
// at once. The lines of the last block read past a column: spare words end the store.
class TInkRows {
public:
  // Rows(Y, Words) sets the ink bits of image row Y from the area's left edge in words that
  // start at zero.
  template <class InkRow>
  TInkRows(const TArea& A, int32_t Step, InkRow&& Rows)
      : FWords((size_t(A.W) + 63) / 64), FResidues(size_t(std::min(Step, A.H))),
        FLength((size_t(A.H) + size_t(Step) - 1) / size_t(Step)), FData(FWords * FResidues * FLength + LineSumBlock) {
    std::vector<uint64_t> Row(FWords);
    for (int32_t R = 0; R < A.H; ++R) {
      std::fill(Row.begin(), Row.end(), 0);
      Rows(A.Y0 + R, Row.data());
      for (size_t K = 0; K < FWords; ++K) FData[At(R, K)] = Row[K];
    }
  }
  // Where word K of area row R is: the same word of row R + J x Step follows J places on.
  size_t At(int32_t R, size_t K) const {
    return (K * FResidues + size_t(R) % FResidues) * FLength + size_t(R) / FResidues;
  }
  const uint64_t* Data() const { return FData.data(); }

private:
  size_t FWords, FResidues, FLength;
  std::vector<uint64_t> FData;
};

// Appends the words of the segment of area row N, columns From .. From + O - 1, to Parts.
void AddSegment(const TInkRows& Ink, int32_t N, int32_t From, int32_t O, std::vector<TSegmentWord>& Parts) {
  const int32_t To = From + O;  // past the end
  for (int32_t K = From >> 6; K <= (To - 1) >> 6; ++K) {
    const int32_t Lo = std::max(From, K * 64) - K * 64, Hi = std::min(To, K * 64 + 64) - K * 64;
    const uint64_t Below = Hi == 64 ? ~uint64_t(0) : (uint64_t(1) << Hi) - 1;
    Parts.push_back({Ink.At(N, size_t(K)), Below & ~((uint64_t(1) << Lo) - 1)});
  }
}

// The ink of the T lines of drop C, Step rows apart, each of C + 1 segments O columns long, one
// row lower each: descending to the right into Down, mirrored into Up. Line J's segment N lies
// in row J x Step + N, so each segment's words are read for all lines in one sweep.
void LineCounts(const TInkRows& Ink, int32_t W, int32_t C, int32_t O, int32_t T, std::vector<TSegmentWord>& Parts,
                int32_t* Down, int32_t* Up) {
  Parts.clear();
  if (O > 0)
    for (int32_t N = 0; N <= C; ++N) AddSegment(Ink, N, N * O, O, Parts);
  SumSegmentWords(Ink.Data(), Parts.data(), Parts.size(), T, Down);
  Parts.clear();
  if (O > 0)
    for (int32_t N = 0; N <= C; ++N) AddSegment(Ink, N, W - (N + 1) * O, O, Parts);
  SumSegmentWords(Ink.Data(), Parts.data(), Parts.size(), T, Up);
}

// Sets bit X of Words where Ink(X) holds, X from 0 to W - 1.
template <class IsInk>
void SetInkBits(int32_t W, uint64_t* Words, IsInk&& Ink) {
  for (int32_t X = 0; X < W; ++X)
    if (Ink(X)) Words[X >> 6] |= uint64_t(1) << (X & 63);
}

// Area by SkipEdgePixel; ContentBox() is asked only for -50 and below.
template <class Box>
TArea DetectionArea(const TDIB& D, int32_t SkipEdgePixel, Box&& ContentBox) {
  const int32_t W = int32_t(D.Width());
  const int32_t H = int32_t(D.Height());
  TArea A{0, 0, W, H};
  if (SkipEdgePixel >= 1) {
    A.X0 = std::min(SkipEdgePixel, W / 3);
    A.Y0 = std::min(SkipEdgePixel, H / 3);
  } else if (SkipEdgePixel <= -1 && SkipEdgePixel >= -49) {
    A.X0 = int32_t(std::min<int64_t>(-rtl::Round((long double)W * SkipEdgePixel / 100), W / 3));
    A.Y0 = int32_t(std::min<int64_t>(-rtl::Round((long double)H * SkipEdgePixel / 100), H / 3));
  } else if (SkipEdgePixel <= -50) {
    const TRect R = ContentBox();
    if (R.Left < R.Right && R.Top < R.Bottom)
      return TArea{R.Left, R.Top, R.Right - R.Left + 1, R.Bottom - R.Top + 1};
    return A;
  }
  A.W = W - 2 * A.X0;
  A.H = H - 2 * A.Y0;
  return A;
}

int32_t SampleStep(const TDIB& D, int32_t Step) {
  if (Step <= 0) Step = int32_t(rtl::Round((long double)D.YResolution() / 2.54L / 20));
  return std::max(Step, 1);
}

// arcsin(B / W) in radians, as arctan(x / sqrt(1 - x²)).
long double ArcSinRatio(int32_t B, int32_t W) {
  const long double X = (long double)B / W;
  return std::atan(X / std::sqrt(1 - X * X));
}

// The candidate drops c = 0, 1, ... rows across the area's width: for each, the ink of t lines
// Step rows apart, each made of c + 1 segments one row lower than the one before, descending to
// the right (first counts) and mirrored, descending to the left (second counts). The drop whose
// counts spread most wins: negative B for lines descending to the right.
double SearchSkew(const TArea& A, const TInkRows& Ink, double MaxAngle, double AccuracyAngle,
                  int32_t Step) {
  static constexpr long double Refine[5] = {0, 0.004363323129985824L, 0.0017453292519943296L,
                                            0.00017453292519943296L, 0.000017453292519943296L};
  const long double MaxRad = std::fabs((long double)MaxAngle) * PiL / 180;
  const int32_t Passes = AccuracyAngle > 0 ? 1 : 5;
  int64_t Best = 0;
  int32_t B = 0;
  std::vector<int32_t> Down(size_t(A.H)), Up(size_t(A.H));
  std::vector<TSegmentWord> Parts;
  for (int32_t Pass = 0; Pass < Passes; ++Pass) {
    int64_t Lo = 0, Hi = 0, Inc = 1;
    if (Pass == 0) {
      Hi = std::min<int64_t>(A.H, rtl::Round(std::sin(MaxRad) * A.W));
      const long double Accuracy = Passes == 5 ? 0.25L : (long double)AccuracyAngle;
      Inc = std::max<int64_t>(1, rtl::Round(Hi / ((long double)MaxAngle / Accuracy)));
    } else {
      const long double Theta = std::fabs(ArcSinRatio(B, A.W));
      Lo = std::clamp<int64_t>(rtl::Round(std::sin(Theta - Refine[Pass]) * A.W), 0, A.H);
      Hi = std::clamp<int64_t>(rtl::Round(std::sin(Theta + Refine[Pass]) * A.W), 0, A.H);
      Inc = std::max<int64_t>(1, (Hi - Lo) / 10);
    }
    for (int64_t C = Lo; C <= Hi; C += Inc) {
      const int32_t O = int32_t(A.W / (C + 1));
      const int32_t T = int32_t((A.H - C) / Step);
      if (T <= 0) continue;
      LineCounts(Ink, A.W, int32_t(C), O, T, Parts, Down.data(), Up.data());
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

// The steps every worker shares; the format gives the content box and the ink.
template <class Box, class MakeInk>
double DetectSkewOf(const TDIB& D, double MaxAngle, double AccuracyAngle, int32_t Step,
                    int32_t SkipEdgePixel, Box&& ContentBox, MakeInk&& Ink) {
  const TArea A = DetectionArea(D, SkipEdgePixel, ContentBox);
  if (A.X0 < 0 || A.Y0 < 0)
    throw rtl::Exception(std::string(msgBadDeskewOffset) + std::to_string(A.X0) + "," +
                         std::to_string(A.Y0));
  const int32_t S = SampleStep(D, Step);
  return SearchSkew(A, Ink(A, S), MaxAngle, AccuracyAngle, S);
}

int32_t HalfOf(int32_t T) { return int32_t(rtl::Round((long double)T * 0.5L)); }

}  // namespace

int64_t SumSquaredDeviations(const int32_t* Values, int32_t Count) {
  if (Count <= 0) return 0;  // no values: nothing to take a mean of
  int64_t Sum = 0;
  for (int32_t I = 0; I < Count; ++I) Sum += Values[I];
  const int64_t M = Sum / Count;
  // A deviation of Integers is below 2^32, so its square fits 64 unsigned bits and the sum 128.
  unsigned __int128 R = 0;
  for (int32_t I = 0; I < Count; ++I) {
    const uint64_t D = uint64_t(Values[I] > M ? Values[I] - M : M - Values[I]);
    R += D * D;
  }
  return R > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(R);
}

double SkewOps::DetectSkew(double MaxAngle, double AccuracyAngle, int32_t Step,
                           int32_t SkipEdgePixel) const {
  self().RequireImage();
  return rtl::FpuGuarded([&] {
    switch (self().PixelFormat()) {
      case pf1bit: return DetectSkew1Bit(MaxAngle, AccuracyAngle, Step, SkipEdgePixel);
      case pf8bit: return DetectSkew8Bit(MaxAngle, AccuracyAngle, Step, SkipEdgePixel);
      case pf24bit: return DetectSkew24Bit(MaxAngle, AccuracyAngle, Step, SkipEdgePixel);
      default: return 0.0;
    }
  });
}

double SkewOps::DetectSkew1Bit(double MaxAngle, double AccuracyAngle, int32_t Step,
                               int32_t SkipEdgePixel) const {
  const TDIB& D = self();
  D.RequireFormat(pf1bit);
  const uint32_t Black = D.GetBlackValue() != 0 ? 1 : 0;
  return DetectSkewOf(
      D, MaxAngle, AccuracyAngle, Step, SkipEdgePixel,
      [&] { return D.FindBorderRect1Bit(D.GetWhiteValue(), 0, 50); },
      [&](const TArea& A, int32_t Step) {
        return TInkRows(A, Step, [&](int32_t Y, uint64_t* Words) {
          MonoInkBits(D.ScanLine(Y), A.X0, A.W, Black, Words);
        });
      });
}

double SkewOps::DetectSkew8Bit(double MaxAngle, double AccuracyAngle, int32_t Step,
                               int32_t SkipEdgePixel) const {
  const TDIB& D = self();
  D.RequireFormat(pf8bit);
  return DetectSkewOf(
      D, MaxAngle, AccuracyAngle, Step, SkipEdgePixel,
      [&] {
        const int32_t T = CalcThresholdOtsu(D.CalcHisto(0, 0, 0, 0, gcWeighed), 0);
        return D.FindBorderRect8Bit(HalfOf(T), 255, 50, 0);
      },
      [&](const TArea& A, int32_t Step) {
        const TRect R = A.Rect();
        const int32_t T =
            CalcThresholdSigma(D.CalcHisto(R.Left, R.Top, R.Right, R.Bottom, gcWeighed), 0);
        return TInkRows(A, Step, [&](int32_t Y, uint64_t* Words) {
          GreyInkBits(D.ScanLine(Y) + A.X0, A.W, uint8_t(T), Words);
        });
      });
}

double SkewOps::DetectSkew24Bit(double MaxAngle, double AccuracyAngle, int32_t Step,
                                int32_t SkipEdgePixel) const {
  const TDIB& D = self();
  D.RequireFormat(pf24bit);
  return DetectSkewOf(
      D, MaxAngle, AccuracyAngle, Step, SkipEdgePixel,
      [&] {
        const int32_t T = CalcThresholdOtsu(D.CalcHistoOnPixels(TRect{}, gcLuminanceSaturated), 0);
        return D.FindBorderRect24Bit(HalfOf(T), 255, 50, 0, gcLuminanceSaturated);
      },
      [&](const TArea& A, int32_t Step) {
        const int32_t T = CalcThresholdSigma(D.CalcHistoOnPixels(A.Rect(), gcLuminance), 0);
        return TInkRows(A, Step, [&](int32_t Y, uint64_t* Words) {
          const uint8_t* Row = D.ScanLine(Y) + 3 * size_t(A.X0);
          SetInkBits(A.W, Words, [&](int32_t X) {
            const uint8_t* P = Row + 3 * size_t(X);
            return TGrayOf<gcLuminance>{}(P[0], P[1], P[2]) < uint8_t(T);
          });
        });
      });
}

double SkewOps::AutoDeskew(double MaxAngle, double AccuracyAngle, int32_t Step,
                           int32_t SkipEdgePixel, int32_t FillColor, bool Interpolate) {
  const double A = DetectSkew(MaxAngle, AccuracyAngle, Step, SkipEdgePixel);
  self().CorrectSkew(A, A, FillColor, Interpolate, false);
  return A;
}
