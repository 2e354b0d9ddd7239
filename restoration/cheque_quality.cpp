// The cheque image-quality test: folded or torn corners, tears and folds along the edges and a
// second document scanned along with the first, all seen as black scanner background reaching
// from the image border into the white document.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/messages.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "numerics/RansacLINE.h"
#include "restoration/messages.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"

namespace {

// The values index the Corners and Sizes arrays in Check21, so their order must match the order
// the output corners are written in.
enum TCorner { cnTopLeft, cnTopRight, cnBottomRight, cnBottomLeft };
// The values index the Defects and Converted arrays; Check21 pairs each output list with its edge
// by value, not by position.
enum TEdge { edTop, edBottom, edLeft, edRight };

// A run of an edge's profile: positions First .. First + Length - 1, Depth the deepest profile
// value in it.
struct TRun {
  int32_t First = 0;
  int32_t Length = 0;
  // The largest raw profile value in the run, not its excess over the expected corner depth.
  int32_t Depth = 0;
  int32_t Last() const { return First + Length - 1; }
};

// Length and depth of a run that reaches an end of the top or bottom edge.
struct TEndRun {
  int32_t Length = 0;
  int32_t Depth = 0;
  // A default end run is never found, so an edge end without a qualifying run agrees with nothing.
  bool Found() const { return Length > 0 && Depth > 0; }
};

// Within a tenth of each other, measured from both sides.
bool Agree(int32_t A, int32_t B) {
  // Zero never agrees with anything, since d < 0 cannot hold. Example: 100 and 95 give d = 5,
  // under 10 and under 9.5, so they agree; 100 and 89 do not.
  const double d = std::abs(double(A) - double(B));
  return d < 0.1 * A && d < 0.1 * B;
}

bool EndRunsAgree(const TEndRun& A, const TEndRun& B) {
  return A.Found() && B.Found() && Agree(A.Length, B.Length) && Agree(A.Depth, B.Depth);
}

// Pixels to hundredths of an inch, rounded: 150 pixels at 300 dpi give 50.
int32_t Hundredths(int32_t Pixels, int32_t Dpi) {
  return chk::narrow<int32_t>(rtl::RoundRatio(int64_t(Pixels) * 100, Dpi));
}

TRect ToHundredths(const TRect& R, int32_t DpiX, int32_t DpiY) {
  return Rect(Hundredths(R.Left, DpiX), Hundredths(R.Top, DpiY), Hundredths(R.Right, DpiX),
              Hundredths(R.Bottom, DpiY));
}

class TChequeScan {
public:
  // Builds the four border profiles once: TopDepth[x] is what CountBlackPixelsLine reports walking
  // down from (x, 0), BottomDepth walks up from the last row, LeftDepth and RightDepth walk inward
  // along each row. The scan keeps a reference to Image, which must outlive it.
  explicit TChequeScan(const TDIB& Image)
      : Img(Image),
        W(int32_t(chk::last(Image.Width())) + 1),
        H(int32_t(chk::last(Image.Height())) + 1),
        W1(W - 1),
        H1(H - 1) {
    Integral = Img.GetIntegralImage();
    TopDepth.resize(size_t(W));
    BottomDepth.resize(size_t(W));
    LeftDepth.resize(size_t(H));
    RightDepth.resize(size_t(H));
    for (int32_t x = 0; x < W; ++x) {
      TopDepth[size_t(x)] = Img.CountBlackPixelsLine(x, 0, 0, 1);
      BottomDepth[size_t(x)] = Img.CountBlackPixelsLine(x, H1, 0, -1);
    }
    for (int32_t y = 0; y < H; ++y) {
      LeftDepth[size_t(y)] = Img.CountBlackPixelsLine(0, y, 1, 0);
      RightDepth[size_t(y)] = Img.CountBlackPixelsLine(W1, y, -1, 0);
    }
  }

  // Extent of a corner defect in pixels: X along the top or bottom border, Y along the side.
  TPoint MeasureCorner(TCorner Corner) const;
  // The kept runs of an edge; Corners in pixels.
  std::vector<TRun> EdgeRuns(TEdge Edge, const std::array<TPoint, 4>& Corners) const;
  // The rectangle a run of the edge stands for, clipped to the image.
  TRect RunRect(TEdge Edge, const TRun& Run) const;
  // A side run's rectangle narrowed to the strip next to the border that is mostly black.
  TRect NarrowSideRun(TEdge Edge, const TRun& Run) const;
  double BlackPercentage(const TRect& R) const { return Img.CountBlackPixelsPercentage(R); }
  int32_t LastPosition(TEdge Edge) const { return Edge == edTop || Edge == edBottom ? W1 : H1; }

private:
  // Black pixels of an inclusive rectangle, read from the integral image built in the constructor.
  int64_t Black(const TRect& R) const { return Integral->CountPixelsAsIntegralImage(R); }
  TRect Clip(const TRect& R) const {
    return Rect(std::max(R.Left, 0), std::max(R.Top, 0), std::min(R.Right, W1), std::min(R.Bottom, H1));
  }
  const std::vector<int32_t>& Profile(TEdge Edge) const {
    switch (Edge) {
      case edTop: return TopDepth;
      case edBottom: return BottomDepth;
      case edLeft: return LeftDepth;
      default: return RightDepth;
    }
  }

  const TDIB& Img;
  const int32_t W, H, W1, H1;
  std::unique_ptr<TDIB> Integral;
  std::vector<int32_t> TopDepth, BottomDepth, LeftDepth, RightDepth;
};

TPoint TChequeScan::MeasureCorner(TCorner Corner) const {
  const bool Top = Corner == cnTopLeft || Corner == cnTopRight;
  const bool Left = Corner == cnTopLeft || Corner == cnBottomLeft;
  auto Square = [&](int32_t s) {
    const int32_t L = Left ? 0 : W1 - s, T = Top ? 0 : H1 - s;
    return Rect(L, T, L + s, T + s);
  };
  const int32_t M1 = std::min(W, H) - 1;
  // Square(s) has side s + 1 at the corner; s grows while the square stays at least 99% black, up
  // to M1. The top-right corner starts from a single pixel, the others from a 2 x 2 square.
  int32_t s = Corner == cnTopRight ? 0 : 1;
  while (s < M1 && double(Black(Square(s))) >= 0.99 * double(s + 1) * double(s + 1)) ++s;
  // An image one pixel wide or high has no profile entry at position 1.
  s = std::min(s, M1);
  // No black square at the corner: no defect.
  if (s == 0) return Point(0, 0);

  TRansacLineFitting Fit;
  Fit.SelectionMethod = rsm_Every;
  auto Add = [&](int32_t Depth, int32_t x, int32_t y) {
    if (Depth > 0) Fit.AddPoint(x, y);
  };
  // For k = s down to 1, each profile gives the point where the black run from the border stops;
  // on a folded corner these points lie along the fold edge. Zero depths add no point.
  for (int32_t k = s; k >= 1; --k) {
    switch (Corner) {
      case cnTopLeft:
        Add(TopDepth[size_t(k)], k, TopDepth[size_t(k)]);
        Add(LeftDepth[size_t(k)], LeftDepth[size_t(k)], k);
        break;
      case cnTopRight:
        Add(TopDepth[size_t(W1 - k)], W1 - k, TopDepth[size_t(W1 - k)]);
        Add(RightDepth[size_t(k)], W1 - RightDepth[size_t(k)], k);
        break;
      case cnBottomRight:
        Add(BottomDepth[size_t(W1 - k)], W1 - k, H1 - BottomDepth[size_t(W1 - k)]);
        Add(RightDepth[size_t(H1 - k)], W1 - RightDepth[size_t(H1 - k)], H1 - k);
        break;
      case cnBottomLeft:
        Add(BottomDepth[size_t(k)], k, H1 - BottomDepth[size_t(k)]);
        Add(LeftDepth[size_t(H1 - k)], LeftDepth[size_t(H1 - k)], H1 - k);
        break;
    }
  }
  // Points that all fall on one pixel (a corner black on one pixel of each border) give no line.
  const auto& P = Fit.Points.Raw();
  const bool OnePlace = std::all_of(P.begin(), P.end(), [&](const TLineFittingPoint& Q) {
    return Q.x == P.front().x && Q.y == P.front().y;
  });
  if (P.size() < 2 || OnePlace) return Point(0, 0);
  Fit.Execute();
  const TABCLine& Line = Fit.BestLine;
  // A line parallel to a border cannot cut off a corner triangle.
  if (!Line.IsOblique()) return Point(0, 0);

  // X0 is where the line meets the top or bottom row, Y0 where it meets the left or right column;
  // the box from the corner to these spans the triangle the fold cuts off.
  const int32_t X0 = Line.GetX(Top ? 0 : H1);
  const int32_t Y0 = Line.GetY(Left ? 0 : W1);
  if (X0 < 0 || X0 > W1 || Y0 < 0 || Y0 > H1) return Point(0, 0);
  const TRect Area = Rect(Left ? 0 : X0, Top ? 0 : Y0, Left ? X0 : W1, Top ? Y0 : H1);
  const int32_t Wide = Area.Right - Area.Left + 1, High = Area.Bottom - Area.Top + 1;
  // A full right triangle fills about half its box, so more than 45% black accepts it. Example,
  // top-left fold meeting x = 40 and y = 30: the box is 41 x 31 = 1271 pixels, the triangle about
  // 620 black, above 572, so (41, 31) is returned.
  if (double(Black(Area)) > 0.45 * double(Wide) * double(High)) return Point(Wide, High);
  return Point(0, 0);
}

std::vector<TRun> TChequeScan::EdgeRuns(TEdge Edge, const std::array<TPoint, 4>& Corners) const {
  const std::vector<int32_t>& P = Profile(Edge);
  const int32_t L = LastPosition(Edge);
  const bool Horizontal = Edge == edTop || Edge == edBottom;
  TPoint First, Last;
  switch (Edge) {
    case edTop: First = Corners[cnTopLeft]; Last = Corners[cnTopRight]; break;
    case edBottom: First = Corners[cnBottomLeft]; Last = Corners[cnBottomRight]; break;
    case edLeft: First = Corners[cnTopLeft]; Last = Corners[cnBottomLeft]; break;
    case edRight: First = Corners[cnTopRight]; Last = Corners[cnBottomRight]; break;
  }
  const int32_t AlongFirst = Horizontal ? First.X : First.Y, AcrossFirst = Horizontal ? First.Y : First.X;
  const int32_t AlongLast = Horizontal ? Last.X : Last.Y, AcrossLast = Horizontal ? Last.Y : Last.X;
  // Depth of the corner triangle of the measured size at position i.
  auto Expected = [&](int32_t i) -> int64_t {
    // Expected falls linearly from the corner's across depth at position 0 to 0 at its along
    // extent: corner (40, 30) gives 30 at i = 0 and 15 at i = 20. Subtracting it keeps a measured
    // corner from showing again as an edge run.
    if (i < AlongFirst && AcrossFirst > 0)
      return rtl::Round(double(AcrossFirst) / AlongFirst * double(AlongFirst - i));
    if (i > L - AlongLast && AcrossLast > 0)
      return rtl::Round(double(AcrossLast) / AlongLast * double(AlongLast - (L - i)));
    return 0;
  };
  std::vector<int64_t> Excess(size_t(L) + 1);
  int64_t Sum = 0, Count = 0;
  for (int32_t i = 0; i <= L; ++i) {
    Excess[size_t(i)] = P[size_t(i)] - Expected(i);
    if (Excess[size_t(i)] > 0) {
      Sum += Excess[size_t(i)];
      ++Count;
    }
  }
  // T is a third of the mean positive excess and at least 1; 0 when no position exceeds its
  // expected depth. Example: excesses summing to 300 over 50 positions give mean 6 and T = 2.
  const int64_t T = Count == 0 ? 0 : std::max<int64_t>(1, rtl::Round(double(Sum) / double(Count) / 3.0));

  std::vector<TRun> Kept;
  TRun Run;
  auto Close = [&] {
    // A run is kept when it spans at least two positions and its deepest raw value exceeds 2 T, so
    // with T = 2 a depth of 5 is needed.
    if (Run.Length >= 2 && Run.Depth > 2 * T) Kept.push_back(Run);
    Run = TRun{};
  };
  for (int32_t i = 0; i <= L; ++i) {
    if (Excess[size_t(i)] > T) {
      if (Run.Length == 0) Run.First = i;
      ++Run.Length;
      Run.Depth = std::max(Run.Depth, P[size_t(i)]);
    } else if (Run.Length > 0) {
      Close();
    }
  }
  // Closes a run still open at the last position, so runs reaching the far end are judged too.
  if (Run.Length > 0) Close();
  return Kept;
}

TRect TChequeScan::RunRect(TEdge Edge, const TRun& Run) const {
  switch (Edge) {
    case edTop: return Clip(Rect(Run.First, 0, Run.Last(), Run.Depth));
    case edBottom: return Clip(Rect(Run.First, H1 - Run.Depth, Run.Last(), H1));
    case edLeft: return Clip(Rect(0, Run.First, Run.Depth - 1, Run.Last()));
    default: return Clip(Rect(W1 - Run.Depth, Run.First, W1, Run.Last()));
  }
}

TRect TChequeScan::NarrowSideRun(TEdge Edge, const TRun& Run) const {
  const bool Left = Edge == edLeft;
  int32_t Best = Run.Depth;
  // Best ends one wider than the widest strip, counted down from Depth, that is at least half
  // black. Example: Depth 20, widths 20 to 13 under half black and 12 at half give Best = 13.
  for (int32_t b = Run.Depth; b >= 1; --b) {
    const TRect Strip = Left ? Rect(0, Run.First, b - 1, Run.Last()) : Rect(W1 - b + 1, Run.First, W1, Run.Last());
    if (double(Black(Strip)) >= 0.5 * double(b) * double(Run.Length)) break;
    Best = b;
  }
  // When hardly any narrowing happened (13 is below 0.9 x 20 = 18, so that example is narrowed)
  // the whole run rectangle is kept.
  if (double(Best) >= 0.9 * double(Run.Depth)) return RunRect(Edge, Run);
  return Clip(Left ? Rect(0, Run.First, Best - 1, Run.Last()) : Rect(W1 - Best, Run.First, W1, Run.Last()));
}

}  // namespace

int32_t RestorationOps::Check21(TPoint& TopLeftAngle, TPoint& TopRightAngle, TPoint& BottomRightAngle,
                                TPoint& BottomLeftAngle, TBlobList& TopEdgeTearFold, TBlobList& RightEdgeTearFold,
                                TBlobList& BottomEdgeTearFold, TBlobList& LeftEdgeTearFold, bool& PiggyBack) const {
  const TDIB& Img = self();
  Img.RequireImage();
  const int32_t DpiX = Img.XResolution(), DpiY = Img.YResolution();
  // Both resolutions divide every reported size, so zero or negative ones are refused before any
  // scan.
  if (DpiX <= 0 || DpiY <= 0) throw EHalvenmoricException(msgInvalidImageResolution);

  const TChequeScan Scan(Img);
  std::array<TPoint, 4> Corners{};
  for (TCorner C : {cnTopLeft, cnTopRight, cnBottomRight, cnBottomLeft}) Corners[C] = Scan.MeasureCorner(C);

  // Found defects per edge in pixels, and the end runs of the top and bottom edges.
  std::array<std::vector<TRect>, 4> Defects;
  TEndRun EndTopLeft, EndTopRight, EndBottomLeft, EndBottomRight;
  for (TEdge Edge : {edTop, edBottom, edLeft, edRight}) {
    const int32_t L = Scan.LastPosition(Edge);
    const bool Side = Edge == edLeft || Edge == edRight;
    for (const TRun& Run : Scan.EdgeRuns(Edge, Corners)) {
      const bool AtStart = Run.First == 0, AtEnd = Run.Last() == L;
      // Runs inside the edge are tears or folds; side runs are narrowed to their mostly black
      // strip first.
      if (!AtStart && !AtEnd) {
        Defects[Edge].push_back(Side ? Scan.NarrowSideRun(Edge, Run) : Scan.RunRect(Edge, Run));
        continue;
      }
      // Side end runs are dropped; a top or bottom end run counts only if its rectangle is more
      // than 90% black, and end runs never become defects.
      if (Side || Scan.BlackPercentage(Scan.RunRect(Edge, Run)) <= 90.0) continue;
      // An end run is stored by its length and deepest profile value; a run covering the whole
      // edge is both AtStart and AtEnd and fills both slots of its edge.
      const TEndRun End{Run.Length, Run.Depth};
      if (AtStart) (Edge == edTop ? EndTopLeft : EndBottomLeft) = End;
      if (AtEnd) (Edge == edTop ? EndTopRight : EndBottomRight) = End;
    }
  }
  // A second document shows as matching black end runs at diagonally opposite ends: top-left with
  // bottom-right, or top-right with bottom-left.
  const bool Piggy = EndRunsAgree(EndTopLeft, EndBottomRight) || EndRunsAgree(EndTopRight, EndBottomLeft);

  // Everything is converted before the first output is written, so a failure writes nothing.
  std::array<TPoint, 4> Sizes{};
  // The returned count is one for a piggyback, one per corner with a non-zero size and one per
  // edge defect.
  int32_t Found = Piggy ? 1 : 0;
  for (size_t c = 0; c < 4; ++c) {
    Sizes[c] = Point(Hundredths(Corners[c].X, DpiX), Hundredths(Corners[c].Y, DpiY));
    if (Corners[c] != Point(0, 0)) ++Found;
  }
  std::array<std::vector<TRect>, 4> Converted;
  for (size_t e = 0; e < 4; ++e) {
    for (const TRect& R : Defects[e]) Converted[e].push_back(ToHundredths(R, DpiX, DpiY));
    Found += int32_t(Defects[e].size());
  }

  TopLeftAngle = Sizes[cnTopLeft];
  TopRightAngle = Sizes[cnTopRight];
  BottomRightAngle = Sizes[cnBottomRight];
  BottomLeftAngle = Sizes[cnBottomLeft];
  // Each output list takes the converted defects of its edge value, so the order of these pairs
  // does not matter.
  const std::array<std::pair<TEdge, TBlobList*>, 4> Lists{{{edTop, &TopEdgeTearFold},
                                                            {edRight, &RightEdgeTearFold},
                                                            {edBottom, &BottomEdgeTearFold},
                                                            {edLeft, &LeftEdgeTearFold}}};
  for (const auto& [Edge, List] : Lists)
    for (const TRect& R : Converted[Edge]) List->Add(R.Left, R.Top, R.Right, R.Bottom);
  PiggyBack = Piggy;
  return Found;
}
