// Clean-up operations of TDIB: smearing, distance maps, speckle filters and removers, and the
// binary tidying of wires, intrusions and elements.
#pragma once

#include <cstdint>
#include <memory>

#include "image/dib_group.h"
#include "image/dib_types.h"

class TBlobList;

class CleanupOps : public DibGroup<CleanupOps> {
public:
  // ---- Smearing and distance map -----------------------------------------------------------
  // Along each row, a run of non-dark pixels between two dark ones at most SmearDist apart is
  // filled. Smear picks the routine of the format and gives nil for 15-, 16- and 32-bit images;
  // each per-format routine refuses other formats with the format message.
  std::unique_ptr<TDIB> Smear(int32_t SmearDist) const;
  std::unique_ptr<TDIB> Smear1BitHorz(int32_t SmearDist) const;
  std::unique_ptr<TDIB> Smear4Bit(int32_t SmearDist) const;
  // Dark is 128 or less, and a smeared stretch becomes 0.
  std::unique_ptr<TDIB> Smear8Bit(int32_t SmearDist) const;
  std::unique_ptr<TDIB> Smear24Bit(int32_t SmearDist) const;
  // The same down the columns of a 1-bit image, in place.
  void Smear1BitVert(int32_t SmearDist);
  // A pf8bit image of each pixel's distance to the nearest pixel of raw value Colore (-1: the
  // black value) within the square window of half side MaxDist, 255 when there is none.
  std::unique_ptr<TDIB> Voronoi(int32_t MaxDist, int32_t Colore) const;

  // ---- Crimmins speckle filter -------------------------------------------------------------
  // Complementary hulling of an 8-bit grey image in place: 32 passes per iteration.
  void DespeckleCrimmins(int32_t Iterations);

  // ---- Despeckling by blobs and noise measures ----------------------------------------------
  // Sizes of 0 or less take a default from the resolution. Each returns the number of
  // components (or rectangles) erased.
  int32_t Despeckle(int32_t WMax, int32_t HMax);
  int32_t AutoDespeckle();
  // Specks per square inch; the image is not changed.
  int32_t CalcNoise(int32_t WMax, int32_t HMax) const;
  int32_t DespeckleUsingZones(int32_t WMax, int32_t HMax, int32_t MinPoints, int32_t ZoneSize);
  int32_t DespeckleSmart(int32_t MaxNoiseWidth, int32_t MaxNoiseHeight, bool RemoveInLinePoints);
  // Black specks at random places one pixel in from the edges, with random neighbours.
  void AddSpeckle(int32_t Points, int32_t Connections, bool NoStrong);

  // ---- Binary clean-up and element removal --------------------------------------------------
  void RemoveBackground();
  // Pixels set; a pixel changed in both directions counts twice.
  int32_t RemoveWhiteWires(bool Horz, bool Vert);
  int32_t RemoveWires(bool Horz, bool Vert);
  // Pixels of the removed components.
  int32_t RemoveIntrusions(double MaxPenetrationPercentFromBorder);
  // A nil BlobList makes the operation segment the image itself; a list passed in is judged as
  // it stands and stays the caller's.
  void RemoveSmallElements(int32_t WidthLimit, int32_t HeightLimit, int32_t Color, bool BoundBoxes,
                           TBlobList* BlobList);
  // Color has no effect: the own segmentation always collects black components.
  void RemoveLargeElements(int32_t WidthLimit, int32_t HeightLimit, int32_t Color, bool BoundBoxes,
                           TBlobList* BlobList);
  void RemoveLightElements(int32_t WeightLimit, bool BoundBoxes, TBlobList* BlobList);
  void RemoveDarkElements(int32_t WeightLimit, bool BoundBoxes, TBlobList* BlobList);
  // Pixels flipped.
  int32_t Smooth(int32_t MinStrongConnections, bool OnlyBlack);
};

// Whether A widened by T div 2 to both sides (RectsNearHorz) or upwards and downwards
// (RectsNearVert) touches B.
bool RectsNearHorz(const TRect& A, const TRect& B, int32_t T);
bool RectsNearVert(const TRect& A, const TRect& B, int32_t T);
// Sorts Source by Top and appends to Target the rectangle of every item that touches R.
void CollectTouchingBlobs(const TRect& R, TBlobList& Source, TBlobList& Target);
// Fills the rectangles of items First .. Last with Color; returns Last - First + 1.
int32_t ClearBlobRects(TDIB& Image, const TBlobList& List, int32_t First, int32_t Last, int32_t Color);
// (Right - Left + 1) x (Bottom - Top + 1), overflow-checked.
int32_t RectAreaIncl(const TRect& R);
