// The page background, border cleaning and the code line operations of TDIB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/dib_group.h"
#include "image/dib_types.h"

class TBlobList;
class TPointList;

// The folder that the code-line diagnostics write their files into; "/tmp" until set. The
// folder is created when missing; neither it nor the files are reached through a symbolic link.
std::string DiagnosticsFolder();
void SetDiagnosticsFolder(const std::string& Folder);
// Writes Size bytes as the file Name of the diagnostics folder, replacing an earlier file;
// raises EOSError when the folder or the file cannot be made.
void WriteDiagnosticFile(const std::string& Name, const void* Data, size_t Size);

// Whether the border walks can read the greys of an image of this format: 1-, 4- and 8-bit
// through the palette, 24-bit from the colour.
bool HasBorderGreys(TPixelFormat Format);

class PageOps : public DibGroup<PageOps> {
public:
  // ---- Paper and ink colour ----------------------------------------------------------------
  // 1- and 8-bit images: a palette index; other formats: red + 256 green + 65536 blue, the mode
  // of hue, saturation and luminosity over the pixels on the paper (ink) side of the Otsu level.
  int32_t GetBackGroundColor() const;
  int32_t GetForegroundColor() const;

  // ---- Border cleaning -----------------------------------------------------------------------
  // Paints dark runs that reach in from the edges, up to MaxBorderSizeInInches, in the paper
  // colour, crossing light gaps of up to MaxHoles pixels (negative: a 25th of an inch), then
  // smooths the seams. 1-, 4-, 8- and 24-bit images only.
  void AutoCleanBorders(double MaxBorderSizeInInches, int32_t MaxHoles);
  // The painting of AutoCleanBorders alone, in the pixel value Paint: adds to Seams the last
  // dark pixel of every walk that met one. Serves measurements that must not see a scan border
  // and have no use for the paper colour or the smoothing.
  void PaintEdgeRuns(double MaxBorderSizeInInches, int32_t MaxHoles, int32_t Paint, TPointList& Seams);
  // Every listed point takes the mean luminosity of its (2 Radius + 1)-square window of the
  // unchanged image; each further iteration smooths the window pixels of the round before.
  void SmoothPath(const TPointList& PointList, int32_t Radius, int32_t Iterations);

  // ---- Code-line finder ----------------------------------------------------------------------
  // A "winner" below is the first candidate with the largest value above 0. Profiles are the
  // row (column) black profiles of the region.

  // The band of CharHeight + 1 rows whose first CharHeight rows hold the most ink; ROI itself
  // when no window wins.
  TRect FindCodeline(TRect ROI, int32_t CharHeight, bool Thresholded) const;
  // As FindCodeline, also rewarding blank rows around the band; writes the row profile as
  // "histo.txt" into the diagnostics folder.
  TRect FindCodeline2(TRect ROI, int32_t CharHeight, bool Thresholded) const;
  // Appends Rows bands at the common spacing with the most ink (ROI once when none wins).
  void FindCodelines(TRect ROI, int32_t CharHeight, int32_t MinInterline, int32_t Rows,
                     bool Thresholded, TBlobList& Lines) const;
  // The band, then its densest stretch of CodelineWidth columns after a blank lead-in.
  TRect FindCodelineEx(TRect ROI, int32_t CodelineHeight, int32_t CodelineWidth, bool Thresholded) const;
  // Cuts the ink runs of ROI into cells of CharPitch columns; returns the cell count. Writes a
  // picture of the runs and cells as "charincodeline.bmp" into the diagnostics folder.
  int32_t FindCharactersInCodeline(TRect ROI, int32_t CharPitch, TBlobList& BlobList, bool Thresholded) const;

  // ---- Blank and black page tests ------------------------------------------------------------
  // Inside the image less SkipEdgePixel at each edge (negative: per cent of the width and the
  // height; at most a third), at least PercentualeMinimaBianco per cent of the pixels lie above
  // the Otsu level, and, when MaxSizeBlackElement is positive, no dark 8-connected element is
  // both wider and higher than it.
  bool IsBlank(float PercentualeMinimaBianco, int32_t MaxSizeBlackElement, int32_t SkipEdgePixel) const;
  // The dual: pixels at or below the level, no light element above the size.
  bool IsBlack(float PercentualeMinimaNero, int32_t MaxSizeWhiteElement, int32_t SkipEdgePixel) const;

  // ---- Template search and image offsets -----------------------------------------------------
  // Where the 1-bit Target fits best inside Roi (its top-left pixel), among windows whose ink
  // lies within MinSimilarityPercent of Target's; ties go to the position nearest to
  // ((RoiW - TW) div 2, (RoiH - TH) div 2), measured from the image's origin, which is also the
  // answer when no window qualifies. By disagreeing pixels, or by correlation on every second
  // position refined around the winner.
  TPoint FindTargetByPixelMatch(const TDIB& Target, TRect Roi, int32_t MinSimilarityPercent,
                                double& SimilarityPercentage) const;
  TPoint FindTargetByCorrelation(const TDIB& Target, TRect Roi, int32_t MinSimilarityPercent,
                                 double& SimilarityPercentage) const;
  // Displacement of this 1-bit image against Target by the most agreeing pixels: the position of
  // a smaller Target, or the shift within XRange by YRange of a Target of the same size. Clears
  // the padding bits of Target's rows.
  TPoint FindOffsetXor(TDIB& Target, int32_t XRange, int32_t YRange) const;
  // The offsets that best align this 1-bit image's projections with Target's.
  TPoint FindOffsetProjections(TDIB& Target, int32_t XRange, int32_t YRange, double HorzStep, double VertStep);
  // The shift of two 8-bit images with the least mean absolute difference of overlapping pixels;
  // CorrelationCoefficient is the agreement in per cent (0 when no shift overlaps).
  TPoint FindCorrelationOffset(const TDIB& Target, int32_t XRange, int32_t YRange,
                               int32_t& CorrelationCoefficient) const;

  // ---- Paper-size snapping -------------------------------------------------------------------
  // Crops the page to the allowed paper format (names anywhere in AllowedFormats, any case)
  // nearest in area to the content inside the white border widened by MinBorderSize inches,
  // within TolerancePercent, centred on the content; to the widened content when no format is
  // named. Unchanged when nothing fits, the widened content fills the image or there is no ink.
  void AutoSize(float BlackPercent, float MinBorderSize, const std::string& AllowedFormats, float TolerancePercent);
};
