// The drawing and line walking operations of TDIB. Colours are raw pixel values as the pixel
// setter writes them; coordinates are pixels, row 0 on top, every end and corner included.
#pragma once

#include <cstdint>

#include "image/dib_group.h"
#include "image/dib_types.h"
#include "platform/global_memory.h"

class TBlobItem;
class TBlobList;
class TPointList;

// Called once per pixel of a walked line; CustomData is passed through unchanged.
using TLineProc = void (*)(int32_t X, int32_t Y, void* CustomData);

class DrawOps : public DibGroup<DrawOps> {
public:
  // Direct row writers; nothing happens when the end lies before the start.
  void DrawHorzLine1Bit(int32_t X1, int32_t Y1, int32_t X2, int32_t Value);
  void DrawVertLine1Bit(int32_t X1, int32_t Y1, int32_t Y2, int32_t Value);
  void DrawHorzLine8Bit(int32_t X1, int32_t Y1, int32_t X2, int32_t Value);

  // A line has both ends inside the image, else "Drawing outside the image !" and nothing
  // is drawn. An oblique line is walked from (X2, Y2) to (X1, Y1).
  void DrawLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t Color);
  // Clipped to the image first; never fails (a line that misses the image draws nothing).
  void DrawLineSafe(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t Color);
  // Mirrors each palette index of the line (v becomes Colors - 1 - v); a packed colour has its
  // colour bits complemented.
  void InvertLine(uint32_t X1, uint32_t Y1, uint32_t X2, uint32_t Y2);
  // Visit the pixels DrawLine would write, in the same order; the image is not read.
  void ExecProcForPixelInLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TLineProc LineProc,
                              void* CustomData);
  void FindPixelInLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TPointList& PointList);

  // Outline: top, bottom, left, right edges; not clipped.
  void DrawRect(const TRect& ARect, uint32_t Color);
  // Corners in any order, clipped to the image.
  void FillRect(const TRect& ARect, uint32_t Color);
  void InvertRect(const TRect& ARect);
  void DrawRectList(const TBlobList& AList, uint32_t Color);
  void FillRectList(const TBlobList& AList, uint32_t Color);
  void DrawBlob(const TBlobItem& ABlob, uint32_t Color);
  // 4-connected fill of the start pixel's region. A colour that stores as the start value
  // leaves the image as it is.
  void FloodFill(const TPoint& Point, uint32_t Color);
  // Step in degrees (1 when not positive); clipped to the image.
  void DrawEllipse(const TPoint& Center, int32_t XRay, int32_t YRay, double Step, uint32_t Color);
  // Step in radians (a default from the radii when not positive); clipped to the image.
  void FillEllipse(const TPoint& Center, int32_t XRay, int32_t YRay, double Step, uint32_t Color);
  // Appends the outline points, repeats included; Step in degrees.
  void FindPixelInEllipse(const TPoint& Center, int32_t XRay, int32_t YRay, TPointList& PointList,
                          double Step);
  // Blanks the image, then draws a bar per row of H (from the left) and per column of V (from
  // the top) in black; H and V are blocks of Height and Width 32-bit entries.
  void DrawHisto(platform::HGLOBAL H, platform::HGLOBAL V);
};

// Clips the segment to R: ends inside R (right column and bottom row excluded) come first,
// then the crossings with the top, bottom, left and right sides.
void ForceLineInRect(int32_t& X1, int32_t& Y1, int32_t& X2, int32_t& Y2, const TRect& R);
// Whether P1-P2 meets P3-P4, and where; parallel segments give P3 when collinear, else P4.
bool SegmentIntersection(long double x1, long double y1, long double x2, long double y2, long double x3,
                         long double y3, long double x4, long double y4, long double& X, long double& Y);
bool FloatsDiffer(long double A, long double B);
bool FloatsEqual(long double A, long double B);
