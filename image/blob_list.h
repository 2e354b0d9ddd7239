// Blob items (connected components or plain rectangles) and the list that owns them.
#pragma once

#include <cstdint>
#include <string>

#include "image/dib_types.h"
#include "image/point_lists.h"
#include "rtl/lists.h"

class TBlobItem {
public:
  TBlobItem() = default;
  virtual ~TBlobItem() = default;
  TBlobItem(const TBlobItem&) = delete;
  TBlobItem& operator=(const TBlobItem&) = delete;

  // Copies the fields and appends Source's points to the ones already held.
  virtual void Assign(const TBlobItem& Source);
  // Replaces the points by a copy of Source, then recomputes the rest (UpdateInfo); Tag stays.
  virtual void Assign(const TPointElementsList& Source);
  // Moves the rectangle, every point and the centroid.
  void Offset(int32_t dx, int32_t dy);
  // Unites the rectangles, adds the weights, appends Source's points and recomputes the
  // centroid (from the points, else the centre of the rectangle).
  void Merge(const TBlobItem& Source);
  // Rectangle, centroid and weight from the points; raises when there are none.
  void UpdateInfo();

  TRect Rect;
  int32_t Tag = 0;
  int32_t Wheight = 0;  // pixel count
  int32_t XCentroid = 0;
  int32_t YCentroid = 0;
  TPointElementsList Points;

private:
  void AppendPoints(const TPointElementsList& Source);
  void CentroidFromPoints();
};

// An ordered list that owns its items: Delete, Clear and destruction free them. Index errors
// raise the run-time list error.
class TBlobList {
public:
  TBlobList() = default;
  virtual ~TBlobList() { Clear(); }
  TBlobList(const TBlobList&) = delete;
  TBlobList& operator=(const TBlobList&) = delete;

  void Clear();
  int32_t Count() const { return FItems.Count(); }
  // The item itself; the reference dies with the item.
  TBlobItem* GetItem(int32_t AIndex) const { return FItems.Items(AIndex); }
  void Add(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
  // With LocalCopy the list appends a full copy and the caller keeps Item; without it the list
  // takes Item over. Returns the new index.
  int32_t AddBlob(TBlobItem* Item, bool LocalCopy);
  // XStart and YStart are not used.
  int32_t AddRect(const TRect& ARect, int32_t Wheight, int32_t XCentroid, int32_t YCentroid,
                  int32_t XStart, int32_t YStart);
  void AddRectWithTag(const TRect& ARect, int32_t ATag);
  void Delete(int32_t Index);

  void SortByX();
  void SortByXDesc();
  void SortByY();
  void SortByXY();
  void SortByYX();
  void SortByTag();
  void SortByCentroid();
  void SortByReadingOrder();
  void SortByReadingOrderRightToLeft();

  // Moves the rectangles only; points and centroids stay.
  void AddOffset(const TPoint& O);
  // Centroid := centre of the rectangle.
  void CalcPseudoCentroid();
  // Copies of Source's items replace ours; assigning a list to itself does nothing.
  virtual void Assign(const TBlobList& Source);
  virtual void Append(const TBlobList& Source);
  // One line per item: Left,Top,Right,Bottom - Tag, ended by CR LF.
  void SaveAsTxt(const std::string& FileName) const;

  // ---- Filters and merges ------------------------------------------------------------------
  // Results hang on the order in which pairs are visited and on which item of a pair survives;
  // each routine keeps the order its callers were written against. Deleting frees the item.

  // MinPercentage 0 merges rectangles that touch, else pairs overlapping by at least that
  // percentage; only the surviving rectangle grows, its other fields stay.
  void MergeOverlapped(double MinPercentage);
  // The first item holding ARect shrunk by PixelTolerance on each side, else -1.
  int32_t Enclosed(const TRect& ARect, int32_t PixelTolerance) const;
  // The first item sharing a pixel with ARect, else -1.
  int32_t Overlapped(const TRect& ARect) const;
  void RemoveByRectEnclosed(const TRect& ARect);
  void RemoveByRectExcluded(const TRect& ARect);
  // Deletes the items wider than MaxW or higher than MaxH.
  void RemoveByMaxSize(int32_t MaxW, int32_t MaxH);
  // The item whose rectangle centre is nearest to P, the first of equals; -1 when empty.
  int32_t FindNearestToPoint(const TPoint& P) const;
  // Deletes the items whose weight, in per cent of the rectangle's area, lies in the range.
  void RemoveByWheightPercent(double MinToBeRemoved, double MaxToBeRemoved);
  // Deletes every item lying inside another; the outer one gains nothing.
  void MergeEnclosed();
  // Deletes the items that the rectangles touching them cover almost wholly.
  void RemoveBigRectsBuiltBySmallRects();
  // Splits, trims and removes rectangles that share three sides; returns the changes made.
  int32_t Resize3SidesTouching(int32_t HTollerance, int32_t VTollerance);
  void MergeIdentical();
  // Merges items in the same columns whose facing edges are less than MaxDist apart (0: any).
  void MergeSameVertical(int32_t MaxDist);
  // Merges items in the same rows whose facing edges are less than MaxDist apart (0: any,
  // negative: the larger height of the pair).
  void MergeSameHorizontal(int32_t MaxDist);
  // As MergeSameHorizontal, gaps up to MaxDist inclusive, and only while the merged height
  // stays within MaxH (0: any, negative: the larger height of the pair).
  void MergeSameHorizontalMaxH(int32_t MaxDist, int32_t MaxH);

private:
  rtl::TList<TBlobItem*> FItems;
};

// Reading order of two items: negative when A comes first.
int32_t CompareReadingOrder(const TBlobItem& A, const TBlobItem& B);
int32_t CompareReadingOrderRightToLeft(const TBlobItem& A, const TBlobItem& B);
