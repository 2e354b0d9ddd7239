// The connected components and border scans operations of TDIB.
#pragma once

#include <cstdint>
#include <memory>

#include "image/dib_group.h"
#include "image/dib_types.h"

class TBlobItem;
class TBlobList;

// A cluster of blobs of like shape: the size and the counts of 1 bits in the top, bottom, left
// and right halves of the blob that founded it, and how many blobs joined it.
struct TClusterInfo {
  int32_t W, H, PT, PB, PL, PR, Count;
};
using TClusterArray = TClusterInfo[];
// A block of clusters that the caller owns.
using PClusterArray = std::unique_ptr<TClusterArray>;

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

  // ---- Segmentation variants and blob clustering ---------------------------------------------
  // Black 8-connected regions of a 1-bit image seeded inside ROI ((0, 0, 0, 0): the whole
  // image, else clipped to it) and grown over the whole image, kept with their points when
  // PMin <= pixels <= PMax, WMin <= width <= WMax and HMin <= height <= HMax.
  void SegmentBlob2(int32_t WMin, int32_t HMin, int32_t PMin, int32_t WMax, int32_t HMax, int32_t PMax,
                    TBlobList* ListaBlob, TRect ROI) const;
  // 8-connected regions of the raw value Color (-1: the black value) of a 1-bit image inside
  // ARect (clipped to the image), seeds row by row; rectangles only, kept when pixels > PMin,
  // width > WMin, height > HMin and pixels > width x height x PercentMin / 100.
  void SegmentBlobRect(TRect ARect, int32_t WMin, int32_t HMin, int32_t PMin, int32_t PercentMin,
                       TBlobList* ListaBlob, int32_t Color) const;
  // Grey regions of an 8-bit image whose pixels stay within the Otsu level of the neighbour
  // differences of both the seed and the running mean; every region of at least PMin pixels
  // is flattened to its mean, and listed when at least WMin wide and HMin high.
  void SegmentBlobFullConnectedGray(int32_t WMin, int32_t HMin, int32_t PMin, TBlobList* ListaBlob);
  // Without effect.
  void SegmentBlobGray(int32_t Threshold, TBlobList* ListBlob);
  // Groups the blobs of a 1-bit image by size and half counts, each value strictly within
  // DeltaPerc of the founding blob's; the clusters in order of foundation.
  PClusterArray ClusterizeBlob(const TBlobList& BlobList, float DeltaPerc, int32_t& ClusterCount) const;
};
