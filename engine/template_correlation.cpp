// Template correlation: the two-pass reference and the prepared form of the inner loop.
//
// The prepared form rests on exact integer identities. With n pixels, the window's sum SI and
// sum of squares SQ, its rounded mean mI and the centred template e = T - mT:
//   sum (I - mI) e     = sum I e - mI sum e
//   sum (I - mI)^2     = SQ - 2 mI SI + n mI^2
// so one dot product of the window with e is all that depends on both.
#include "engine/template_correlation.h"

#include <cmath>

#include "image/dibunit.h"
#include "rtl/rounding.h"

namespace {

// Template rows are padded to this many 16-bit values, the width of one SSE register.
constexpr int32_t VectorWidth = 8;

int32_t PaddedStride(int32_t Width) { return (Width + VectorWidth - 1) / VectorWidth * VectorWidth; }

// Sum over Rows rows of A[k] x B[k] for Count values a row; rows lie AStride and BStride
// values apart and hold Count readable values.
__attribute__((target_clones("avx2", "default"))) int64_t WindowDot(const int16_t* A, int32_t AStride,
                                                                    const int16_t* B, int32_t BStride,
                                                                    int32_t Rows, int32_t Count) {
  int64_t Total = 0;
  for (int32_t i = 0; i < Rows; ++i, A += AStride, B += BStride) {
    int32_t Sum = 0;
    for (int32_t k = 0; k < Count; ++k) Sum += int32_t(A[k]) * int32_t(B[k]);
    Total += Sum;
  }
  return Total;
}

}  // namespace

double CorrelationFromSums(int64_t SIT, int64_t SII, int64_t STT) {
  // The denominator is kept as a double; the products and the quotient are formed wider.
  const double D = double(std::sqrt(static_cast<long double>(SII)) * std::sqrt(static_cast<long double>(STT)));
  if (D == 0) return 1.0;
  return double(static_cast<long double>(SIT) / static_cast<long double>(D));
}

double TemplateCorrelation(const TDIB& Template, const TDIB& Image, int32_t OffsetX, int32_t OffsetY) {
  const int32_t w = int32_t(Template.Width());
  const int32_t h = int32_t(Template.Height());
  const int64_t n = int64_t(w) * h;
  if (n == 0) return 1.0;
  int64_t ST = 0, SI = 0;
  for (int32_t i = 0; i < h; ++i) {
    const uint8_t* T = Template.ScanLine(i);
    const uint8_t* I = Image.ScanLine(OffsetY + i) + OffsetX;
    for (int32_t j = 0; j < w; ++j) {
      ST += T[j];
      SI += I[j];
    }
  }
  const int32_t mI = int32_t(rtl::RoundRatio(SI, n));
  const int32_t mT = int32_t(rtl::RoundRatio(ST, n));
  int64_t SIT = 0, SII = 0, STT = 0;
  for (int32_t i = 0; i < h; ++i) {
    const uint8_t* T = Template.ScanLine(i);
    const uint8_t* I = Image.ScanLine(OffsetY + i) + OffsetX;
    for (int32_t j = 0; j < w; ++j) {
      const int32_t d = I[j] - mI;
      const int32_t e = T[j] - mT;
      SIT += d * e;
      SII += d * d;
      STT += e * e;
    }
  }
  return CorrelationFromSums(SIT, SII, STT);
}

// ---- Prepared template ---------------------------------------------------------------------------

TCorrelationTemplate::TCorrelationTemplate(const TDIB& Template)
    : FWidth(int32_t(Template.Width())), FHeight(int32_t(Template.Height())), FStride(PaddedStride(FWidth)),
      FCount(int64_t(FWidth) * FHeight) {
  Template.RequireFormat(pf8bit);
  FCentred.assign(size_t(FStride) * size_t(FHeight), 0);
  if (FCount == 0) return;
  int64_t ST = 0;
  for (int32_t i = 0; i < FHeight; ++i) {
    const uint8_t* T = Template.ScanLine(i);
    for (int32_t j = 0; j < FWidth; ++j) ST += T[j];
  }
  const int32_t mT = int32_t(rtl::RoundRatio(ST, FCount));
  for (int32_t i = 0; i < FHeight; ++i) {
    const uint8_t* T = Template.ScanLine(i);
    int16_t* E = FCentred.data() + size_t(i) * size_t(FStride);
    for (int32_t j = 0; j < FWidth; ++j) {
      const int32_t e = T[j] - mT;
      E[j] = int16_t(e);
      FSumCentred += e;
      FSumSquares += e * e;
    }
  }
}

// ---- Prepared image ------------------------------------------------------------------------------

TCorrelationImage::TCorrelationImage(const TDIB& Image, int32_t Top, int32_t Bottom, int32_t RowPadding)
    : FWidth(int32_t(Image.Width())), FTop(Top), FBottom(Bottom) {
  Image.RequireFormat(pf8bit);
  if (Top < 0 || Bottom >= int32_t(Image.Height()) || RowPadding < 0) throw rtl::ERangeError();
  const int32_t Rows = Bottom >= Top ? Bottom - Top + 1 : 0;
  FStride = FWidth + RowPadding;
  FValues.assign(size_t(FStride) * size_t(Rows), 0);
  const size_t TW = size_t(FWidth) + 1;
  FSum.assign(TW * (size_t(Rows) + 1), 0);
  FSquares.assign(TW * (size_t(Rows) + 1), 0);
  for (int32_t r = 0; r < Rows; ++r) {
    const uint8_t* P = Image.ScanLine(Top + r);
    int16_t* V = FValues.data() + size_t(r) * size_t(FStride);
    const int64_t* SumAbove = FSum.data() + size_t(r) * TW;
    const int64_t* SquaresAbove = FSquares.data() + size_t(r) * TW;
    int64_t* SumRow = FSum.data() + size_t(r + 1) * TW;
    int64_t* SquaresRow = FSquares.data() + size_t(r + 1) * TW;
    int64_t RowSum = 0, RowSquares = 0;
    for (int32_t x = 0; x < FWidth; ++x) {
      V[x] = P[x];
      RowSum += P[x];
      RowSquares += int32_t(P[x]) * P[x];
      SumRow[x + 1] = SumAbove[x + 1] + RowSum;
      SquaresRow[x + 1] = SquaresAbove[x + 1] + RowSquares;
    }
  }
}

void TCorrelationImage::WindowSums(int32_t X, int32_t Y, int32_t W, int32_t H, int64_t& Sum,
                                   int64_t& SumSquares) const {
  const size_t TW = size_t(FWidth) + 1;
  const size_t r0 = size_t(Y - FTop) * TW, r1 = size_t(Y - FTop + H) * TW;
  const size_t c0 = size_t(X), c1 = size_t(X + W);
  Sum = FSum[r1 + c1] - FSum[r0 + c1] - FSum[r1 + c0] + FSum[r0 + c0];
  SumSquares = FSquares[r1 + c1] - FSquares[r0 + c1] - FSquares[r1 + c0] + FSquares[r0 + c0];
}

double FastTemplateCorrelation(const TCorrelationTemplate& Template, const TCorrelationImage& Image,
                               int32_t OffsetX, int32_t OffsetY) {
  const int64_t n = Template.Count();
  if (n == 0) return 1.0;
  int64_t SI, SQ;
  Image.WindowSums(OffsetX, OffsetY, Template.Width(), Template.Height(), SI, SQ);
  const int64_t mI = rtl::RoundRatio(SI, n);
  const int64_t Dot = WindowDot(Template.Row(0), Template.Stride(), Image.Row(OffsetY) + OffsetX,
                                Image.Stride(), Template.Height(), Template.Stride());
  const int64_t SIT = Dot - mI * Template.SumCentred();
  const int64_t SII = SQ - 2 * mI * SI + n * mI * mI;
  return CorrelationFromSums(SIT, SII, Template.SumSquares());
}
