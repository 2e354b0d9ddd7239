/*
 * Answers questions about rectangles, points, kernels and paper names. Two emptiness rules live
 * side by side. The span tests, RectInRect and InclusiveArea count Right and Bottom as part of the
 * rectangle. IsRectEmpty, IntersectRect and UnionRect count them as lying just outside it, and
 * RectOverlapPercent screens with the second rule, then measures with the first. Sums, differences
 * and products that may pass 32 bits go through chk's checked operations.
 */
#include "image/rect_helpers.h"

#include <algorithm>

#include "image/messages.h"
#include "rtl/checked.h"

namespace {

// S meets U: S's end or start lies in U, or one lies inside the other (inclusive).
bool SpanMeets(int32_t s1, int32_t s2, int32_t u1, int32_t u2) {
  // The four cases are S's end inside U, S's start inside U, S within U, and U within S. Spans
  // 2..4 and 4..9 meet by the first case, since the shared 4 counts.
  return (u1 <= s2 && s2 <= u2) || (u1 <= s1 && s1 <= u2) || (s1 >= u1 && s2 <= u2) ||
         (s1 <= u1 && s2 >= u2);
}

int32_t InclusiveArea(const TRect& R) {
  const int32_t W = chk::add(chk::sub(R.Right, R.Left), 1);
  const int32_t H = chk::add(chk::sub(R.Bottom, R.Top), 1);
  return chk::mul(W, H);
}

}  // namespace

TRect TRect64::Narrow() const {
  return TRect{chk::narrow<int32_t>(Left), chk::narrow<int32_t>(Top), chk::narrow<int32_t>(Right),
               chk::narrow<int32_t>(Bottom)};
}

bool RectsEqual(const TRect& A, const TRect& B) { return A == B; }

bool IsNullRect(const TRect& R) { return R == TRect{0, 0, 0, 0}; }

bool HorzSpansOverlap(const TRect& A, const TRect& B) {
  return SpanMeets(A.Left, A.Right, B.Left, B.Right) || SpanMeets(B.Left, B.Right, A.Left, A.Right);
}

bool VertSpansOverlap(const TRect& A, const TRect& B) {
  return SpanMeets(A.Top, A.Bottom, B.Top, B.Bottom) || SpanMeets(B.Top, B.Bottom, A.Top, A.Bottom);
}

bool RectsTouch(const TRect& A, const TRect& B) {
  return (SpanMeets(A.Top, A.Bottom, B.Top, B.Bottom) &&
          SpanMeets(A.Left, A.Right, B.Left, B.Right)) ||
         (SpanMeets(B.Top, B.Bottom, A.Top, A.Bottom) &&
          SpanMeets(B.Left, B.Right, A.Left, A.Right));
}

double RectOverlapPercent(const TRect& A, const TRect& B) {
  TRect I;
  // An intersection that is not empty forces both rectangles to be at least 2 by 2 inclusive, so
  // the smaller area M below is at least 4 and never zero.
  if (!IntersectRect(I, A, B)) return 0.0;
  const int64_t AreaA = InclusiveArea(A);
  const int64_t AreaB = InclusiveArea(B);
  const int64_t AreaI = InclusiveArea(I);
  const int64_t M = AreaA >= AreaB ? AreaB : AreaA;
  // A (0, 0, 9, 9) and B (5, 5, 14, 14) give I (5, 5, 9, 9) and areas 100, 100 and 25, so the
  // result is 25. The 64-bit product keeps 100 x AreaI in range.
  return static_cast<double>(100 * AreaI) / static_cast<double>(M);
}

bool RectInRect(const TRect& Inner, const TRect& Outer) {
  return Inner.Left >= Outer.Left && Inner.Right <= Outer.Right && Inner.Top >= Outer.Top &&
         Inner.Bottom <= Outer.Bottom && Inner.Left <= Inner.Right && Inner.Top <= Inner.Bottom;
}

// Halves the extent rather than the coordinate sum and truncates toward zero: Left 3, Right 8
// gives 3 + 5 / 2 = 5.
int32_t RectCenterX(const TRect& R) { return chk::add(R.Left, chk::sub(R.Right, R.Left) / 2); }

void UnionRects(const TRect& A, const TRect& B, TRect& Out) {
  Out = TRect{std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
              std::max(A.Bottom, B.Bottom)};
}

bool IsRectWide(const TRect& R) { return chk::sub(R.Right, R.Left) > chk::sub(R.Bottom, R.Top); }

bool IsRectEmpty(const TRect& R) { return !(R.Left < R.Right && R.Top < R.Bottom); }

bool IntersectRect(TRect& Out, const TRect& A, const TRect& B) {
  const TRect I{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                std::min(A.Bottom, B.Bottom)};
  const bool NotEmpty = !IsRectEmpty(I);
  Out = NotEmpty ? I : TRect{};
  return NotEmpty;
}

bool UnionRect(TRect& Out, const TRect& A, const TRect& B) {
  TRect U{};
  // An empty argument is ignored rather than stretching the result. When both are empty, U stays
  // (0, 0, 0, 0) and the test below returns false.
  if (IsRectEmpty(A)) {
    if (!IsRectEmpty(B)) U = B;
  } else if (IsRectEmpty(B)) {
    U = A;
  } else {
    UnionRects(A, B, U);
  }
  const bool NotEmpty = !IsRectEmpty(U);
  Out = NotEmpty ? U : TRect{};
  return NotEmpty;
}

int32_t PointDistanceSquared(const TPoint& A, const TPoint& B) {
  const int32_t DX = chk::sub(A.X, B.X);
  const int32_t DY = chk::sub(A.Y, B.Y);
  return chk::add(chk::mul(DX, DX), chk::mul(DY, DY));
}

void CreateKernel(TKernel& K, int32_t Width, int32_t Height, uint8_t Kind) {
  const bool Preset = Kind >= 1 && Kind <= 6;
  if (Width < 0 || Height < 0 || (Preset && (Width < 3 || Height < 3)))
    throw EHalvenmoricException(msgInvalidKernelSize);
  K.Width = Width;
  K.Height = Height;
  // Values is indexed [column][row], so it holds Width vectors of Height zeros. A preset kernel
  // larger than 3 by 3 keeps zeros outside its top-left 3 by 3.
  K.Values.assign(static_cast<size_t>(Width), std::vector<double>(static_cast<size_t>(Height), 0.0));
  if (!Preset) return;
  // Rows top to bottom, each left to right.
  static constexpr double Presets[6][3][3] = {
      {{1, 0, -1}, {2, 0, -2}, {1, 0, -1}},     {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}},
      {{-1, -2, -1}, {0, 0, 0}, {1, 2, 1}},     {{1, 2, 1}, {0, 0, 0}, {-1, -2, -1}},
      {{1, 0, -1}, {1, 0, -1}, {1, 0, -1}},     {{-1, -1, -1}, {0, 0, 0}, {1, 1, 1}},
  };
  // Transposes the row-major table into Values[column][row]. For kind 1, Presets[0][0][2] = -1
  // lands in Values[2][0].
  for (int Row = 0; Row < 3; ++Row)
    for (int Col = 0; Col < 3; ++Col) K.Values[Col][Row] = Presets[Kind - 1][Row][Col];
}

void SetKernel3x3(TKernel& K, double V00, double V01, double V02, double V10, double V11,
                  double V12, double V20, double V21, double V22) {
  if (K.Width < 3 || K.Height < 3 || K.Values.size() < 3)
    throw EHalvenmoricException(msgInvalidKernelSize);
  // The first digit of each V names the column and the second the row.
  K.Values[0][0] = V00;
  K.Values[0][1] = V01;
  K.Values[0][2] = V02;
  K.Values[1][0] = V10;
  K.Values[1][1] = V11;
  K.Values[1][2] = V12;
  K.Values[2][0] = V20;
  K.Values[2][1] = V21;
  K.Values[2][2] = V22;
}

void FreeKernel(TKernel& K) {
  K.Values.clear();
  K.Values.shrink_to_fit();
  K.Width = 0;
  K.Height = 0;
}

const TPaperFormat PaperFormats[11] = {
    {"A6", 4.13, 5.84},         {"A5", 5.84, 8.27},   {"A4", 8.27, 11.69},
    {"A3", 11.69, 16.54},       {"A2", 16.54, 23.39}, {"A1", 23.39, 33.11},
    {"A0", 33.11, 46.81},       {"Statement", 5.5, 8.5}, {"Letter", 8.5, 11.0},
    {"Legal", 8.5, 14.0},       {"Ledger", 11.0, 17.0},
};

namespace {
// Lowers only A to Z, so other bytes must match exactly. B must be NUL-terminated and both must
// end at the same index, so "A4x" does not match "A4".
bool SameTextAscii(const std::string& A, const char* B) {
  size_t I = 0;
  for (; I < A.size() && B[I] != '\0'; ++I) {
    auto Lower = [](char C) { return (C >= 'A' && C <= 'Z') ? char(C - 'A' + 'a') : C; };
    if (Lower(A[I]) != Lower(B[I])) return false;
  }
  return I == A.size() && B[I] == '\0';
}
}  // namespace

bool FindPaperFormat(const std::string& Name, double& Width, double& Height) {
  for (const TPaperFormat& P : PaperFormats) {
    if (SameTextAscii(Name, P.Name)) {
      Width = P.Width;
      Height = P.Height;
      return true;
    }
  }
  return false;
}
