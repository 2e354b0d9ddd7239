// Rectangles (inclusive coordinates), points, convolution kernels and named paper sizes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image/dib_types.h"

// A rectangle in 64-bit coordinates. A caller's TRect may reach from INT_MIN to INT_MAX, where
// its extent or the line beside it no longer fits 32 bits; here they are exact, so such a
// rectangle is clipped (or refused) before any work.
struct TRect64 {
  int64_t Left = 0, Top = 0, Right = 0, Bottom = 0;

  constexpr TRect64() = default;
  constexpr TRect64(int64_t L, int64_t T, int64_t R, int64_t B) : Left(L), Top(T), Right(R), Bottom(B) {}
  constexpr explicit TRect64(const TRect& R) : Left(R.Left), Top(R.Top), Right(R.Right), Bottom(R.Bottom) {}

  constexpr int64_t Width() const { return Right - Left + 1; }
  constexpr int64_t Height() const { return Bottom - Top + 1; }
  // DX more columns on each side, DY more rows above and below.
  constexpr TRect64 Grown(int64_t DX, int64_t DY) const { return {Left - DX, Top - DY, Right + DX, Bottom + DY}; }
  // The part inside Bounds; Right < Left or Bottom < Top when there is none.
  constexpr TRect64 ClippedTo(const TRect64& Bounds) const {
    return {std::max(Left, Bounds.Left), std::max(Top, Bounds.Top), std::min(Right, Bounds.Right),
            std::min(Bottom, Bounds.Bottom)};
  }
  // As a TRect; a coordinate beyond 32 bits raises the integer-overflow error.
  TRect Narrow() const;
};

// Every rectangle a TRect can hold: clipping to it saturates.
inline constexpr TRect64 Int32Plane{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

bool RectsEqual(const TRect& A, const TRect& B);
// True for (0, 0, 0, 0), the empty result of an intersection.
bool IsNullRect(const TRect& R);
bool HorzSpansOverlap(const TRect& A, const TRect& B);
bool VertSpansOverlap(const TRect& A, const TRect& B);
// The rectangles share at least one pixel; abutting rectangles do not touch.
bool RectsTouch(const TRect& A, const TRect& B);
// Intersection area x 100 over the smaller area. The intersection is empty by the exclusive
// rule (Right <= Left), so a rectangle one pixel wide or high overlaps nothing, not even
// itself: the template recogniser relies on this.
double RectOverlapPercent(const TRect& A, const TRect& B);
bool RectInRect(const TRect& Inner, const TRect& Outer);
int32_t RectCenterX(const TRect& R);
void UnionRects(const TRect& A, const TRect& B, TRect& Out);
bool IsRectWide(const TRect& R);

// The platform's rectangle routines. They treat Right and Bottom as exclusive: a rectangle is
// empty unless Left < Right and Top < Bottom, so one pixel wide or high is empty here.
bool IsRectEmpty(const TRect& R);
// The greater Left and Top and the smaller Right and Bottom, or (0, 0, 0, 0) when that is
// empty; True when it is not.
bool IntersectRect(TRect& Out, const TRect& A, const TRect& B);
// Unites the rectangles that are not empty; (0, 0, 0, 0) when the result is empty; True when
// it is not.
bool UnionRect(TRect& Out, const TRect& A, const TRect& B);
int32_t PointDistanceSquared(const TPoint& A, const TPoint& B);

// Values[column][row], applied as a correlation.
struct TKernel {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<std::vector<double>> Values;
};

// Kind 0 (or above 6): all zero. Kinds 1 to 6: the Sobel and Prewitt presets, which need a
// kernel of at least 3 by 3.
void CreateKernel(TKernel& K, int32_t Width, int32_t Height, uint8_t Kind);
void SetKernel3x3(TKernel& K, double V00, double V01, double V02, double V10, double V11,
                  double V12, double V20, double V21, double V22);
void FreeKernel(TKernel& K);

struct TPaperFormat {
  const char* Name;
  double Width;   // inches, portrait
  double Height;  // inches
};
extern const TPaperFormat PaperFormats[11];

// Looks a paper name up without regard to ASCII case; leaves the outputs alone when absent.
bool FindPaperFormat(const std::string& Name, double& Width, double& Height);
