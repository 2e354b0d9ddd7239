// The run-length line detector and the least-squares accumulator.
#include "analysis/line_detector.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "image/dibunit.h"
#include "image/rect_helpers.h"
#include "rtl/checked.h"
#include "rtl/lists.h"
#include "rtl/rounding.h"

// ---- Least squares --------------------------------------------------------------------------------

void TLinearRegression::ResetValues() {
  FCount = 0;
  FSumX = FSumXSquared = FSumY = FSumYSquared = FSumXY = 0;
}

void TLinearRegression::NextValue(double X, double Y) {
  FCount = chk::add(FCount, 1);
  FSumX += X;
  FSumXSquared += X * X;
  FSumY += Y;
  FSumYSquared += Y * Y;
  FSumXY += X * Y;
}

// A is the slope and B the intercept of the least-squares line Y = A*X + B. Example: points (0, 1)
// and (2, 5) give Sxx = 4 - 2*2/2 = 2, A = (10 - 2*6/2) / 2 = 2 and B = (6 - 2*2) / 2 = 1.
void TLinearRegression::GetLineCoefficients(double& A, double& B) const {
  // With no points both come out NaN; FindLineBorder asks for more than one point before calling.
  if (FCount < 1) {
    A = B = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  const double n = FCount;
  const double Sxx = FSumXSquared - FSumX * FSumX / n;
  // Points stacked on one X would divide by zero: the flat line through their mean instead.
  A = Sxx == 0 ? 0 : (FSumXY - FSumX * FSumY / n) / Sxx;
  B = (FSumY - FSumX * A) / n;
}

double TLinearRegression::CorrelationCoefficient() const {
  if (FCount < 2) return std::numeric_limits<double>::quiet_NaN();
  const double n = FCount;
  const double Sxy = FSumXY - FSumX * FSumY / n;
  const double Sxx = FSumXSquared - FSumX * FSumX / n;
  const double Syy = FSumYSquared - FSumY * FSumY / n;
  const double Product = Sxx * Syy;
  // A product made negative by rounding fails this test, and so does NaN; both give NaN.
  if (!(Product >= 0)) return std::numeric_limits<double>::quiet_NaN();
  const double Root = std::sqrt(Product);
  // No spread on one axis: a perfect fit when the points have no joint spread either.
  if (Root == 0) return Sxy == 0 ? 1.0 : std::numeric_limits<double>::quiet_NaN();
  return Sxy / Root;
}

// ---- Run lists ------------------------------------------------------------------------------------

int32_t TSegmentListNoFree::Add(TSegment* Item) {
  // The item takes this list's default parent, so a run added to a line's list points back at that
  // line; the returned index is the new last one.
  FList.push_back(Item);
  Item->FParent = FDefaultParent;
  return Count() - 1;
}

TSegment* TSegmentListNoFree::GetItem(int32_t i) const {
  // Raises the list index error for any index outside 0 .. Count() - 1; Delete and MoveToList
  // check through it before erasing.
  if (i < 0 || i >= Count()) rtl::RaiseListIndexError(i);
  return FList[size_t(i)];
}

void TSegmentListNoFree::Delete(int32_t i) {
  GetItem(i);
  FList.erase(FList.begin() + i);
}

void TSegmentListNoFree::MoveToList(int32_t i, TSegmentListNoFree& OtherList) {
  // Added first, so the run takes OtherList's default parent before it leaves this list, which
  // does not free it.
  OtherList.Add(GetItem(i));
  FList.erase(FList.begin() + i);
}

void TSegmentListNoFree::Clear() {
  for (int32_t i = Count() - 1; i >= 0; --i) Delete(i);
}

void TSegmentList::Delete(int32_t i) {
  // Here the list owns its runs: the item is erased, then freed.
  TSegment* Item = GetItem(i);
  FList.erase(FList.begin() + i);
  delete Item;
}

// ---- Lines ----------------------------------------------------------------------------------------

TLine::TLine() { FSegments.FDefaultParent = this; }

// Runs outlive a line the filters drop; they must not point at it afterwards.
TLine::~TLine() {
  // Only runs still pointing at this line are cleared; runs moved to another line already point
  // there.
  for (int32_t i = 0; i < FSegments.Count(); ++i) {
    TSegment* S = FSegments.GetItem(i);
    if (S->FParent == this) S->FParent = nullptr;
  }
}

TPL TLine::GetStartStopPoints() const {
  const bool Horizontal = orientation == loHorizontal;
  const int32_t First = Horizontal ? FBoundBox.Left : FBoundBox.Top;
  const int32_t Last = Horizontal ? FBoundBox.Right : FBoundBox.Bottom;
  TPL Result(size_t(std::max<int64_t>(int64_t(Last) - First + 1, 0)), TPoint{-1, -1});
  for (int32_t i = 0; i < FSegments.Count(); ++i) {
    const TSegment& S = *FSegments.GetItem(i);
    for (int32_t p = std::max(S.inizio, First); p <= std::min(S.fine, Last); ++p) {
      TPoint& E = Result[size_t(p - First)];
      E.X = E.X < 0 ? S.riga : std::min(E.X, S.riga);
      E.Y = E.Y < 0 ? S.riga : std::max(E.Y, S.riga);
    }
  }
  return Result;
}

int32_t TLineList::IndexOf(const TLine* Item) const {
  const auto& Raw = FList.Raw();
  const auto It = std::find(Raw.begin(), Raw.end(), Item);
  return It == Raw.end() ? -1 : int32_t(It - Raw.begin());
}

void UpdateLineGeometry(TLine& L) {
  L.thickness = 0;
  L.ratio = 0;
  L.X2 = L.Y2 = 0;
  L.W = 0;
  const TSegmentListNoFree& Runs = L.FSegments;
  // An empty line gets a zero box and its ends stay 0, so below dx and dy are both 1 and it comes
  // out with W 1, thickness 1 and ratio 1.
  if (Runs.Count() == 0) {
    L.FBoundBox = TRect{0, 0, 0, 0};
    L.X1 = L.Y1 = 0;
  } else {
    // Minima start at INT32_MAX and maxima at 0, so coordinates are taken to be 0 or more.
    L.FBoundBox = TRect{INT32_MAX, INT32_MAX, 0, 0};
    L.X1 = L.Y1 = INT32_MAX;
  }
  TRect& B = L.FBoundBox;
  for (int32_t i = 0; i < Runs.Count(); ++i) {
    const TSegment& S = *Runs.GetItem(i);
    // Thickness first sums the runs' lengths; it is divided by the length below.
    L.thickness = chk::add(L.thickness, S.W);
    if (L.orientation == loHorizontal) {
      // For a horizontal line inizio and fine run along X and riga is the row; <= and >= let a
      // later run reaching the same end take that end point.
      if (S.inizio <= L.X1) L.X1 = S.inizio, L.Y1 = S.riga;
      if (S.fine >= L.X2) L.X2 = S.fine, L.Y2 = S.riga;
      B.Left = std::min(B.Left, S.inizio);
      B.Top = std::min(B.Top, S.riga);
      B.Right = std::max(B.Right, S.fine);
      B.Bottom = std::max(B.Bottom, S.riga);
    } else {
      if (S.inizio <= L.Y1) L.Y1 = S.inizio, L.X1 = S.riga;
      if (S.fine >= L.Y2) L.Y2 = S.fine, L.X2 = S.riga;
      B.Left = std::min(B.Left, S.riga);
      B.Top = std::min(B.Top, S.inizio);
      B.Right = std::max(B.Right, S.riga);
      B.Bottom = std::max(B.Bottom, S.fine);
    }
  }
  const long double dx = static_cast<long double>(L.X2) - L.X1 + 1;
  const long double dy = static_cast<long double>(L.Y2) - L.Y1 + 1;
  // Both differences count pixels inclusively. Example: ends (0, 0) and (99, 0) give dx 100, dy 1
  // and W = round(100.005) = 100; three rows of 100 pixels then give thickness 300 / 100 = 3 and
  // ratio about 33.3.
  L.W = chk::narrow<int32_t>(rtl::Round(std::sqrt(dx * dx + dy * dy)));
  if (L.W > 0) {
    L.thickness = std::max<int32_t>(int32_t(rtl::Round(static_cast<long double>(L.thickness) / L.W)), 1);
    L.ratio = double(L.W) / L.thickness;
  }
}

double LineAngle(const TLine& L) {
  // Equal X returns 0 rather than dividing by zero, whatever the Ys.
  if (L.X1 == L.X2) return 0;
  // Degrees in (-90, 90). Example: ends (0, 0) and (100, 2) give atan(-2 / -100), about 1.15.
  return std::atan(double(L.Y1 - L.Y2) / double(L.X1 - L.X2)) * 180 / std::numbers::pi;
}

// ---- Detector -------------------------------------------------------------------------------------

namespace {

// The run s..e (pixels along the line Position) joins the list's last run when the gap before
// it is small enough, else it is stored as a run of its own.
void StoreRun(TSegmentList& List, int32_t Position, int32_t s, int32_t e, int32_t MaxGap) {
  // Runs arrive in order along one line, so only the last stored run can be joined.
  if (List.Count() > 0) {
    TSegment& Last = *List.GetItem(List.Count() - 1);
    // The gap is the new start minus the last end. Example: last run 10..20, new run 23..30 and
    // MaxGap 3 give 23 - 20 = 3, so the last run becomes 10..30, W 21 with the white pixels
    // counted, and d grows by 3.
    if (int64_t(s) - Last.fine <= MaxGap) {
      Last.d += s - Last.fine;
      Last.fine = e;
      Last.W = Last.fine - Last.inizio + 1;
      return;
    }
  }
  // The list keeps the new run; TSegmentList's Delete frees it.
  auto S = std::make_unique<TSegment>();
  S->riga = Position;
  S->inizio = s;
  S->fine = e;
  S->W = e - s + 1;
  List.Add(S.release());
}

// Which pixels of row Y are black, one byte each.
void BlackMask(const TDIB& D, int32_t Y, int32_t Black, std::vector<uint8_t>& Mask) {
  const int32_t W = int32_t(Mask.size());
  const uint8_t* Row = D.ScanLine(Y);
  switch (D.PixelFormat()) {
    case pf1bit:
      // Pixels are packed from the high bit of each byte; the mask holds 1 where the pixel's value
      // equals Black.
      for (int32_t x = 0; x < W; ++x) Mask[size_t(x)] = ((Row[x >> 3] >> (7 - (x & 7))) & 1) == Black;
      break;
    case pf8bit:
      for (int32_t x = 0; x < W; ++x) Mask[size_t(x)] = Row[x] == Black;
      break;
    default:
      for (int32_t x = 0; x < W; ++x) Mask[size_t(x)] = D.GetPixelValue(x, Y) == Black;
      break;
  }
}

std::unique_ptr<TLine> NewLine(TLineOrientation Orientation) {
  auto L = std::make_unique<TLine>();
  L->orientation = Orientation;
  return L;
}

void MoveAllRuns(TLine& From, TLine& To) {
  // From the last run down, so the remaining indices stay valid; each moved run takes To as
  // parent, To's list having To as default parent, and the runs arrive in reverse order.
  for (int32_t i = From.FSegments.Count() - 1; i >= 0; --i) From.FSegments.MoveToList(i, To.FSegments);
}

void DeleteLine(TLineList& Lines, TLine* L) { Lines.Delete(Lines.IndexOf(L)); }

TRect Grown(TRect R, bool Rows) {
  // Widens the box by one across the line, rows for a horizontal line and columns for a vertical
  // one, so lines in adjacent rows or columns touch.
  if (Rows) {
    --R.Top;
    ++R.Bottom;
  } else {
    --R.Left;
    ++R.Right;
  }
  return R;
}

}  // namespace

void TLineDetector::Clear() {
  // Lines go before the run lists: a line's destructor reads its runs, which the run lists hold.
  FVertLines.Clear();
  FHorzLines.Clear();
  FColSegments.clear();
  FRowSegments.clear();
}

int32_t TLineDetector::MinimumRunLength() const {
  // q = (MinLen - MaxDisconnectivity) / (sin(MaxSkew) * MinLen), rounded, at least 1. Example:
  // MinLen 100, MaxDisconnectivity 5 and MaxSkew 2 degrees give Den about 3.49 and q = 95 / 3.49,
  // about 27; MaxSkew 0 gives Den 0 and so 1.
  const long double Den = std::sin(static_cast<long double>(FMaxSkew) * std::numbers::pi_v<long double> / 180) * FMinLen;
  const long double q = (static_cast<long double>(FMinLen) - FMaxDisconnectivity) / Den;
  // A failed quotient (division by zero, overflow) leaves every run eligible.
  if (Den == 0 || !std::isfinite(q) || q >= 2147483647.5L || q <= -2147483648.5L) return 1;
  // A negative q, when MaxDisconnectivity exceeds MinLen, also ends at 1.
  return std::max<int32_t>(int32_t(rtl::Round(q)), 1);
}

void TLineDetector::execute(const TDIB& DIB) { Run(DIB, true, true); }

void TLineDetector::execute(const TDIB& DIB, TLineOrientation Only) {
  Run(DIB, Only == loHorizontal, Only == loVertical);
}

void TLineDetector::Run(const TDIB& DIB, bool Horizontal, bool Vertical) {
  // Clearing first lets a repeated call start from no runs and no lines.
  Clear();
  DIB.RequireImage();
  chk::last(DIB.Width());
  chk::last(DIB.Height());
  const int32_t Step = MinimumRunLength();
  // Linking needs every run collected; Orphans gives each unlinked run a line and computes all
  // geometry, which MergeLines reads.
  CollectRuns(DIB, Step, Horizontal, Vertical);
  if (Horizontal) {
    LinkRows();
    Orphans(FRowSegments, FHorzLines, loHorizontal);
    MergeLines(FHorzLines, Step, loHorizontal);
  }
  if (Vertical) {
    LinkColumns();
    Orphans(FColSegments, FVertLines, loVertical);
    MergeLines(FVertLines, Step, loVertical);
  }
}

// One pass over the rows gathers the runs of both directions: a column's runs end in the order
// of their rows, so each column list fills as a top-down scan of the column would fill it.
void TLineDetector::CollectRuns(const TDIB& DIB, int32_t Step, bool Horizontal, bool Vertical) {
  const int32_t W = int32_t(DIB.Width()), H = int32_t(DIB.Height());
  const int32_t Black = DIB.GetBlackValue();
  // A run qualifies by its own length, before StoreRun joins it across gaps; a MaxLen of 0 sets no
  // upper limit.
  auto Qualifies = [&](int32_t n) { return n >= Step && (n <= FMaxLen || FMaxLen == 0); };
  if (Horizontal) {
    FRowSegments.reserve(size_t(H));
    for (int32_t y = 0; y < H; ++y) FRowSegments.push_back(std::make_unique<TSegmentList>());
  }
  if (Vertical) {
    FColSegments.reserve(size_t(W));
    for (int32_t x = 0; x < W; ++x) FColSegments.push_back(std::make_unique<TSegmentList>());
  }
  std::vector<uint8_t> Mask(static_cast<size_t>(W));
  std::vector<int32_t> ColumnStart(Vertical ? size_t(W) : 0, -1);
  for (int32_t y = 0; y < H; ++y) {
    BlackMask(DIB, y, Black, Mask);
    if (Horizontal) {
      TSegmentList& Row = *FRowSegments[size_t(y)];
      for (int32_t x = 0; x < W;) {
        if (!Mask[size_t(x)]) {
          ++x;
          continue;
        }
        const int32_t s = x;
        while (x < W && Mask[size_t(x)]) ++x;
        if (Qualifies(x - s)) StoreRun(Row, y, s, x - 1, FMaxDisconnectivity);
      }
    }
    if (Vertical)
      for (int32_t x = 0; x < W; ++x) {
        int32_t& Start = ColumnStart[size_t(x)];
        if (Mask[size_t(x)]) {
          if (Start < 0) Start = y;
        } else if (Start >= 0) {
          // The run ended at the row above: Start .. y - 1, length y - Start.
          if (Qualifies(y - Start)) StoreRun(*FColSegments[size_t(x)], x, Start, y - 1, FMaxDisconnectivity);
          Start = -1;
        }
      }
  }
  // Runs still open at the bottom end at the last row, H - Start long.
  if (Vertical)
    for (int32_t x = 0; x < W; ++x) {
      const int32_t Start = ColumnStart[size_t(x)];
      if (Start >= 0 && Qualifies(H - Start)) StoreRun(*FColSegments[size_t(x)], x, Start, H - 1, FMaxDisconnectivity);
    }
}

void TLineDetector::ExtendHorizontal(TLine& L, TSegment* Run, int32_t Free) {
  // While the line holds fewer than Free runs, a run joins without checks.
  if (L.FSegments.Count() < Free) {
    L.FSegments.Add(Run);
    return;
  }
  UpdateLineGeometry(L);
  const double a0 = LineAngle(L);
  const int32_t t0 = L.thickness;
  L.FSegments.Add(Run);
  UpdateLineGeometry(L);
  const double a1 = LineAngle(L);
  const int32_t t1 = L.thickness;
  // Kept when the angle moves by less than 10 degrees and the thickness at most triples. Example:
  // thickness 2 before and 7 after is refused, as 6 < 7.
  if (std::fabs(a0 - a1) < 10 && 3 * int64_t(t0) >= t1) return;
  // Otherwise the run leaves the line again and starts a line of its own, whose Add sets its
  // parent to the new line.
  L.FSegments.Delete(L.FSegments.Count() - 1);
  auto Own = NewLine(loHorizontal);
  Own->FSegments.Add(Run);
  FHorzLines.Add(std::move(Own));
}

void TLineDetector::LinkRows() {
  // Runs in adjacent rows link when their spans, each widened by D, overlap. Example:
  // MaxDisconnectivity 2 gives D 3, so 10..20 and 23..30 link because 23 <= 20 + 3.
  const int64_t D = int64_t(FMaxDisconnectivity) + 1;
  for (size_t y = 0; y + 1 < FRowSegments.size(); ++y) {
    const TSegmentList& Upper = *FRowSegments[y];
    const TSegmentList& Lower = *FRowSegments[y + 1];
    int32_t First = 0;  // runs of the lower row left of every remaining upper run
    for (int32_t i = 0; i < Upper.Count(); ++i) {
      TSegment* s1 = Upper.GetItem(i);
      for (int32_t j = First; j < Lower.Count(); ++j) {
        TSegment* s2 = Lower.GetItem(j);
        if (!(s2->inizio <= s1->fine + D && s1->inizio <= s2->fine + D)) {
          // Lower runs lie left to right, so once one starts right of s1's end no later one can
          // link.
          if (s2->inizio > s1->fine) break;
          // A lower run wholly left of s1 stays left of every later upper run, so later upper runs
          // start past it; First moves only while the runs before it are all passed.
          if (j == First && s2->fine < s1->inizio && s1->inizio > s2->fine + D) ++First;
          continue;
        }
        TLine* L1 = s1->FParent;
        TLine* L2 = s2->FParent;
        if (L1 == nullptr && L2 == nullptr) {
          auto L = NewLine(loHorizontal);
          L->FSegments.Add(s1);
          L->FSegments.Add(s2);
          FHorzLines.Add(std::move(L));
        } else if (L1 != nullptr && L2 != nullptr) {
          if (L1 == L2) continue;
          UpdateLineGeometry(*L1);
          UpdateLineGeometry(*L2);
          // Two lines merge only when their angles agree within a degree; L1 is emptied into L2,
          // then removed.
          if (std::fabs(LineAngle(*L1) - LineAngle(*L2)) <= 1) {
            MoveAllRuns(*L1, *L2);
            DeleteLine(FHorzLines, L1);
          }
        } else if (L2 != nullptr) {
          ExtendHorizontal(*L2, s1, 3);
        } else {
          ExtendHorizontal(*L1, s2, 5);
        }
      }
    }
  }
}

void TLineDetector::LinkColumns() {
  const int64_t Gap = FMaxDisconnectivity;
  for (size_t x = 0; x + 1 < FColSegments.size(); ++x) {
    const TSegmentList& Left = *FColSegments[x];
    const TSegmentList& Right = *FColSegments[x + 1];
    int32_t First = 0;
    for (int32_t i = 0; i < Left.Count(); ++i) {
      TSegment* s1 = Left.GetItem(i);
      for (int32_t j = First; j < Right.Count(); ++j) {
        TSegment* s2 = Right.GetItem(j);
        // Columns link on overlap or a gap of at most MaxDisconnectivity above or below, one less
        // than rows allow.
        const bool Share = s1->inizio <= s2->fine && s2->inizio <= s1->fine;
        const bool Above = s2->fine < s1->inizio && int64_t(s1->inizio) - s2->fine <= Gap;
        const bool Below = s2->inizio > s1->fine && int64_t(s2->inizio) - s1->fine <= Gap;
        if (!(Share || Above || Below)) {
          if (s2->inizio > s1->fine) break;
          if (j == First && s2->fine < s1->inizio) ++First;
          continue;
        }
        TLine* L1 = s1->FParent;
        TLine* L2 = s2->FParent;
        if (L1 == nullptr && L2 == nullptr) {
          auto L = NewLine(loVertical);
          L->FSegments.Add(s1);
          L->FSegments.Add(s2);
          FVertLines.Add(std::move(L));
        } else if (L1 != nullptr && L2 != nullptr) {
          if (L1 == L2) continue;
          // Vertical lines merge without an angle test, and free runs join without checks.
          MoveAllRuns(*L1, *L2);
          DeleteLine(FVertLines, L1);
        } else if (L2 != nullptr) {
          L2->FSegments.Add(s1);
        } else {
          L1->FSegments.Add(s2);
        }
      }
    }
  }
}

void TLineDetector::Orphans(std::vector<std::unique_ptr<TSegmentList>>& Lists, TLineList& Lines,
                            TLineOrientation Orientation) {
  for (const auto& List : Lists)
    for (int32_t i = 0; i < List->Count(); ++i) {
      TSegment* S = List->GetItem(i);
      if (S->FParent != nullptr) continue;
      auto L = NewLine(Orientation);
      L->FSegments.Add(S);
      Lines.Add(std::move(L));
    }
  // Every line's geometry, which MergeLines and Acceptable read.
  for (int32_t i = Lines.Count() - 1; i >= 0; --i) UpdateLineGeometry(*Lines.GetItem(i));
}

bool TLineDetector::Acceptable(const TLine& L) const {
  // A limit of 0 is not checked; a line without runs never passes.
  return L.FSegments.Count() > 0 && (L.ratio >= FMinRatio || FMinRatio == 0) &&
         (L.thickness >= FMinThickness || FMinThickness == 0) &&
         (L.thickness <= FMaxThickness || FMaxThickness == 0) && (L.W >= FMinLen || FMinLen == 0) &&
         (L.W <= FMaxLen || FMaxLen == 0);
}

void TLineDetector::MergeLines(TLineList& Lines, int32_t Step, TLineOrientation Orientation) {
  const bool Horizontal = Orientation == loHorizontal;
  auto Within = [&](int64_t g, int64_t Offset) {
    // Ends join when the gap g along the line is at most MaxDisconnectivity and the offset across
    // at most round(g / Step). Example: Step 2 and g 4 allow an offset of 2; an overlap of more
    // than half a step never passes, the bound being negative.
    return g <= FMaxDisconnectivity && std::llabs(Offset) <= rtl::Round(static_cast<long double>(g) / Step);
  };
  // A cheap bound first: every test needs the boxes within these distances, the ends' offset
  // across the line within Round(MaxDisconnectivity / step) (a row or column when touching)
  // and the gap along it within the tolerance or half a step.
  const int64_t Gap = std::max<int64_t>(FMaxDisconnectivity, 0);
  const int64_t Along = Gap + Step + 1;
  const int64_t Across = std::max<int64_t>(rtl::Round(static_cast<long double>(Gap) / Step), 1) + 1;
  auto Near = [&](const TRect& A, const TRect& B) {
    const int64_t RowGap = std::max<int64_t>(int64_t(B.Top) - A.Bottom, int64_t(A.Top) - B.Bottom);
    const int64_t ColumnGap = std::max<int64_t>(int64_t(B.Left) - A.Right, int64_t(A.Left) - B.Right);
    return Horizontal ? RowGap <= Across && ColumnGap <= Along : ColumnGap <= Across && RowGap <= Along;
  };
  bool Merged;
  do {
    Merged = false;
    // From the last line down: L takes in every earlier line that lies near and either continues
    // one of its ends or touches L's box grown by one across.
    for (int32_t i = Lines.Count() - 1; i >= 0; --i) {
      TLine& L = *Lines.GetItem(i);
      // An emptied line has nothing to offer and goes at its turn.
      for (int32_t j = i - 1; j >= 0 && L.FSegments.Count() > 0; --j) {
        TLine& L2 = *Lines.GetItem(j);
        if (L2.FSegments.Count() == 0 || !Near(L.FBoundBox, L2.FBoundBox)) continue;
        const bool Joins =
            Horizontal
                ? Within(int64_t(L2.X1) - L.X2, int64_t(L2.Y1) - L.Y2) ||
                      Within(int64_t(L.X1) - L2.X2, int64_t(L2.Y2) - L.Y1)
                : Within(int64_t(L2.Y1) - L.Y2, int64_t(L2.X1) - L.X2) ||
                      Within(int64_t(L.Y1) - L2.Y2, int64_t(L2.X2) - L.X1);
        if (!Joins && !RectsTouch(Grown(L.FBoundBox, Horizontal), L2.FBoundBox)) continue;
        // L2 is left empty, gets the empty geometry, and is dropped at its own turn because
        // Acceptable refuses it.
        MoveAllRuns(L2, L);
        UpdateLineGeometry(L2);
        UpdateLineGeometry(L);
        // A merge asks for another pass, since L's larger box may now reach lines it was already
        // tested against.
        Merged = true;
      }
      // L has by now been tested against every line before it, and every line after it against L;
      // deleting index i leaves the lower indices still to come unchanged.
      if (!Acceptable(L)) Lines.Delete(i);
    }
  } while (Merged);
}
