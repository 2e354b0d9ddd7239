// Page layout operations of TDIB: image and text regions, the XY-cut partition and the
// character size, and the page's inversion and quarter-turn orientation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "image/dib_group.h"
#include "image/dib_types.h"

class TBlobList;
class TLine;

// Called once for every component examined; the argument is the component's index in the list
// of its level, not an object.
using TNotifyEvent = std::function<void(intptr_t Sender)>;

// One node of the XY-cut tree. The root belongs to TDIB::XYCut, every other node to its parent.
struct TXYCutNode {
  TRect Rect{};
  std::string Path;  // "0" for the root; a child adds "0" (first child) or "1"; at most 255
  int32_t ChildCount = 0;
  TXYCutNode* Children[256] = {};
};

// A node with an empty path and no children; given a parent, its next child.
TXYCutNode* NewXYCutNode(TXYCutNode* Parent);
// Frees the children, then the node, and clears the reference.
void FreeXYCutNode(TXYCutNode*& Node);
// The leaves depth first in child order, each with its path.
using TXYCutLeaves = std::vector<std::pair<std::string, TXYCutNode*>>;
void CollectXYCutLeaves(TXYCutLeaves& List, TXYCutNode* Node);

// The period P in MinPeriod .. MaxPeriod (MinPeriod at least 1) whose samples Hist[0], Hist[P],
// ... sum least, the smaller on ties; only periods up to Length that divide it within a tenth.
// 0 when none qualifies.
int32_t FindBestPeriod(const PIntArray& Hist, int32_t Length, int32_t MinPeriod, int32_t MaxPeriod);

// The 1-bit, deskewed image the orientation detectors read: D itself when it is 1-bit and
// already deskewed, else a copy, binarised (Otsu) and deskewed as needed, held in Copy.
class TDIB;
TDIB& OrientationWorkImage(TDIB& D, bool AlreadyDeskewd, std::unique_ptr<TDIB>& Copy);

// The kept ruled lines that steer the cuts.
struct TXYCutLines {
  std::vector<const TLine*> Horz;
  std::vector<const TLine*> Vert;
};

class LayoutOps : public DibGroup<LayoutOps> {
public:
  // ---- Image and text regions ----------------------------------------------------------------
  // The ink bound box of TheRect (intersected with the image): rows (columns) are trimmed while
  // they hold at most MaxNoiseH (MaxNoiseV) black pixels and runs of inked ones stay within
  // MaxNoiseV (MaxNoiseH). (0, 0, 0, 0) when nothing is left. 1-, 8- and 24-bit images.
  TRect FindBoundBox(TRect TheRect, int32_t MaxNoiseH, int32_t MaxNoiseV) const;
  // Two typical gap widths between ink columns and a density between 15 and 70 per cent.
  bool IsTextLine(TRect TheRect) const;
  // Clears both lists and fills them from a pyramid of reduced images; 1-bit images only.
  void FindImageAndTextRects(TBlobList& TextRects, TBlobList& ImageRects, const TNotifyEvent& Report = {}) const;
  // Regions of the eighth-resolution image judged by the heights of the components in them;
  // MaxCharHeight in points, MinCharHeight unused. Returns the number of text rectangles.
  int32_t FindImageAndTextRectsOld(int32_t MinCharHeight, int32_t MaxCharHeight, TBlobList& ImageRects,
                                   TBlobList& TextRects) const;
  // Does nothing.
  int32_t FindDitheredRects(int32_t MinHSize, int32_t MinVSize, TBlobList* ListaAree) const;

  // ---- XY-cut and character size -------------------------------------------------------------
  // The most frequent point size of the components inside TheRect, in pixels; nil TheBlobs
  // segments the image.
  int32_t CalcAverageCharSize(TRect TheRect, const TBlobList* TheBlobs) const;
  // Partitions the page into paragraph and column rectangles (cleared first); HLines and VLines,
  // when given, receive every ruled line found. Gaps are in average character sizes. With
  // DeleteLines the kept ruled lines are erased from the image.
  void XYCut(TBlobList& ParagraphsAndColumns, TBlobList* HLines, TBlobList* VLines, bool DeskewAlreadyExecuted,
             bool DeleteLines, double MinInterColumnsCharactersGap, double MinInterParagraphCharactersGap);

  // ---- Handwriting and older orientation detectors -------------------------------------------
  // Distance from X (Y) to the first position along the step whose raw value differs from the
  // start's, or that lies outside the image. A step of 0 or a start outside is refused.
  int32_t CountHSimilarPixels(int32_t X, int32_t Y, int32_t XIncrement) const;
  int32_t CountVSimilarPixels(int32_t X, int32_t Y, int32_t YIncrement) const;
  // 0, 90, 180 or 270 from long white runs and the ink profile; the image is not changed.
  int32_t DetectOrientationHandwritten(bool AlreadyDeskewd);
  // 0, 90, 180 or 270 from votes on cells of 1.5 inches; TPL and TUD are margins in per cent.
  int32_t DetectOrientationOld(int32_t TPL, int32_t TUD) const;

  // ---- Inversion and orientation -------------------------------------------------------------
  // More than half of the image is black.
  bool DetectInversion() const;
  // Inverts a page found inverted; returns the verdict.
  bool AutoInvert();
  // The angle by which the page's text is turned: 0, 90, 180 or 270; the image is not changed.
  int32_t DetectOrientation(bool AlreadyDeskewd);
  // Turns the page upright; returns the angle found.
  int32_t AutoOrient();

private:
  void XYCutSplit(const TXYCutLines& Detector, TXYCutNode*& Node, int32_t CharSize, double ColumnGap,
                  double ParagraphGap) const;
};
