// The pixel and run counting, integer profiles and histograms operations of TDIB.
//
// An X profile has one entry per row of the rectangle, summed along the row; a Y profile one
// entry per column, summed down the column. Profiles come back as new arrays, empty when the
// extent they run over is empty; the caller releases them with TDIB::FreeHist.
#pragma once

#include <cstdint>

#include "image/dib_group.h"
#include "image/dib_types.h"

class CountOps : public DibGroup<CountOps> {
public:
  // ---- Counting along rows and columns ------------------------------------------------------
  // A segment starts at (X, Y) and runs W pixels right or H pixels down; a segment that leaves
  // the rows of the image raises "Segment outside the image !". The counters without a format
  // in their checks read the rows as if the image had the format in their name.

  int32_t CountHOnePixel1Bit(int32_t Y) const;
  int32_t CountVOnePixel1Bit(int32_t X) const;
  // Pixels of row Y with value <= T.
  int32_t CountHOnePixel8Bit(int32_t Y, uint8_t T) const;
  // Bits equal to 1 (Color not 0) or 0 (Color 0).
  int32_t CountHPixelSegment1Bit(int32_t X, int32_t Y, int32_t W, uint8_t Color) const;
  int32_t CountVPixelSegment1Bit(int32_t X, int32_t Y, int32_t H, uint8_t Color) const;
  int32_t CountHPixelSegmentInRange8Bit(int32_t X, int32_t Y, int32_t W, uint8_t ColorStart,
                                        uint8_t ColorEnd) const;
  int32_t CountVPixelSegmentInRange8Bit(int32_t X, int32_t Y, int32_t H, uint8_t ColorStart,
                                        uint8_t ColorEnd) const;
  int32_t CountHPixelSegmentUnderThreshold8Bit(int32_t X, int32_t Y, int32_t W, uint8_t Threshold) const;
  int32_t CountVPixelSegmentUnderThreshold8Bit(int32_t X, int32_t Y, int32_t H, uint8_t Threshold) const;
  // Greys by Mode; a Mode outside the nine gives 0.
  int32_t CountHPixelSegmentInRange24Bit(int32_t X, int32_t Y, int32_t W, uint8_t ColorStart,
                                         uint8_t ColorEnd, TGrayConversionMode Mode) const;
  int32_t CountVPixelSegmentInRange24Bit(int32_t X, int32_t Y, int32_t H, uint8_t ColorStart,
                                         uint8_t ColorEnd, TGrayConversionMode Mode) const;
  int32_t CountHPixelSegmentUnderThreshold24Bit(int32_t X, int32_t Y, int32_t W, uint8_t Threshold,
                                                TGrayConversionMode Mode) const;
  int32_t CountVPixelSegmentUnderThreshold24Bit(int32_t X, int32_t Y, int32_t H, uint8_t Threshold,
                                                TGrayConversionMode Mode) const;
  // Black: the black-value bit (1 bit), below 128 whatever the palette (8 bit), an average grey
  // below 128 (24 bit).
  int32_t CountHBlackPixelSegment(int32_t X, int32_t Y, int32_t W) const;
  int32_t CountVBlackPixelSegment(int32_t X, int32_t Y, int32_t H) const;
  // Black pixels of the inclusive rectangle, from the thresholded row profile.
  int32_t CountBlackPixels(const TRect& TheRect) const;
  double CountBlackPixelsPercentage(const TRect& TheRect) const;
  // Sets W bits of a 1-bit row to 1, whatever 1 stands for in the palette.
  void SetHOnePixelSegment(int32_t X, int32_t Y, int32_t W);
  // Byte j of row i becomes 255 when i and j are both even or both odd, else 0.
  void TestPatternBytes();

  // ---- Profiles -----------------------------------------------------------------------------
  // Coordinates outside the image raise "Invalid rect !" unless a message of their own is
  // named below.

  // Black pixels per row / column of 1-, 8- and 24-bit images (empty for other formats);
  // unthresholded 8-bit profiles sum darkness in units of one black pixel.
  PIntArray CreateXHistBlack(const TRect& TheRect, bool Thresholded) const;
  PIntArray CreateYHistBlack(const TRect& TheRect, bool Thresholded) const;
  PIntArray CreateXHistBrightness(const TRect& TheRect) const;
  PIntArray CreateYHistBrightness(const TRect& TheRect) const;
  // Round(row sum / 255) and Round(column sum / 256); "Invalid start line", "Invalid end line".
  PIntArray CreateXHist8BitBrightness(const TRect& TheRect) const;
  PIntArray CreateYHist8BitBrightness(const TRect& TheRect) const;
  // The same over the rounded average grey of each pixel.
  PIntArray CreateXHist24BitBrightness(const TRect& TheRect) const;
  PIntArray CreateYHist24BitBrightness(const TRect& TheRect) const;
  // The rectangle must lie inside the image and be well formed.
  PIntArray CreateXHist1Bit(bool OnePixels, const TRect& TheRect) const;
  PIntArray CreateYHist1Bit(int32_t Color, const TRect& TheRect) const;
  // Columns of a band whose top edge is tilted by Angle degrees about the rectangle's centre.
  PIntArray CreateYHist1BitRotated(int32_t Color, const TRect& TheRect, int32_t Angle) const;
  // Entry k counts the runs of k wanted pixels; runs are cut at the rectangle's edges.
  PIntArray CreateHorzSizesHist1Bit(bool OnePixels, const TRect& TheRect) const;
  PIntArray CreateVertSizesHist1Bit(bool OnePixels, const TRect& TheRect) const;
  // Pixels in MinColor..MaxColor; X forms check the columns ("Invalid start column", "Invalid
  // end column"), Y forms the lines.
  PIntArray CreateXHist8bitThresholded(int32_t MinColor, int32_t MaxColor, const TRect& TheRect) const;
  PIntArray CreateYHist8bitThresholded(int32_t MinColor, int32_t MaxColor, const TRect& TheRect) const;
  // Greys (R + G + B) div 3 in MinColor..MaxColor.
  PIntArray CreateXHist24bitThresholded(int32_t MinColor, int32_t MaxColor, const TRect& TheRect) const;
  PIntArray CreateYHist24bitThresholded(int32_t MinColor, int32_t MaxColor, const TRect& TheRect) const;
  // (sum of t(v)) div 255, t(v) = 255 - v when Inverted, else v; the column form always inverts.
  PIntArray CreateXHist8bitProportional(const TRect& TheRect, bool Inverted) const;
  PIntArray CreateYHist8bitProportional(const TRect& TheRect) const;
  // Runs of equal values along the rows StartLine..EndLine (Width + 1 entries) or down the
  // columns StartColumn..EndColumn (Height + 1 entries); the ranges are clamped to the image.
  PIntArray CreateYRLHist8bit(int32_t StartLine, int32_t EndLine) const;
  PIntArray CreateXRLHist8bit(int32_t StartColumn, int32_t EndColumn) const;

private:
  PIntArray YHist8bitProportional(const TRect& TheRect, bool Inverted) const;
};
