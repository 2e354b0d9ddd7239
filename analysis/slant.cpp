// Slant of handwriting strokes from the continuations of their contours, and its removal.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/messages.h"
#include "image/dibunit.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

// The pixels erosion takes away from the strokes of a 1-bit image, as the black value. The xor
// sets their bits to 1, which is the black value already when black sits at index 1.
std::unique_ptr<TDIB> ContourImage(const TDIB& I) {
  std::unique_ptr<TDIB> E = I.Erode();
  E->AddXor(I);
  if (E->GetBlackValue() != 1) E->Invert();
  return E;
}

// Left, lower-left, upper, upper-left: the continuations of a contour pixel.
using TChainCounts = std::array<int32_t, 4>;

// Calls Add(x, counts) for every contour pixel of E whose eight neighbours exist on the left,
// above and below.
template <class F>
void ForEachContourPixel(const TDIB& E, F&& Add) {
  const int32_t W = int32_t(E.Width()), H = int32_t(E.Height());
  const int32_t Black = E.GetBlackValue();
  const auto Is = [&](int32_t X, int32_t Y) { return E.GetPixelValue(X, Y) == Black; };
  for (int32_t Y = 1; Y <= H - 2; ++Y)
    for (int32_t X = 1; X <= W - 1; ++X)
      if (Is(X, Y))
        Add(X, TChainCounts{Is(X - 1, Y), Is(X - 1, Y + 1), Is(X, Y - 1), Is(X - 1, Y - 1)});
}

// Every pixel (c, y) takes the pixel (Round(c + y s[c]), y) of Source when that lies inside.
void ShearColumns(TDIB& Target, const TDIB& Source, const std::vector<double>& S) {
  const int32_t W = int32_t(Target.Width()), H = int32_t(Target.Height());
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t C = 0; C < W; ++C) {
      const int64_t T = rtl::Round(C + Y * S[size_t(C)]);
      if (T >= 0 && T <= W - 1) Target.SetPixelValue(C, Y, Source.GetPixelValue(int32_t(T), Y));
    }
}

}  // namespace

void SkewOps::ChainCodesCount(int32_t& Rot0, int32_t& Rot45, int32_t& Rot90, int32_t& Rot135) const {
  const TDIB& D = self();
  D.RequireFormat(pf1bit);
  Rot0 = Rot45 = Rot90 = Rot135 = 0;
  TChainCounts Sum{};
  ForEachContourPixel(*ContourImage(D), [&](int32_t, const TChainCounts& K) {
    for (size_t I = 0; I < 4; ++I) Sum[I] += K[I];
  });
  Rot0 = Sum[0];
  Rot45 = Sum[1];
  Rot90 = Sum[2];
  Rot135 = Sum[3];
}

double SkewOps::EvaluateSlant(TRect Area, int32_t MaxIterations) const {
  if (int64_t(Area.Bottom) - Area.Top + 1 < 2) return 0.0;
  std::unique_ptr<TDIB> C = self().GetSubImage(Area, false);
  C->SetPixelFormat(pf1bit);
  double Total = 0.0, A = 0.0;
  int32_t I = 0;
  do {
    if (A != 0) C->CorrectSkew(A, 0.0, -1, true, false);
    int32_t Rot0, Rot45, Rot90, Rot135;
    C->ChainCodesCount(Rot0, Rot45, Rot90, Rot135);
    if (Rot45 == Rot135) {
      A = 0.0;
    } else {
      A = std::atan(double(Rot45 + Rot90 + Rot135) / double(Rot45 - Rot135)) * 180 / Pi;
      A += A > 0 ? -90 : 90;
    }
    Total += A;
    ++I;
  } while (std::fabs(A) >= 1 && I < MaxIterations);
  return Total;
}

void SkewOps::CorrectLocalSlant(int32_t MaxIterations) {
  TDIB& D = self();
  D.RequireFormat(pf1bit);
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  if (W < 2) throw EHalvenmoricException(msgSlantNeedsTwoColumns);
  std::array<std::vector<int64_t>, 4> Counts;
  for (auto& V : Counts) V.assign(size_t(W), 0);
  std::vector<double> S(size_t(W), 0.0);
  const int32_t Half = H / 2;

  // The estimate is the whole shear the image needs, and each round measures what is left in a
  // copy sheared by it. A contour sheared in place reads straight before its strokes are (the
  // rounding breaks its steps), and counts kept from earlier rounds hold the lean already taken
  // out, so the copy is sheared afresh from the image and measured alone.
  std::unique_ptr<TDIB> Work = D.Duplicate();
  int32_t Rounds = 0;
  do {
    const std::unique_ptr<TDIB> E = ContourImage(*Work);
    for (auto& V : Counts) std::fill(V.begin(), V.end(), 0);
    ForEachContourPixel(*E, [&](int32_t X, const TChainCounts& K) {
      for (size_t I = 0; I < 4; ++I) Counts[I][size_t(X - 1)] += K[I];
    });
    for (auto& V : Counts) V[size_t(W - 1)] = V[size_t(W - 2)];

    for (int32_t C = 0; C < W; ++C) {
      int64_t LowerLeft = 0, UpperLeft = 0, Up = 0;
      for (int32_t X = std::max(C - Half, 0); X <= std::min(C + Half, W - 1); ++X) {
        LowerLeft += Counts[1][size_t(X)];
        UpperLeft += Counts[3][size_t(X)];
        Up += Counts[2][size_t(X)];
      }
      // The lean left is the tangent of the lean that EvaluateSlant measures, arctan of
      // (A + B + C) / (A - B) turned to the vertical: -(A - B) / (A + B + C) columns per row,
      // negative for strokes leaning right, so lower rows read from further left. The fresh
      // estimate adds it to the shear the copy already has.
      const int64_t Votes = LowerLeft + UpperLeft + Up;
      const double Left = Votes == 0 ? 0.0 : -double(LowerLeft - UpperLeft) / double(Votes);
      const double Fresh = S[size_t(C)] + Left;
      S[size_t(C)] = (Fresh + S[size_t(C)]) / 2;
    }

    const std::vector<double> Old = S;
    for (int32_t C = 0; C <= W - 2; ++C)
      S[size_t(C)] = (Old[size_t(std::max(C - 1, 0))] + Old[size_t(C)] + Old[size_t(C + 1)]) / 3;
    S[size_t(W - 1)] = S[size_t(W - 2)];

    Work->BlankAll();
    ShearColumns(*Work, D, S);
    ++Rounds;
  } while (Rounds < MaxIterations);
  Work.reset();

  std::unique_ptr<TDIB> Copy = D.Duplicate();
  D.BlankAll();
  ShearColumns(D, *Copy, S);
}

int32_t SkewOps::CountEdgePixels(TRect Area, int32_t StrokeColor) const {
  std::unique_ptr<TDIB> C = self().GetSubImage(Area, false);
  C->SetPixelFormat(pf1bit);
  // An empty copy has no last row or column: the overflow error.
  const TRect Whole = C->ImageRect();
  const int32_t LastX = Whole.Right, LastY = Whole.Bottom;
  const int32_t S = StrokeColor < 0 ? C->GetBlackValue() : StrokeColor;
  int32_t Count = 0;
  for (int32_t X = 0; X <= LastX; ++X)
    for (int32_t Y = 0; Y <= LastY; ++Y) {
      if (C->GetPixelValue(X, Y) != S) continue;
      if (Y == 0 || Y == LastY || X == 0 || X == LastX || C->GetPixelValue(X, Y - 1) != S ||
          C->GetPixelValue(X, Y + 1) != S || C->GetPixelValue(X - 1, Y) != S || C->GetPixelValue(X + 1, Y) != S)
        ++Count;
    }
  return Count;
}

double SkewOps::CountEdgePixelsPercentage(TRect Area) const {
  const double P = 2.0 * (double(Area.Right) - Area.Left + 1) + 2.0 * (double(Area.Bottom) - Area.Top + 1);
  return CountEdgePixels(Area, -1) * 100.0 / (2 * P);
}
