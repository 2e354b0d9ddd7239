// The ruled-line and line-fitted border operations of TDIB.
#pragma once

#include <cstdint>

#include "image/dib_group.h"
#include "image/dib_types.h"

class TBlobItem;
class TBlobList;

class LineOps : public DibGroup<LineOps> {
public:
  // ---- Ruled lines ---------------------------------------------------------------------------
  // The finders append to ListaLinee (never clearing it) and return its Count. A run starting
  // at s tolerates its k-th blank pixel, at p, when k <= MaxBreaks or k <= (p - s + 2) div 64;
  // it ends on its last ink pixel.

  // One-row runs of at least MinLen black pixels; 1-bit images only.
  int32_t FindHLines(int32_t MinLen, int32_t MaxBreaks, TBlobList& ListaLinee) const;
  // One-column runs; 1-bit images only.
  int32_t FindVLines(int32_t MinLen, int32_t MaxBreaks, TBlobList& ListaLinee) const;
  // As FindHLines with ink the values MinColor..MaxColor; 4- and 8-bit images only.
  int32_t FindGrayHLines(int32_t MinLen, int32_t MaxBreaks, TBlobList& ListaLinee, int32_t MinColor,
                         int32_t MaxColor) const;
  // Each run widens the first entry it touches vertically (or is appended); then entries whose
  // width / height is below MinRatio go, also those the caller left in the list.
  int32_t FindUniqueHLines(int32_t MinLen, int32_t MaxBreaks, double MinRatio, TBlobList& ListaLinee) const;
  int32_t FindUniqueVLines(int32_t MinLen, int32_t MaxBreaks, double MinRatio, TBlobList& ListaLinee) const;
  // Dark lines (indices 0..128) of a 4- or 8-bit image, united as above, no ratio filter.
  int32_t FindUniqueGrayHLines(int32_t MinLen, int32_t MaxBreaks, TBlobList& ListaLinee) const;

  // The removers erase in place and return the number of lines erased. CleanBorder whitens the
  // one-pixel fringe beside each line; ReconnectChars restores the columns (rows) of strokes
  // that cross it. The old ones erase the rectangles of the unique finders; RemoveHLines and
  // RemoveVLines erase the runs of the run-length detector, for which MinRatio has no effect.
  int32_t RemoveHLinesOld(int32_t MinLen, int32_t MaxBreaks, double MinRatio, bool CleanBorder,
                          bool ReconnectChars);
  int32_t RemoveVLinesOld(int32_t MinLen, int32_t MaxBreaks, double MinRatio, bool CleanBorder,
                          bool ReconnectChars);
  int32_t RemoveHLines(int32_t MinLen, int32_t MaxBreaks, double MinRatio, bool CleanBorder,
                       bool ReconnectChars);
  // Any format: other than 1-bit, the lines are found on a binarised copy and erased in the
  // paper colour.
  int32_t RemoveVLines(int32_t MinLen, int32_t MaxBreaks, double MinRatio, bool CleanBorder,
                       bool ReconnectChars);
  // Both directions found on the unchanged image, then erased; the total.
  int32_t RemoveLines(int32_t MinHLen, int32_t MaxHBreaks, double MinHRatio, int32_t MinVLen,
                      int32_t MaxVBreaks, double MinVRatio, bool CleanBorder, bool ReconnectChars);

  // ---- Line-fitted borders -------------------------------------------------------------------
  // A dark border line near one edge, tilted or not: one-centimetre bands across the edge each
  // mark the first mostly black line within MaxBorderSize inches, and a least-squares line
  // through the marks gives the border at the bottom row (left, right) or at the column of the
  // image's start (top: column 0, bottom: column W - 1). Without a fit, when no more than
  // MinLinePercentage per cent of the bands mark, the results are 0, W - 1, 0 and H - 1.
  int32_t FindLineBorderLeft(double MaxBorderSize, int32_t MinLinePercentage) const;
  int32_t FindLineBorderRight(double MaxBorderSize, int32_t MinLinePercentage) const;
  int32_t FindLineBorderTop(double MaxBorderSize, int32_t MinLinePercentage) const;
  int32_t FindLineBorderBottom(double MaxBorderSize, int32_t MinLinePercentage) const;

private:
  // The form removers erase lines the same way.
  friend class FormOps;
  // Fringe cleaning beside an erased line, on one side.
  void CleanHLineAbove(int32_t X1, int32_t Y, int32_t X2);
  void CleanHLineBelow(int32_t X1, int32_t Y, int32_t X2);
  void CleanVLineLeft(int32_t X, int32_t Y1, int32_t Y2);
  void CleanVLineRight(int32_t X, int32_t Y1, int32_t Y2);
  // Stroke repair across an erased line's rectangle.
  void ReconnectHLineChars(const TRect& R);
  void ReconnectVLineChars(const TRect& R);
  // The fringe and repair steps of one erased line of the direction.
  void CleanAndRepair(const TRect& R, bool Horizontal, bool CleanBorder, bool ReconnectChars);
  // Erases a list of line rectangles with the fringe and repair steps of their direction.
  void EraseLineRects(const TBlobList& Lines, bool Horizontal, bool CleanBorder, bool ReconnectChars);
};

// Whether Run touches Entry's rectangle grown by one row at the top and the bottom (vertically)
// or by one column at each side (horizontally).
bool RunTouchesVertically(const TBlobItem& Entry, const TBlobItem& Run);
bool RunTouchesHorizontally(const TBlobItem& Entry, const TBlobItem& Run);
