// Skew detection by the spread of ink counts along stepped lines, and automatic deskew.
#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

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

// The ink of the area's rows as bits with running counts every 64 columns, so the ink of any
// row segment is two look-ups and two bit counts: the search asks for the same rows again for
// every candidate drop. A bit and a half a pixel, where a running count a pixel took 32.
class TInkRows {
public:
  // Rows(Y, Words) sets the ink bits of image row Y from the area's left edge, bit X & 63 of
  // word X >> 6, in words that start at zero.
  template <class InkRow>
  TInkRows(const TArea& A, InkRow&& Rows)
      : FWords(size_t(A.W) / 64 + 1), FBits(FWords * size_t(A.H) + 1), FSums(FWords * size_t(A.H)) {
    for (int32_t R = 0; R < A.H; ++R) {
      uint64_t* B = &FBits[size_t(R) * FWords];
      Rows(A.Y0 + R, B);
      uint32_t* S = &FSums[size_t(R) * FWords];
      uint32_t Sum = 0;
      for (size_t K = 0; K < FWords; ++K) {
        S[K] = Sum;
        Sum += uint32_t(__builtin_popcountll(B[K]));
      }
    }
  }
  // Ink in area row R, columns From .. From + Length - 1 of the area.
  int32_t Count(int32_t R, int32_t From, int32_t Length) const {
    return int32_t(Before(R, From + Length) - Before(R, From));
  }
  // The same for segments of at most 64 columns, Mask holding Length low bits: the segment's
  // bits taken from the two words it may span (a spare word ends the last row) and counted once.
  int32_t CountShort(int32_t R, int32_t From, uint64_t Mask) const {
    const uint64_t* P = &FBits[size_t(R) * FWords + size_t(From >> 6)];
    const unsigned __int128 Pair = (static_cast<unsigned __int128>(P[1]) << 64) | P[0];
    return __builtin_popcountll(uint64_t(Pair >> (From & 63)) & Mask);
  }

private:
  // Ink in area row R left of column X (0 <= X <= the area's width).
  uint32_t Before(int32_t R, int32_t X) const {
    const size_t K = size_t(R) * FWords + size_t(X >> 6);
    const uint64_t Low = (uint64_t(1) << (X & 63)) - 1;
    return FSums[K] + uint32_t(__builtin_popcountll(FBits[K] & Low));
  }

  size_t FWords;
  std::vector<uint64_t> FBits;
  std::vector<uint32_t> FSums;
};

// Sets bit X of Words where Ink(X) holds, X from 0 to W - 1.
template <class IsInk>
void SetInkBits(int32_t W, uint64_t* Words, IsInk&& Ink) {
  for (int32_t X = 0; X < W; ++X)
    if (Ink(X)) Words[X >> 6] |= uint64_t(1) << (X & 63);
}

// The bits of a 1-bit row from pixel X0 on, W of them, set where the raw bit is Black: eight at
// a time, the image's first pixel in a byte's high bit turned to the word's low bit.
void MonoInkBits(const uint8_t* Row, int32_t X0, int32_t W, uint32_t Black, uint64_t* Words) {
  static const auto Reversed = [] {
    std::array<uint8_t, 256> T{};
    for (int V = 0; V < 256; ++V)
      for (int B = 0; B < 8; ++B)
        if (V & (128 >> B)) T[size_t(V)] = uint8_t(T[size_t(V)] | (1 << B));
    return T;
  }();
  const uint8_t Flip = Black != 0 ? 0x00 : 0xFF;
  const uint8_t* P = Row + (X0 >> 3);
  const int32_t Shift = X0 & 7;
  const int32_t Bytes = W / 8;
  auto* Out = reinterpret_cast<uint8_t*>(Words);  // little-endian words: byte J holds bits 8J ..
  for (int32_t J = 0; J < Bytes; ++J) {
    // The pixels X0 + 8J .. + 7 lie in this byte and, when X0 is not on a byte, the next one.
    const uint32_t Pair = Shift == 0 ? P[J] : uint32_t((P[J] << Shift) | (P[J + 1] >> (8 - Shift)));
    Out[J] = Reversed[uint8_t(Pair ^ Flip)];
  }
  for (int32_t X = Bytes * 8; X < W; ++X) {
    const int32_t I = X0 + X;
    if (((Row[I >> 3] >> (7 - (I & 7))) & 1u) == Black) Words[X >> 6] |= uint64_t(1) << (X & 63);
  }
}

// The bits of an 8-bit row from pixel X0 on, W of them, set where the level is below T: sixteen
// compared at once, the signs of the differences read as a mask.
void GreyInkBits(const uint8_t* Row, int32_t W, uint8_t T, uint64_t* Words) {
  const __m128i Limit = _mm_set1_epi8(char(T));
  int32_t X = 0;
  for (; X + 16 <= W; X += 16) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + X));
    // V >= T exactly where max(V, T) == V.
    const uint32_t NotInk = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(V, Limit), V)));
    Words[X >> 6] |= uint64_t(~NotInk & 0xFFFFu) << (X & 63);
  }
  for (; X < W; ++X)
    if (Row[X] < T) Words[X >> 6] |= uint64_t(1) << (X & 63);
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

// The ink of the T lines of drop C, Step rows apart, each of C + 1 segments O columns long, one
// row lower each: descending to the right into Down, mirrored into Up. Row by row, each row's
// segments for every line that crosses it, so a row is read once while it is at hand. The bit
// counts are most of the work: processors that count in one instruction get a copy that does.
__attribute__((target_clones("popcnt", "default"))) void LineCounts(const TInkRows& Ink, int32_t W, int32_t C,
                                                                    int32_t O, int32_t T, int32_t Step,
                                                                    int32_t* Down, int32_t* Up) {
  std::fill(Down, Down + T, 0);
  std::fill(Up, Up + T, 0);
  const int32_t Rows = (T - 1) * Step + C + 1;
  for (int32_t R = 0; R < Rows; ++R) {
    // Line J crosses row R with its segment N = R - J x Step, 0 <= N <= C.
    const int32_t First = R > C ? (R - C + Step - 1) / Step : 0;
    const int32_t Last = std::min(T - 1, R / Step);
    if (O <= 64) {
      const uint64_t Mask = O == 64 ? ~uint64_t(0) : (uint64_t(1) << O) - 1;
      for (int32_t J = First; J <= Last; ++J) {
        const int32_t N = R - J * Step;
        Down[J] += Ink.CountShort(R, N * O, Mask);
        Up[J] += Ink.CountShort(R, W - (N + 1) * O, Mask);
      }
      continue;
    }
    for (int32_t J = First; J <= Last; ++J) {
      const int32_t N = R - J * Step;
      Down[J] += Ink.Count(R, N * O, O);
      Up[J] += Ink.Count(R, W - (N + 1) * O, O);
    }
  }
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
      LineCounts(Ink, A.W, int32_t(C), O, T, Step, Down.data(), Up.data());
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
  return SearchSkew(A, Ink(A), MaxAngle, AccuracyAngle, S);
}

int32_t HalfOf(int32_t T) { return int32_t(rtl::Round((long double)T * 0.5L)); }

}  // namespace

int64_t SumSquaredDeviations(const int32_t* Values, int32_t Count) {
  int64_t Sum = 0;
  for (int32_t I = 0; I < Count; ++I) Sum += Values[I];
  const int64_t M = Sum / Count;
  int64_t R = 0;
  for (int32_t I = 0; I < Count; ++I) R += (Values[I] - M) * (Values[I] - M);
  return R;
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
      [&](const TArea& A) {
        return TInkRows(A, [&](int32_t Y, uint64_t* Words) {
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
      [&](const TArea& A) {
        const TRect R = A.Rect();
        const int32_t T =
            CalcThresholdSigma(D.CalcHisto(R.Left, R.Top, R.Right, R.Bottom, gcWeighed), 0);
        return TInkRows(A, [&](int32_t Y, uint64_t* Words) {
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
      [&](const TArea& A) {
        const int32_t T = CalcThresholdSigma(D.CalcHistoOnPixels(A.Rect(), gcLuminance), 0);
        return TInkRows(A, [&](int32_t Y, uint64_t* Words) {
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
