// Form operations of TDIB: boxes closed by ruled lines, highlighted and inverted areas, text
// lines, and the character boxes and comb fields of forms.
#pragma once

#include <cstdint>

#include "image/dib_group.h"
#include "image/dib_types.h"

class TBlobList;
class TRectBoxList;

// The end squares of a thick line R (inclusive), as wide as the line is thick: at the top and
// bottom ends of a vertical line, at the left and right ends of a horizontal one.
TRect TopSquare(const TRect& R);
TRect BottomSquare(const TRect& R);
TRect LeftSquare(const TRect& R);
TRect RightSquare(const TRect& R);

class FormOps : public DibGroup<FormOps> {
public:
  // ---- Form rectangles and highlighted cells -----------------------------------------------
  // The ruled lines are the unique lines with MinRatio 4.0; the lists given are appended to.

  // Boxes whose top line's end squares meet the top squares of two sides and whose sides'
  // bottom squares meet one bottom line; a line serves one box only. Returns the list's count.
  int32_t FindRects(int32_t MinHLen, int32_t MaxHBreaks, int32_t MinVLen, int32_t MaxVBreaks,
                    TRectBoxList& RectBoxList) const;
  // Erases the four lines of every box of FindRects with their fringes; 1-bit images only.
  void RemoveRects(int32_t MinHLen, int32_t MaxHBreaks, int32_t MinVLen, int32_t MaxVBreaks,
                   bool ReconnectChars);
  // Every box closed by two horizontal and two vertical lines that touch both, each area once;
  // the lines go to HorzLines and VertLines. Returns RectBoxList's count.
  int32_t FindFormRectsAndLines(int32_t MinHLen, int32_t MaxHBreaks, int32_t MinVLen, int32_t MaxVBreaks,
                                TRectBoxList& RectBoxList, TBlobList& HorzLines, TBlobList& VertLines) const;
  // Pixels of Rect (clipped to the image) within Tolerance of StartColor in each channel take
  // EndColor; 24-bit images only.
  void ChangeColorInRects(TRect Rect, tagRGBQUAD StartColor, int32_t Tolerance, tagRGBQUAD EndColor);
  // The touching areas of pixels within Tolerance of HighLightColor; 24-bit images only.
  void FindHighLightedRects(tagRGBQUAD HighLightColor, int32_t Tolerance, TBlobList& RectBoxList) const;
  // Blocks of white text on black, found on a grid of tenth-of-an-inch cells; meant for 1-bit
  // images. An image under 10 dots per inch has no cells and is refused.
  void FindInvertedTextRects(int32_t MinW, int32_t MinH, double MinBlackPercent, TBlobList& RectBoxList) const;

  // ---- Text lines and character boxes ------------------------------------------------------
  // Heights in points are turned into pixels with the vertical resolution.

  // Line rectangles of the paragraph Area from the row profile of its character blobs
  // (Characters, or the image's components when nil); AltezzaMediaCaratteriInPixel <= 0 asks
  // for an estimate.
  void SplitParagraphInLines(TRect Area, const TBlobList* Characters, TBlobList& Lines,
                             int32_t AltezzaMediaCaratteriInPixel, int32_t AltezzaMaxCaratteri) const;
  // Ink bands of overlapping vertical strips united into lines; then every entry of Lines is
  // shrunk to its ink.
  void FindTextLines(TBlobList& Lines, int32_t MinGap, int32_t MinCharSize, int32_t MaxCharSize) const;
  // The boxes of FindRects and the vertical lines between their top and bottom lines, tagged
  // with the box's index. Returns RectBoxList's count.
  int32_t FindCharRects(int32_t MinHLen, int32_t MaxHBreaks, int32_t MinVLen, int32_t MaxVBreaks,
                        TRectBoxList& RectBoxList, TBlobList& SeparatorsList) const;
  // Comb fields: vertical lines standing on a horizontal line, tagged with its index. Returns
  // HorzLines' count.
  int32_t FindCharSeparators(int32_t MinHLen, int32_t MaxHBreaks, int32_t MinVLen, int32_t MaxVBreaks,
                             TBlobList& HorzLines, TBlobList& SeparatorsList) const;
  // The same for broken base lines, joined first, and ticks stopping up to MaxDist - 1 rows
  // short of them (MaxDist 0: a share of each piece's length).
  int32_t FindDiscCharSeparators(int32_t MinHLen, int32_t MaxHBreaks, int32_t MinVLen, int32_t MaxVBreaks,
                                 TBlobList& HorzLines, TBlobList& SeparatorsList, int32_t MaxDist) const;
  // The removers erase in place; 1-bit images only. With NumeOfChar > 0 only the separators on
  // a cell boundary of NumeOfChar equal cells go (strokes inside a cell stay); else all.
  void RemoveCharRects(int32_t MinHLen, int32_t MaxHBreaks, int32_t MinVLen, int32_t MaxVBreaks,
                       int32_t NumeOfChar, bool ReconnectChars);
  void RemoveCharSeparators(int32_t MinHLen, int32_t MaxHBreaks, int32_t MinVLen, int32_t MaxVBreaks,
                            int32_t NumeOfChar);
  // A base line goes only with at least one of its separators.
  void RemoveDistCharSeparators(int32_t MinHLen, int32_t MaxHBreaks, int32_t MinVLen, int32_t MaxVBreaks,
                                int32_t NumeOfChar, int32_t MaxDist);

private:
  bool IsInvertedCell(const TRect& Area) const;
  bool HasInnerWhiteBlobs(const TRect& Area) const;
  // White fill of a line with its fringe cleaned on both sides.
  void EraseLine(const TRect& R, bool Horizontal);
  // The four lines of a box, then, with ReconnectChars, the strokes across them.
  void EraseBox(const TRect& Left, const TRect& Top, const TRect& Right, const TRect& Bottom, bool ReconnectChars);
};
