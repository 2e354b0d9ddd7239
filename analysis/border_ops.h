// The black, white and changing borders, margin cleaning and documents over a black background
// operations of TDIB.
#pragma once

#include <cstdint>

#include "image/dib_group.h"
#include "image/dib_types.h"

class TBlobList;
class TDIB;

// How hard FindSkewedBlackBorder cuts: the outermost, the mean or the innermost corners.
enum TAggressivity { aLow, aMedium, aHigh };

// What the line counters read and count: for 1-bit images Min is the wanted bit; Count grows by
// one per pixel of the class and is set to 0 by the caller before each line.
struct TLineCountData {
  const TDIB* Image;
  int32_t Min;
  int32_t Max;
  int32_t Count;
  TGrayConversionMode Mode;
};

// Line callbacks of ExecProcForPixelInLine, CustomData a TLineCountData; the pixel is read
// without checking the coordinate or the format.
void CountLinePixels1Bit(int32_t X, int32_t Y, void* CustomData);
void CountLinePixelsInRange8Bit(int32_t X, int32_t Y, void* CustomData);
void CountLinePixelsInRange24Bit(int32_t X, int32_t Y, void* CustomData);

// The rectangle of FindSkewedBlackBorder on the corners P1 (top left) to P4 (bottom left): the
// outermost (aLow), the innermost (aHigh) or, for any other value, the mean of each side's two.
TRect SkewedBorderFromCorners(const TPoint& P1, const TPoint& P2, const TPoint& P3, const TPoint& P4,
                              TAggressivity Aggressivity);
// The skew of DetectSkewUsingBlackBorders: the mean of the two tilts, or 0 when they disagree
// in sign.
double CombinedBorderSkew(double HSkewAngle, double VSkewAngle);

class BorderOps : public DibGroup<BorderOps> {
public:
  // ---- Black, white and changing borders ---------------------------------------------------
  // Rectangles are inclusive, a border that fills the image giving (W, H, -1, -1). A black
  // border line holds at most MaxWhitePercent per cent of pixels not darker than half the Otsu
  // level; MaxHoles lines that are not border are absorbed (negative: a 25th of an inch). Only
  // 1-, 8- and 24-bit images have borders; other formats give the whole image.
  TRect FindBlackBorder(double MaxWhitePercent, int32_t MaxHoles) const;
  int32_t FindBlackBorderLeft(double MaxWhitePercent, int32_t MaxHoles) const;
  int32_t FindBlackBorderTop(double MaxWhitePercent, int32_t MaxHoles) const;
  int32_t FindBlackBorderRight(double MaxWhitePercent, int32_t MaxHoles) const;
  int32_t FindBlackBorderBottom(double MaxWhitePercent, int32_t MaxHoles) const;
  // The mirror: a white border line holds at most MaxBlackPercent per cent of dark pixels.
  TRect FindWhiteBorder(double MaxBlackPercent, int32_t MaxHoles) const;
  // FindBlackBorder(50, 10) widened while the row and column variances keep up.
  TRect FindBlackBorderSoft() const;
  // The first line, within MaxBorderSize inches of the edge, whose black count over the middle
  // third jumps from the running mean by more than MinDeltaPercent per cent of it (down with
  // DarkToLight, up without); the edge line itself when none does.
  int32_t FindBorderChangeLeft(double MinDeltaPercent, double MaxBorderSize, bool DarkToLight) const;
  int32_t FindBorderChangeTop(double MinDeltaPercent, double MaxBorderSize, bool DarkToLight) const;
  int32_t FindBorderChangeRight(double MinDeltaPercent, double MaxBorderSize, bool DarkToLight) const;
  int32_t FindBorderChangeBottom(double MinDeltaPercent, double MaxBorderSize, bool DarkToLight) const;
  TRect FindBorderChange(double MinAllowedDelta, double MaxBorderSize, bool DarkToLight) const;

  // ---- Margin cleaning and black-border cropping -------------------------------------------
  // Everything outside Area takes the paper colour; at least the outermost line of each side.
  void CleanBorders(const TRect& Area);
  // Ink strokes that leave Area (clipped to the image) by less than half its smaller side are
  // painted in the paper colour, with the pixel just outside Area.
  void CleanBordersSmart(const TRect& Area);
  // More than half of the edge pixels (corners twice) are black.
  bool BorderIsBlack() const;
  // Crops to FindBlackBorder when that keeps more than one column and row; returns it.
  TRect AutoCrop(float MaxWhitePercent, int32_t MaxHoles);

  // ---- Skewed black borders by line fans ---------------------------------------------------
  // Fans of lines from the edges of InternalRect (grown by a pixel) that stay within
  // WhitePercent per cent light pixels move the corners inward onto a tilted border, by at
  // most MaxAngle degrees. 1-, 8- and 24-bit images; others raise "Unsupported bit depth".
  void FindBlackBorderPoints(double WhitePercent, double MaxAngle, const TRect& InternalRect,
                             TPoint& P1, TPoint& P2, TPoint& P3, TPoint& P4) const;
  // One side's tilt in degrees on an 8-bit image; a Right or Bottom of 0 means the last column
  // or row.
  double FindSkewBlackBorderLeft8bit(double WhitePercent, const TRect& InternalRect, double MaxAngle) const;
  double FindSkewBlackBorderTop8bit(double WhitePercent, const TRect& InternalRect, double MaxAngle) const;
  double FindSkewBlackBorderRight8bit(double WhitePercent, const TRect& InternalRect, double MaxAngle) const;
  double FindSkewBlackBorderBottom8bit(double WhitePercent, const TRect& InternalRect, double MaxAngle) const;
  // The larger horizontal and vertical tilts of the corners; their mean, or 0 when they
  // disagree in sign.
  double DetectSkewUsingBlackBorders(double MaxWhitePercent, double MaxAngle, double& HSkewAngle,
                                     double& VSkewAngle) const;
  // FindBlackBorder, on 8-bit images moved onto the tilted corners as Aggressivity says.
  TRect FindSkewedBlackBorder(double WhitePercent, TAggressivity Aggressivity) const;

  // ---- Documents over a black background ---------------------------------------------------
  // One rectangle per document, appended to PagesList, on a cleaned 1-bit copy: cut along black
  // bands of at least MinDistance lines, or the light 8-connected regions. Negative sizes take
  // 1 mm and 5 cm; sizes of 0 or less then become 1.
  void FindMultipleImagesOverBlackBackgroundUsingProjections(TBlobList& PagesList, int32_t MinDistance,
                                                             int32_t MinWidth, int32_t MinHeight) const;
  void FindMultipleImagesOverBlackBackgroundUsingBlobs(TBlobList& PagesList, int32_t MinWidth,
                                                       int32_t MinHeight) const;
};
