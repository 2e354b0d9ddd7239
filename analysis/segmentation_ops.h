// The connected components and border scans operations of TDIB.
#pragma once

#include <cstdint>
#include <memory>

#include "image/dib_group.h"
#include "image/dib_types.h"

class TBlobItem;
class TBlobList;

class SegmentationOps : public DibGroup<SegmentationOps> {
public:
  // ---- Connected components ----------------------------------------------------------------
  // The growers append to ListaBlob and never clear it. Seeds are met column by column, left to
  // right and top down, so items come in the order of their first pixel in that scan, and each
  // item's points in the order they joined the region (the seed first). The image is only read.

  // ctFull runs SegmentBlobFull, ctStrong SegmentBlobStrong.
  void SegmentBlob(TConnectionType ConnectionType, int32_t WMin, int32_t HMin, int32_t PMin,
                   TBlobList* ListaBlob, int32_t Color) const;
  // 8-connected regions of the raw value Color (-1: the black value) of a 1-bit image, kept
  // when they have at least PMin pixels and are at least WMin wide and HMin high.
  void SegmentBlobFull(int32_t WMin, int32_t HMin, int32_t PMin, TBlobList* ListaBlob,
                       int32_t Color) const;
  // The same, 4-connected.
  void SegmentBlobStrong(int32_t WMin, int32_t HMin, int32_t PMin, TBlobList* ListaBlob,
                         int32_t Color) const;
  // 8-connected regions of equal raw value inside the inclusive Area (clipped to the image), of
  // any format; every region is kept, its value in Tag. A nil list grows and keeps nothing.
  void SegmentColorBlobs(TBlobList* ListaBlob, const TRect& Area) const;
  // The 4-connected region of a 1-bit image holding (X, Y), black or white; candidates must lie
  // in Area with its right and bottom edges excluded (the seed itself is always taken).
  std::unique_ptr<TBlobItem> GetBlobFromPoint(int32_t X, int32_t Y, const TRect& Area) const;
  // Depth-first regions of the black value, rectangles only; a region stops growing after
  // 10000 steps and its unreached pixels seed further rectangles.
  void SegmentBlobRecursive(TBlobList* ListaBlob, bool FullConnection) const;

  // ---- Border scans ------------------------------------------------------------------------
  // Pixel counts of one column or row within a value range (grey counters: one byte per pixel,
  // images of 8 bits or more) or a grey range under Mode (colour counters: blue, green, red at
  // 3 x X, images of 24 bits or more).
  int32_t CountVGrayPixelInRange(int32_t X, int32_t Min, int32_t Max) const;
  int32_t CountHGrayPixelInRange(int32_t Y, int32_t Min, int32_t Max) const;
  int32_t CountVColorPixelInRange(int32_t X, int32_t Min, int32_t Max,
                                  TGrayConversionMode Mode) const;
  int32_t CountHColorPixelInRange(int32_t Y, int32_t Min, int32_t Max,
                                  TGrayConversionMode Mode) const;

  // A border is the run of lines from an edge inward that hold at most Percent per cent of
  // pixels of the class; up to MaxHoles other lines (negative: a millimetre's worth) are
  // absorbed when a border line follows them. Left and top give the first line inside the
  // border, right and bottom the last one; a border that fills the image gives W, H, -1, -1.
  int32_t FindBorderLeft1Bit(int32_t Color, int32_t MaxHoles, double Percent) const;
  int32_t FindBorderRight1Bit(int32_t Color, int32_t MaxHoles, double Percent) const;
  int32_t FindBorderTop1Bit(int32_t Color, int32_t MaxHoles, double Percent) const;
  int32_t FindBorderBottom1Bit(int32_t Color, int32_t MaxHoles, double Percent) const;
  TRect FindBorderRect1Bit(int32_t Color, int32_t MaxHoles, double Percent) const;

  int32_t FindBorderLeft8Bit(int32_t Min, int32_t Max, double Percent, int32_t MaxHoles) const;
  int32_t FindBorderRight8Bit(int32_t Min, int32_t Max, double Percent, int32_t MaxHoles) const;
  int32_t FindBorderTop8Bit(int32_t Min, int32_t Max, double Percent, int32_t MaxHoles) const;
  int32_t FindBorderBottom8Bit(int32_t Min, int32_t Max, double Percent, int32_t MaxHoles) const;
  TRect FindBorderRect8Bit(int32_t Min, int32_t Max, double Percent, int32_t MaxHoles) const;

  int32_t FindBorderLeft24Bit(int32_t Min, int32_t Max, double Percent, int32_t MaxHoles,
                              TGrayConversionMode Mode) const;
  int32_t FindBorderRight24Bit(int32_t Min, int32_t Max, double Percent, int32_t MaxHoles,
                               TGrayConversionMode Mode) const;
  int32_t FindBorderTop24Bit(int32_t Min, int32_t Max, double Percent, int32_t MaxHoles,
                             TGrayConversionMode Mode) const;
  int32_t FindBorderBottom24Bit(int32_t Min, int32_t Max, double Percent, int32_t MaxHoles,
                                TGrayConversionMode Mode) const;
  TRect FindBorderRect24Bit(int32_t Min, int32_t Max, double Percent, int32_t MaxHoles,
                            TGrayConversionMode Mode) const;
};
