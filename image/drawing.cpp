#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/draw_ops.h"
#include "image/messages.h"
#include "image/point_lists.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"

namespace {

int64_t Abs64(int64_t V) { return V < 0 ? -V : V; }

// The pixels of a line, in walking order, those of steps First..Last only (an axis-aligned line
// counts its pixels from its left or top end). An oblique line steps from (X2, Y2) to (X1, Y1)
// with single-precision steps rounded per pixel, so its pixels match the stored steps.
template <class Visit>
void WalkLineSteps(int64_t X1, int64_t Y1, int64_t X2, int64_t Y2, int64_t First, int64_t Last, Visit&& V) {
  if (Y1 == Y2) {
    const int64_t X0 = std::min(X1, X2);
    for (int64_t G = std::max<int64_t>(First, 0); G <= std::min(Last, std::max(X1, X2) - X0); ++G) V(X0 + G, Y1);
  } else if (X1 == X2) {
    const int64_t Y0 = std::min(Y1, Y2);
    for (int64_t G = std::max<int64_t>(First, 0); G <= std::min(Last, std::max(Y1, Y2) - Y0); ++G) V(X1, Y0 + G);
  } else {
    const int64_t N = std::max(Abs64(X1 - X2), Abs64(Y1 - Y2));
    const float SX = float((long double)(X1 - X2) / N);
    const float SY = float((long double)(Y1 - Y2) / N);
    for (int64_t G = std::max<int64_t>(First, 0); G <= std::min(Last, N); ++G)
      V(X2 + rtl::Round((long double)G * SX), Y2 + rtl::Round((long double)G * SY));
  }
}

template <class Visit>
void WalkLine(int64_t X1, int64_t Y1, int64_t X2, int64_t Y2, Visit&& V) {
  WalkLineSteps(X1, Y1, X2, Y2, 0, INT64_MAX, V);
}

// The steps G of a walk whose coordinate Start + Round(G x Step) can lie within 0..Size - 1,
// widened by a step each way; the caller still tests each pixel.
void NarrowSteps(int64_t Start, long double Step, int64_t Size, int64_t& First, int64_t& Last) {
  if (Step == 0) {
    if (Start < 0 || Start >= Size) Last = -1;
    return;
  }
  long double A = (-0.5L - Start) / Step, B = (Size - 0.5L - Start) / Step;
  if (A > B) std::swap(A, B);
  if (B < First || A > Last) {
    Last = -1;
    return;
  }
  // A walk has at most 2^33 steps; bounds far past that are cut before they become integers.
  constexpr long double Far = 0x1p62L;
  First = std::max(First, int64_t(std::floor(std::max(A, -Far))) - 1);
  Last = std::min(Last, int64_t(std::ceil(std::min(B, Far))) + 1);
}

bool Inside(const TDIB& D, int64_t X, int64_t Y) {
  return X >= 0 && Y >= 0 && X < int64_t(D.Width()) && Y < int64_t(D.Height());
}

void RequireInside(const TDIB& D, int64_t X, int64_t Y) {
  if (!Inside(D, X, Y)) throw EHalvenmoricException(msgDrawOutside);
}

// Every pixel of a walk lies between its ends, so checking the ends keeps the line inside.
void RequireLineInside(const TDIB& D, int64_t X1, int64_t Y1, int64_t X2, int64_t Y2) {
  RequireInside(D, X1, Y1);
  RequireInside(D, X2, Y2);
}

// A line whose pixels outside the image are left out; only the steps that can reach the image
// are walked, so a line far longer than the image costs no more than the image.
void DrawClippedLine(TDIB& D, int64_t X1, int64_t Y1, int64_t X2, int64_t Y2, uint32_t Color) {
  const int64_t W = D.Width(), H = D.Height();
  int64_t First = 0, Last = INT64_MAX;
  if (Y1 == Y2) {
    NarrowSteps(std::min(X1, X2), 1, W, First, Last);
    NarrowSteps(Y1, 0, H, First, Last);
  } else if (X1 == X2) {
    NarrowSteps(X1, 0, W, First, Last);
    NarrowSteps(std::min(Y1, Y2), 1, H, First, Last);
  } else {
    const int64_t N = std::max(Abs64(X1 - X2), Abs64(Y1 - Y2));
    NarrowSteps(X2, float((long double)(X1 - X2) / N), W, First, Last);
    NarrowSteps(Y2, float((long double)(Y1 - Y2) / N), H, First, Last);
  }
  if (Last < First) return;
  WalkLineSteps(X1, Y1, X2, Y2, First, Last, [&](int64_t X, int64_t Y) {
    if (Inside(D, X, Y)) D.SetPixelValue(int32_t(X), int32_t(Y), int32_t(Color));
  });
}

// The finest angle step of the ellipse walks, a quarter turn in 2^20 steps: finer steps only
// revisit the same pixels, and an unbounded count never ends.
constexpr double QuarterTurn = std::numbers::pi / 2;
constexpr double MinAngleStep = QuarterTurn / (1 << 20);

// Walks angles from 0 by Step (no finer than MinAngleStep) while Go(angle) holds; a step that
// does not move the angle ends the walk.
template <class Go, class Visit>
void WalkAngles(double Step, Go&& Continue, Visit&& V) {
  if (Step > 0 && Step < MinAngleStep) Step = MinAngleStep;
  for (double A = 0; Continue(A);) {
    V(A);
    const double Next = A + Step;
    if (!(Next > A)) break;
    A = Next;
  }
}

constexpr double HalfPi = QuarterTurn;

}  // namespace

// ---- Direct row writers ---------------------------------------------------------------------

// The row writers address bytes of one row: the row must exist and the pixels lie within it.
// Pixels are checked before any byte arithmetic, since X div 8 hides spans left of the image
// and the padding of the last byte.
static void RequireRowPixels(const TDIB& D, int64_t Y, int64_t FirstX, int64_t LastX) {
  if (Y < 0 || Y >= int64_t(D.Height()) || FirstX < 0 || LastX >= int64_t(D.Width()))
    throw EHalvenmoricException(msgDrawOutside);
}

void DrawOps::DrawHorzLine1Bit(int32_t X1, int32_t Y1, int32_t X2, int32_t Value) {
  if (X2 < X1) return;
  TDIB& D = self();
  D.RequireImage();
  RequireRowPixels(D, Y1, X1, X2);
  uint8_t* Row = D.ScanLine(Y1);
  for (int32_t X = X1; X <= X2; ++X) {
    const uint8_t Mask = uint8_t(128 >> (X % 8));
    Row[X / 8] = Value >= 1 ? uint8_t(Row[X / 8] | Mask) : uint8_t(Row[X / 8] & ~Mask);
  }
}

void DrawOps::DrawVertLine1Bit(int32_t X1, int32_t Y1, int32_t Y2, int32_t Value) {
  if (Y2 < Y1) return;
  TDIB& D = self();
  D.RequireImage();
  RequireRowPixels(D, Y1, X1, X1);
  RequireRowPixels(D, Y2, X1, X1);
  const uint8_t Mask = uint8_t(128 >> (X1 % 8));
  for (int32_t Y = Y1; Y <= Y2; ++Y) {
    uint8_t& B = D.ScanLine(Y)[X1 / 8];
    B = Value >= 1 ? uint8_t(B | Mask) : uint8_t(B & ~Mask);
  }
}

void DrawOps::DrawHorzLine8Bit(int32_t X1, int32_t Y1, int32_t X2, int32_t Value) {
  if (X2 < X1) return;
  TDIB& D = self();
  D.RequireFormat(pf8bit);  // a byte a pixel: on other formats the span would leave the row
  RequireRowPixels(D, Y1, X1, X2);
  std::memset(D.ScanLine(Y1) + X1, uint8_t(Value), size_t(X2 - X1) + 1);
}

// ---- Lines ----------------------------------------------------------------------------------

void DrawOps::DrawLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t Color) {
  TDIB& D = self();
  D.RequireImage();
  RequireLineInside(D, X1, Y1, X2, Y2);
  DrawClippedLine(D, X1, Y1, X2, Y2, uint32_t(Color));
}

void DrawOps::DrawLineSafe(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t Color) {
  try {
    const TDIB& D = self();
    ForceLineInRect(X1, Y1, X2, Y2, TRect{0, 0, int32_t(chk::last(D.Width())), int32_t(chk::last(D.Height()))});
    DrawLine(X1, Y1, X2, Y2, Color);
  } catch (const rtl::Exception&) {
    // A line that misses the image draws nothing.
  }
}

void DrawOps::InvertLine(uint32_t X1, uint32_t Y1, uint32_t X2, uint32_t Y2) {
  TDIB& D = self();
  D.RequireImage();
  RequireLineInside(D, X1, Y1, X2, Y2);
  WalkLine(X1, Y1, X2, Y2, [&](int64_t X, int64_t Y) {
    if (Inside(D, X, Y)) D.InvertPixelValue(int32_t(X), int32_t(Y));
  });
}

void DrawOps::ExecProcForPixelInLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TLineProc LineProc,
                                     void* CustomData) {
  WalkLine(X1, Y1, X2, Y2, [&](int64_t X, int64_t Y) { LineProc(int32_t(X), int32_t(Y), CustomData); });
}

void DrawOps::FindPixelInLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TPointList& PointList) {
  WalkLine(X1, Y1, X2, Y2, [&](int64_t X, int64_t Y) { PointList.Add(int32_t(X), int32_t(Y), false); });
}

// ---- Rectangles, blobs ----------------------------------------------------------------------

void DrawOps::DrawRect(const TRect& ARect, uint32_t Color) {
  const TDIB& D = self();
  D.RequireImage();
  RequireLineInside(D, ARect.Left, ARect.Top, ARect.Right, ARect.Bottom);  // all four edges
  const int32_t C = int32_t(Color);
  DrawLine(ARect.Left, ARect.Top, ARect.Right, ARect.Top, C);
  DrawLine(ARect.Left, ARect.Bottom, ARect.Right, ARect.Bottom, C);
  DrawLine(ARect.Left, ARect.Top, ARect.Left, ARect.Bottom, C);
  DrawLine(ARect.Right, ARect.Top, ARect.Right, ARect.Bottom, C);
}

void DrawOps::FillRect(const TRect& ARect, uint32_t Color) {
  TDIB& D = self();
  const int32_t MaxX = int32_t(chk::last(D.Width())), MaxY = int32_t(chk::last(D.Height()));
  const int32_t Left = std::max(std::min(ARect.Left, ARect.Right), 0);
  const int32_t Right = std::min(std::max(ARect.Left, ARect.Right), MaxX);
  const int32_t Top = std::max(std::min(ARect.Top, ARect.Bottom), 0);
  const int32_t Bottom = std::min(std::max(ARect.Top, ARect.Bottom), MaxY);
  if (Left > Right || Top > Bottom) return;
  for (int32_t Y = Top; Y <= Bottom; ++Y) DrawLine(Left, Y, Right, Y, int32_t(Color));
}

void DrawOps::InvertRect(const TRect& ARect) {
  // Every row is checked before the first is inverted, so a refused rectangle changes nothing.
  const TDIB& D = self();
  D.RequireImage();
  RequireLineInside(D, uint32_t(ARect.Left), uint32_t(ARect.Top), uint32_t(ARect.Right), uint32_t(ARect.Bottom));
  const int32_t Top = std::min(ARect.Top, ARect.Bottom), Bottom = std::max(ARect.Top, ARect.Bottom);
  for (int64_t Y = Top; Y <= Bottom; ++Y)
    InvertLine(uint32_t(ARect.Left), uint32_t(Y), uint32_t(ARect.Right), uint32_t(Y));
}

void DrawOps::DrawRectList(const TBlobList& AList, uint32_t Color) {
  const TDIB& D = self();
  if (AList.Count() > 0) D.RequireImage();
  for (int32_t i = 0; i < AList.Count(); ++i) {
    const TRect& R = AList.GetItem(i)->Rect;
    RequireLineInside(D, R.Left, R.Top, R.Right, R.Bottom);
  }
  for (int32_t i = 0; i < AList.Count(); ++i) DrawRect(AList.GetItem(i)->Rect, Color);
}

void DrawOps::FillRectList(const TBlobList& AList, uint32_t Color) {
  for (int32_t i = 0; i < AList.Count(); ++i) FillRect(AList.GetItem(i)->Rect, Color);
}

void DrawOps::DrawBlob(const TBlobItem& ABlob, uint32_t Color) {
  TDIB& D = self();
  const TPointElementsList& Points = ABlob.Points;
  if (Points.Count() == 0) throw EHalvenmoricException(msgNoPointToDraw);
  D.RequireImage();
  for (int32_t i = 0; i < Points.Count(); ++i) RequireInside(D, Points.GetPoint(i).X, Points.GetPoint(i).Y);
  for (int32_t i = 0; i < Points.Count(); ++i) {
    const TPointItem P = Points.GetPoint(i);
    D.SetPixelValue(P.X, P.Y, int32_t(Color));
  }
}

void DrawOps::FloodFill(const TPoint& Point, uint32_t Color) {
  TDIB& D = self();
  D.RequireImage();
  RequireInside(D, Point.X, Point.Y);
  const int32_t Target = D.GetPixelValue(Point.X, Point.Y);
  // A colour that stores as the target would refill its own pixels for ever; writing it
  // changes nothing, so the fill is done.
  D.SetPixelValue(Point.X, Point.Y, int32_t(Color));
  const bool Unchanged = D.GetPixelValue(Point.X, Point.Y) == Target;
  D.SetPixelValue(Point.X, Point.Y, Target);
  if (Unchanged) return;

  const int32_t MaxX = int32_t(D.Width()) - 1, MaxY = int32_t(D.Height()) - 1;
  std::vector<TPoint> Current{Point}, Next;
  while (!Current.empty()) {
    Next.clear();
    for (size_t i = Current.size(); i-- > 0;) {
      const TPoint P = Current[i];
      const int32_t V = D.GetPixelValue(P.X, P.Y);
      if (V < 0 || V != Target) continue;
      D.SetPixelValue(P.X, P.Y, int32_t(Color));
      if (P.X > 0) Next.push_back(TPoint{P.X - 1, P.Y});
      if (P.X < MaxX) Next.push_back(TPoint{P.X + 1, P.Y});
      if (P.Y > 0) Next.push_back(TPoint{P.X, P.Y - 1});
      if (P.Y < MaxY) Next.push_back(TPoint{P.X, P.Y + 1});
    }
    Current.swap(Next);
  }
}

// ---- Ellipses -------------------------------------------------------------------------------

void DrawOps::DrawEllipse(const TPoint& Center, int32_t XRay, int32_t YRay, double Step, uint32_t Color) {
  TDIB& D = self();
  D.RequireImage();
  const double Rad = (Step <= 0 ? 1.0 : Step) * std::numbers::pi / 180;
  const int64_t CX = Center.X, CY = Center.Y;
  bool First = true;
  int64_t PDX = 0, PDY = 0;
  WalkAngles(Rad, [](double A) { return A <= HalfPi; }, [&](double A) {
    const int64_t DX = rtl::Round(std::cos(A) * XRay), DY = rtl::Round(std::sin(A) * YRay);
    if (!First && (DX != PDX || DY != PDY)) {
      DrawClippedLine(D, CX + DX, CY + DY, CX + PDX, CY + PDY, Color);
      DrawClippedLine(D, CX + DX, CY - DY, CX + PDX, CY - PDY, Color);
      DrawClippedLine(D, CX - DX, CY + DY, CX - PDX, CY + PDY, Color);
      DrawClippedLine(D, CX - DX, CY - DY, CX - PDX, CY - PDY, Color);
    }
    First = false;
    PDX = DX;
    PDY = DY;
  });
}

void DrawOps::FillEllipse(const TPoint& Center, int32_t XRay, int32_t YRay, double Step, uint32_t Color) {
  TDIB& D = self();
  D.RequireImage();
  if (!(Step > 0)) Step = HalfPi / (2.0 * std::max(XRay, YRay));
  const int64_t CX = Center.X, CY = Center.Y, MaxX = int64_t(D.Width()) - 1;
  int64_t PDX = 0, PDY = 0;
  auto Span = [&](int64_t Y, int64_t DX) {
    const int64_t L = std::max<int64_t>(CX - Abs64(DX), 0), R = std::min(CX + Abs64(DX), MaxX);
    if (Y >= 0 && Y < int64_t(D.Height()) && L <= R) DrawClippedLine(D, L, Y, R, Y, Color);
  };
  WalkAngles(Step, [](double A) { return A <= HalfPi; }, [&](double A) {
    const int64_t DX = rtl::Round(std::cos(A) * XRay), DY = rtl::Round(std::sin(A) * YRay);
    if (DX != PDX || DY != PDY) {
      Span(CY + DY, DX);
      Span(CY - DY, DX);
    }
    PDX = DX;
    PDY = DY;
  });
}

void DrawOps::FindPixelInEllipse(const TPoint& Center, int32_t XRay, int32_t YRay, TPointList& PointList,
                                 double Step) {
  const double Rad = (Step <= 0 ? 1.0 : Step) * std::numbers::pi / 180;
  WalkAngles(Rad, [](double A) { return A < 6.283; }, [&](double A) {
    PointList.Add(chk::narrow<int32_t>(Center.X + rtl::Round(std::cos(A) * XRay)),
                  chk::narrow<int32_t>(Center.Y + rtl::Round(std::sin(A) * YRay)), false);
  });
}

// ---- Profile bars ---------------------------------------------------------------------------

namespace {

// Locks a block of 32-bit entries for as long as it lives.
class LockedInts {
public:
  explicit LockedInts(platform::HGLOBAL Handle) : FHandle(Handle) {
    FData = static_cast<const int32_t*>(platform::GlobalLock(Handle));
    if (FData != nullptr) FCount = platform::GlobalSize(Handle) / sizeof(int32_t);
  }
  ~LockedInts() {
    if (FData != nullptr) platform::GlobalUnlock(FHandle);
  }
  LockedInts(const LockedInts&) = delete;
  LockedInts& operator=(const LockedInts&) = delete;
  size_t Count() const { return FCount; }
  int32_t operator[](size_t i) const { return FData[i]; }

private:
  platform::HGLOBAL FHandle;
  const int32_t* FData = nullptr;
  size_t FCount = 0;
};

}  // namespace

void DrawOps::DrawHisto(platform::HGLOBAL H, platform::HGLOBAL V) {
  TDIB& D = self();
  D.RequireImage();
  const int64_t W = D.Width(), Hgt = D.Height();
  // Both blocks are checked before the picture is blanked.
  const LockedInts Rows(H);
  if (Rows.Count() != size_t(Hgt)) throw EHalvenmoricException(msgHistSizeHeight);
  const LockedInts Columns(V);
  if (Columns.Count() != size_t(W)) throw EHalvenmoricException(msgHistSizeWidth);
  D.BlankAll();
  const int32_t Black = D.GetBlackValue();
  // Bars longer than the image are cut at its edge.
  for (int64_t Y = 0; Y < Hgt; ++Y)
    for (int64_t X = 0; X < std::min<int64_t>(Rows[size_t(Y)], W); ++X) D.SetPixelValue(int32_t(X), int32_t(Y), Black);
  for (int64_t X = 0; X < W; ++X)
    for (int64_t Y = 0; Y < std::min<int64_t>(Columns[size_t(X)], Hgt); ++Y)
      D.SetPixelValue(int32_t(X), int32_t(Y), Black);
}

// ---- Clipping -------------------------------------------------------------------------------

bool FloatsDiffer(long double A, long double B) { return std::fabs(A - B) > 1e-12L; }
bool FloatsEqual(long double A, long double B) { return std::fabs(A - B) <= 1e-12L; }

// Spans of the two segments on one axis must overlap; A is p2 - p1, B is p3 - p4.
static bool SpansMeet(long double p1, long double p2, long double p3, long double p4, long double A,
                      long double B) {
  const long double Lo = A < 0 ? p2 : p1, Hi = A < 0 ? p1 : p2;
  if (B > 0) return !(Hi < p4 || p3 < Lo);
  return !(Hi < p3 || p4 < Lo);
}

// V within 0..F when F is positive, else within F..0.
static bool WithinParameter(long double V, long double F) {
  return F > 0 ? !(V < 0 || V > F) : !(V > 0 || V < F);
}

bool SegmentIntersection(long double x1, long double y1, long double x2, long double y2, long double x3,
                         long double y3, long double x4, long double y4, long double& X, long double& Y) {
  const long double Ax = x2 - x1, Bx = x3 - x4;
  if (!SpansMeet(x1, x2, x3, x4, Ax, Bx)) return false;
  const long double Ay = y2 - y1, By = y3 - y4;
  if (!SpansMeet(y1, y2, y3, y4, Ay, By)) return false;
  const long double Cx = x1 - x3, Cy = y1 - y3;
  const long double d = By * Cx - Bx * Cy;
  const long double f = Ay * Bx - Ax * By;
  if (!WithinParameter(d, f)) return false;
  const long double e = Ax * Cy - Ay * Cx;
  if (!WithinParameter(e, f)) return false;
  if (FloatsDiffer(f, 0)) {
    X = x1 + Ax * d / f;
    Y = y1 + Ay * d / f;
  } else if (FloatsEqual(-Cy * Ax, -Cx * Ay)) {
    X = x3;
    Y = y3;
  } else {
    X = x4;
    Y = y4;
  }
  return true;
}

static void AddOnce(std::vector<TPoint>& Found, const TPoint& P) {
  if (std::find(Found.begin(), Found.end(), P) == Found.end()) Found.push_back(P);
}

// A segment lying along a side of the rectangle crosses it everywhere: the ends of the
// overlap, if any, are its crossings.
static bool AlongSide(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, const int32_t (&S)[4],
                      std::vector<TPoint>& Found) {
  auto Add = [&](int32_t X, int32_t Y) { AddOnce(Found, TPoint{X, Y}); };
  auto Overlap = [](int32_t A1, int32_t A2, int32_t B1, int32_t B2, int32_t& Lo, int32_t& Hi) {
    Lo = std::max(std::min(A1, A2), std::min(B1, B2));
    Hi = std::min(std::max(A1, A2), std::max(B1, B2));
    return Lo <= Hi;
  };
  int32_t Lo = 0, Hi = 0;
  if (S[1] == S[3] && Y1 == S[1] && Y2 == S[1]) {
    if (Overlap(X1, X2, S[0], S[2], Lo, Hi)) {
      Add(Lo, S[1]);
      Add(Hi, S[1]);
    }
    return true;
  }
  if (S[0] == S[2] && X1 == S[0] && X2 == S[0]) {
    if (Overlap(Y1, Y2, S[1], S[3], Lo, Hi)) {
      Add(S[0], Lo);
      Add(S[0], Hi);
    }
    return true;
  }
  return false;
}

void ForceLineInRect(int32_t& X1, int32_t& Y1, int32_t& X2, int32_t& Y2, const TRect& R) {
  std::vector<TPoint> Found;
  // The sides are part of the rectangle: an end on the right column or bottom row is inside.
  auto InRect = [&](int32_t X, int32_t Y) { return R.Left <= X && X <= R.Right && R.Top <= Y && Y <= R.Bottom; };
  if (InRect(X1, Y1)) Found.push_back(TPoint{X1, Y1});
  if (InRect(X2, Y2)) Found.push_back(TPoint{X2, Y2});
  if (Found.size() == 2) return;
  const int32_t Sides[4][4] = {{R.Left, R.Top, R.Right, R.Top},
                               {R.Left, R.Bottom, R.Right, R.Bottom},
                               {R.Left, R.Top, R.Left, R.Bottom},
                               {R.Right, R.Top, R.Right, R.Bottom}};
  for (const auto& S : Sides) {
    if (AlongSide(X1, Y1, X2, Y2, S, Found)) continue;
    long double X, Y;
    if (!SegmentIntersection(X1, Y1, X2, Y2, S[0], S[1], S[2], S[3], X, Y)) continue;
    AddOnce(Found, TPoint{chk::narrow<int32_t>(rtl::Round(X)), chk::narrow<int32_t>(rtl::Round(Y))});
  }
  if (Found.empty()) throw EHalvenmoricException(msgNoIntersections);
  if (Found.size() > 2) throw EHalvenmoricException(msgForceLineLogical);
  X1 = Found[0].X;
  Y1 = Found[0].Y;
  X2 = Found.back().X;
  Y2 = Found.back().Y;
}
