// The run-length line detector: horizontal and vertical lines found by chaining runs of black
// pixels, and a least-squares accumulator for fitting a line to points.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/dib_types.h"
#include "rtl/object_list.h"

class TDIB;
class TLine;

// Running sums of a point set.
class TLinearRegression {
public:
  TLinearRegression() { ResetValues(); }

  void ResetValues();
  void NextValue(double X, double Y);
  // The least-squares line y = A x + B; NaN for both without points. Points that all share
  // one X have no slope: A is 0 and B the mean Y.
  void GetLineCoefficients(double& A, double& B) const;
  // NaN below two points; 1 when the points have no spread at all.
  double CorrelationCoefficient() const;
  int32_t Count() const { return FCount; }

private:
  int32_t FCount;
  double FSumX;
  double FSumXSquared;
  double FSumY;
  double FSumYSquared;
  double FSumXY;
};

// One run of black pixels along a row (horizontal lines) or a column (vertical lines).
class TSegment {
public:
  TSegment() = default;
  virtual ~TSegment() = default;
  TSegment(const TSegment&) = delete;
  TSegment& operator=(const TSegment&) = delete;

  int32_t Position() const { return riga; }
  int32_t TheStart() const { return inizio; }
  int32_t TheEnd() const { return fine; }
  TLine* ParentLine() const { return FParent; }

  int32_t riga = 0;    // the row of a horizontal run, the column of a vertical one
  int32_t inizio = 0;  // first pixel along the row (column)
  int32_t fine = 0;    // last pixel, inclusive
  int32_t W = 0;       // fine - inizio + 1, gaps of joined runs included
  int32_t d = 0;       // the gaps crossed by joining
  TLine* FParent = nullptr;
};

// An ordered list of runs that does not own them.
class TSegmentListNoFree {
public:
  TSegmentListNoFree() = default;
  virtual ~TSegmentListNoFree() = default;
  TSegmentListNoFree(const TSegmentListNoFree&) = delete;
  TSegmentListNoFree& operator=(const TSegmentListNoFree&) = delete;

  // Appends and gives Item the list's default parent; returns the index.
  int32_t Add(TSegment* Item);
  virtual void Delete(int32_t i);
  // Appends run i to OtherList (taking its default parent) and drops it here unfreed.
  void MoveToList(int32_t i, TSegmentListNoFree& OtherList);
  int32_t Count() const { return int32_t(FList.size()); }
  TSegment* GetItem(int32_t i) const;
  // Deletes every entry from the last to the first.
  void Clear();

  TLine* FDefaultParent = nullptr;

protected:
  std::vector<TSegment*> FList;
};

// The same list, owning its runs.
class TSegmentList : public TSegmentListNoFree {
public:
  ~TSegmentList() override { Clear(); }
  void Delete(int32_t i) override;
};

enum TLineOrientation { loHorizontal, loVertical };

using TPL = std::vector<TPoint>;

// One detected line.
class TLine {
public:
  TLine();
  virtual ~TLine();
  TLine(const TLine&) = delete;
  TLine& operator=(const TLine&) = delete;

  TSegmentListNoFree& Segments() { return FSegments; }
  const TSegmentListNoFree& Segments() const { return FSegments; }
  int32_t AverageThickness() const { return thickness; }
  const TRect& BoundBox() const { return FBoundBox; }
  // One entry per column of the bounding box (horizontal) or per row (vertical): the least
  // and the greatest position of the runs covering it, (-1, -1) where none does.
  TPL GetStartStopPoints() const;

  TSegmentListNoFree FSegments;
  int32_t X1 = 0, X2 = 0;
  int32_t Y1 = 0, Y2 = 0;
  int32_t thickness = 0;
  int32_t W = 0;
  TRect FBoundBox;
  double ratio = 0;
  TLineOrientation orientation = loHorizontal;
};

// An owning list of lines.
class TLineList {
public:
  int32_t Add(std::unique_ptr<TLine> Item) { return FList.Add(std::move(Item)); }
  int32_t IndexOf(const TLine* Item) const;
  int32_t Count() const { return FList.Count(); }
  TLine* GetItem(int32_t i) const { return &FList.Items(i); }
  void Delete(int32_t i) { FList.Delete(i); }
  void Clear() { FList.Clear(); }

private:
  rtl::TObjectList<TLine> FList;
};

class TLineDetector {
public:
  TLineDetector() = default;
  ~TLineDetector() { Clear(); }
  TLineDetector(const TLineDetector&) = delete;
  TLineDetector& operator=(const TLineDetector&) = delete;

  // Frees the lines, then the runs.
  void Clear();
  // Finds the lines of DIB; an image without width or height raises the overflow error.
  void execute(const TDIB& DIB);
  // The same, finding the lines of one orientation only; the other list stays empty.
  void execute(const TDIB& DIB, TLineOrientation Only);

  const TLineList& HorzLines() const { return FHorzLines; }
  const TLineList& VertLines() const { return FVertLines; }
  // The least run length: runs shorter than this are not line material.
  int32_t MinimumRunLength() const;

  // Settings, all 0 until the caller writes them; 0 means no limit where a limit applies.
  int32_t FMinLen = 0;
  int32_t FMaxLen = 0;
  int32_t FMinThickness = 0;
  int32_t FMaxThickness = 0;
  int32_t FMaxDisconnectivity = 0;
  double FMaxSkew = 0;
  double FMinRatio = 0;

private:
  void Run(const TDIB& DIB, bool Horizontal, bool Vertical);
  void CollectRuns(const TDIB& DIB, int32_t Step, bool Horizontal, bool Vertical);
  void LinkRows();
  void LinkColumns();
  void Orphans(std::vector<std::unique_ptr<TSegmentList>>& Lists, TLineList& Lines,
               TLineOrientation Orientation);
  void MergeLines(TLineList& Lines, int32_t Step, TLineOrientation Orientation);
  bool Acceptable(const TLine& L) const;
  // Adds Run to L when L's angle and thickness survive it (the unconditional form while L has
  // fewer than Free runs); otherwise Run starts a line of its own.
  void ExtendHorizontal(TLine& L, TSegment* Run, int32_t Free);

  std::vector<std::unique_ptr<TSegmentList>> FRowSegments;
  std::vector<std::unique_ptr<TSegmentList>> FColSegments;
  TLineList FHorzLines;
  TLineList FVertLines;
};

// The geometry of a line from its runs: ends, bounding box, length, thickness, ratio.
void UpdateLineGeometry(TLine& L);
// The angle of a line's ends in degrees; 0 when they share a column.
double LineAngle(const TLine& L);
