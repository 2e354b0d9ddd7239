// Border scans per pixel format and the range counters they use.
#include <algorithm>
#include <cstdint>

#include "analysis/messages.h"
#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"

namespace {

// The four starting edges; Left and Right step over columns, Top and Bottom over rows.
enum class TEdge { Left, Right, Top, Bottom };

// Steps over whole lines from Edge inward; CountLine(i) gives the class pixels of line i.
template <class CountLine>
int32_t ScanBorder(const TDIB& D, TEdge Edge, double Percent, int32_t MaxHoles, CountLine Count) {
  const bool Columns = Edge == TEdge::Left || Edge == TEdge::Right;
  const bool FromStart = Edge == TEdge::Left || Edge == TEdge::Top;
  // An empty image has no last line, the overflow the image unit raises for Width - 1.
  const int32_t Last = int32_t(chk::last(Columns ? D.Width() : D.Height()));
  // Length is the pixel count of each scanned line, the height for columns and the width for rows;
  // chk::last makes an empty cross dimension raise here too rather than give a line of 0 pixels.
  const int32_t Length = int32_t(chk::last(Columns ? D.Height() : D.Width())) + 1;
  // Limit is in pixels: with a line of 200 pixels and Percent 2.5, 200 * 2.5 / 100 = 5, so a line
  // holding up to 5 class pixels is still border.
  const int64_t Limit = rtl::Round(static_cast<long double>(Length) * Percent / 100);
  // A negative MaxHoles becomes the resolution along the scan divided by 25 and rounded: at 300
  // dpi, 12 lines.
  if (MaxHoles < 0)
    MaxHoles = int32_t(rtl::RoundRatio(Columns ? D.XResolution() : D.YResolution(), 25));
  // Until a border line is seen the result stays the edge line itself, so an image whose first
  // line already fails gives 0 from the start edge or Last from the end edge.
  int32_t Result = FromStart ? 0 : Last;
  // Holes counts the non-border lines since the last border line; a border line reached after at
  // most MaxHoles of them absorbs them all.
  int32_t Holes = 0;
  for (int32_t k = 0; k <= Last; ++k) {
    const int32_t Line = FromStart ? k : Last - k;
    if (Count(Line) <= Limit) {
      Holes = 0;
      // The result is the line just inside the last border line found. If every line is border it
      // is Last + 1 from the start edge and -1 from the end edge, which gives the (W, H, -1, -1)
      // rectangle. From the left with MaxHoles 1, border at columns 0 to 4, a hole at 5 and border
      // at 6 give 7; with holes at both 5 and 6 the walk stops at 6 and gives 5.
      Result = FromStart ? Line + 1 : Line - 1;
    } else if (++Holes > MaxHoles) {
      // With MaxHoles 0 the walk ends at the first non-border line.
      break;
    }
  }
  return Result;
}

// The grey counters read a byte per pixel and the colour counters three, so a narrower format
// would read past the row.
void RequireBytesPerPixel(const TDIB& D, int32_t Bits) {
  // Only a lower bound is checked: any format of at least Bits bits passes, and Bits alone picks
  // which requirement the message names.
  if (D.BitCount() < Bits)
    throw EHalvenmoricException(Bits == 8 ? msgRequires8Bit : msgRequires24Bit);
}

void RequireInside(int32_t Value, uint32_t Limit) {
  // The negative test comes first, so the cast to unsigned only sees values of 0 or more; X must
  // lie below the width and Y below the height.
  if (Value < 0 || uint32_t(Value) >= Limit) throw EHalvenmoricException(msgCoordinateOutside);
}

// The value range as bytes; false when no byte lies in it.
bool ByteRange(int32_t Min, int32_t Max, uint8_t& Lo, uint8_t& Hi) {
  if (Min > 255 || Max < 0 || Min > Max) return false;
  // The range is clamped to bytes: Min -5 and Max 300 give 0 to 255, while Min 10 with Max 5, or
  // any Min above 255, give false and the counters then report 0 without reading the image.
  Lo = uint8_t(std::max(Min, 0));
  Hi = uint8_t(std::min(Max, 255));
  return true;
}

// The counters are the whole-line cases of the segment counters.
int32_t GrayInRangeV(const TDIB& D, int32_t X, int32_t Min, int32_t Max) {
  uint8_t Lo, Hi;
  if (!ByteRange(Min, Max, Lo, Hi)) return 0;
  return D.CountVPixelSegmentInRange8Bit(X, 0, int32_t(D.Height()), Lo, Hi);
}

int32_t GrayInRangeH(const TDIB& D, int32_t Y, int32_t Min, int32_t Max) {
  uint8_t Lo, Hi;
  if (!ByteRange(Min, Max, Lo, Hi)) return 0;
  return D.CountHPixelSegmentInRange8Bit(0, Y, int32_t(D.Width()), Lo, Hi);
}

int32_t ColorInRangeV(const TDIB& D, int32_t X, int32_t Min, int32_t Max,
                      TGrayConversionMode Mode) {
  uint8_t Lo, Hi;
  if (!ByteRange(Min, Max, Lo, Hi)) return 0;
  return D.CountVPixelSegmentInRange24Bit(X, 0, int32_t(D.Height()), Lo, Hi, Mode);
}

int32_t ColorInRangeH(const TDIB& D, int32_t Y, int32_t Min, int32_t Max,
                      TGrayConversionMode Mode) {
  uint8_t Lo, Hi;
  if (!ByteRange(Min, Max, Lo, Hi)) return 0;
  return D.CountHPixelSegmentInRange24Bit(0, Y, int32_t(D.Width()), Lo, Hi, Mode);
}

// The 1-bit class: pixels whose bit equals Color, any Color but 1 meaning the bit 0.
int32_t OneBitColumn(const TDIB& D, int32_t X, int32_t Color) {
  const int32_t Ones = D.CountVOnePixel1Bit(X);
  // For a column of height 200 with 30 one bits, Color 1 counts 30 and any other Color counts 170.
  return Color == 1 ? Ones : int32_t(D.Height()) - Ones;
}

int32_t OneBitRow(const TDIB& D, int32_t Y, int32_t Color) {
  const int32_t Ones = D.CountHOnePixel1Bit(Y);
  return Color == 1 ? Ones : int32_t(D.Width()) - Ones;
}

int32_t Scan1Bit(const TDIB& D, TEdge Edge, int32_t Color, int32_t MaxHoles, double Percent) {
  // Only pf1bit is accepted here, where the grey and colour scans check just a minimum bit count.
  D.RequireFormat(pf1bit);
  if (Edge == TEdge::Left || Edge == TEdge::Right)
    return ScanBorder(D, Edge, Percent, MaxHoles,
                      [&](int32_t X) { return OneBitColumn(D, X, Color); });
  return ScanBorder(D, Edge, Percent, MaxHoles, [&](int32_t Y) { return OneBitRow(D, Y, Color); });
}

int32_t Scan8Bit(const TDIB& D, TEdge Edge, int32_t Min, int32_t Max, double Percent,
                 int32_t MaxHoles) {
  // The format is checked once per scan rather than per line, since every line of the walk reads
  // the same image.
  RequireBytesPerPixel(D, 8);
  if (Edge == TEdge::Left || Edge == TEdge::Right)
    return ScanBorder(D, Edge, Percent, MaxHoles,
                      [&](int32_t X) { return GrayInRangeV(D, X, Min, Max); });
  return ScanBorder(D, Edge, Percent, MaxHoles,
                    [&](int32_t Y) { return GrayInRangeH(D, Y, Min, Max); });
}

int32_t Scan24Bit(const TDIB& D, TEdge Edge, int32_t Min, int32_t Max, double Percent,
                  int32_t MaxHoles, TGrayConversionMode Mode) {
  RequireBytesPerPixel(D, 24);
  if (Edge == TEdge::Left || Edge == TEdge::Right)
    return ScanBorder(D, Edge, Percent, MaxHoles,
                      [&](int32_t X) { return ColorInRangeV(D, X, Min, Max, Mode); });
  return ScanBorder(D, Edge, Percent, MaxHoles,
                    [&](int32_t Y) { return ColorInRangeH(D, Y, Min, Max, Mode); });
}

}  // namespace

// ---- Counters ---------------------------------------------------------------------------------

int32_t SegmentationOps::CountVGrayPixelInRange(int32_t X, int32_t Min, int32_t Max) const {
  RequireBytesPerPixel(self(), 8);
  RequireInside(X, self().Width());
  return GrayInRangeV(self(), X, Min, Max);
}

int32_t SegmentationOps::CountHGrayPixelInRange(int32_t Y, int32_t Min, int32_t Max) const {
  RequireBytesPerPixel(self(), 8);
  RequireInside(Y, self().Height());
  return GrayInRangeH(self(), Y, Min, Max);
}

int32_t SegmentationOps::CountVColorPixelInRange(int32_t X, int32_t Min, int32_t Max,
                                                 TGrayConversionMode Mode) const {
  RequireBytesPerPixel(self(), 24);
  RequireInside(X, self().Width());
  return ColorInRangeV(self(), X, Min, Max, Mode);
}

int32_t SegmentationOps::CountHColorPixelInRange(int32_t Y, int32_t Min, int32_t Max,
                                                 TGrayConversionMode Mode) const {
  RequireBytesPerPixel(self(), 24);
  RequireInside(Y, self().Height());
  return ColorInRangeH(self(), Y, Min, Max, Mode);
}

// ---- 1-bit scans ------------------------------------------------------------------------------

int32_t SegmentationOps::FindBorderLeft1Bit(int32_t Color, int32_t MaxHoles, double Percent) const {
  // The 1-bit scans take MaxHoles before Percent, while the 8- and 24-bit scans take Percent
  // before MaxHoles.
  return Scan1Bit(self(), TEdge::Left, Color, MaxHoles, Percent);
}
int32_t SegmentationOps::FindBorderRight1Bit(int32_t Color, int32_t MaxHoles,
                                             double Percent) const {
  return Scan1Bit(self(), TEdge::Right, Color, MaxHoles, Percent);
}
int32_t SegmentationOps::FindBorderTop1Bit(int32_t Color, int32_t MaxHoles, double Percent) const {
  return Scan1Bit(self(), TEdge::Top, Color, MaxHoles, Percent);
}
int32_t SegmentationOps::FindBorderBottom1Bit(int32_t Color, int32_t MaxHoles,
                                              double Percent) const {
  return Scan1Bit(self(), TEdge::Bottom, Color, MaxHoles, Percent);
}
// Each side is scanned on its own over the whole image, so on an image that is border throughout
// Left exceeds Right and Top exceeds Bottom.
TRect SegmentationOps::FindBorderRect1Bit(int32_t Color, int32_t MaxHoles, double Percent) const {
  TRect R;
  R.Left = FindBorderLeft1Bit(Color, MaxHoles, Percent);
  R.Top = FindBorderTop1Bit(Color, MaxHoles, Percent);
  R.Right = FindBorderRight1Bit(Color, MaxHoles, Percent);
  R.Bottom = FindBorderBottom1Bit(Color, MaxHoles, Percent);
  return R;
}

// ---- 8-bit scans ------------------------------------------------------------------------------

int32_t SegmentationOps::FindBorderLeft8Bit(int32_t Min, int32_t Max, double Percent,
                                            int32_t MaxHoles) const {
  // Min and Max bound the grey values that count against the border; a range holding no byte
  // counts nothing, so every line becomes border and the scan runs to the far side.
  return Scan8Bit(self(), TEdge::Left, Min, Max, Percent, MaxHoles);
}
int32_t SegmentationOps::FindBorderRight8Bit(int32_t Min, int32_t Max, double Percent,
                                             int32_t MaxHoles) const {
  return Scan8Bit(self(), TEdge::Right, Min, Max, Percent, MaxHoles);
}
int32_t SegmentationOps::FindBorderTop8Bit(int32_t Min, int32_t Max, double Percent,
                                           int32_t MaxHoles) const {
  return Scan8Bit(self(), TEdge::Top, Min, Max, Percent, MaxHoles);
}
int32_t SegmentationOps::FindBorderBottom8Bit(int32_t Min, int32_t Max, double Percent,
                                              int32_t MaxHoles) const {
  return Scan8Bit(self(), TEdge::Bottom, Min, Max, Percent, MaxHoles);
}
// The four sides use the same Min, Max, Percent and MaxHoles; a side whose first line is not
// border keeps that edge line.
TRect SegmentationOps::FindBorderRect8Bit(int32_t Min, int32_t Max, double Percent,
                                          int32_t MaxHoles) const {
  TRect R;
  R.Left = FindBorderLeft8Bit(Min, Max, Percent, MaxHoles);
  R.Top = FindBorderTop8Bit(Min, Max, Percent, MaxHoles);
  R.Right = FindBorderRight8Bit(Min, Max, Percent, MaxHoles);
  R.Bottom = FindBorderBottom8Bit(Min, Max, Percent, MaxHoles);
  return R;
}

// ---- 24-bit scans -----------------------------------------------------------------------------

int32_t SegmentationOps::FindBorderLeft24Bit(int32_t Min, int32_t Max, double Percent,
                                             int32_t MaxHoles, TGrayConversionMode Mode) const {
  return Scan24Bit(self(), TEdge::Left, Min, Max, Percent, MaxHoles, Mode);
}
int32_t SegmentationOps::FindBorderRight24Bit(int32_t Min, int32_t Max, double Percent,
                                              int32_t MaxHoles, TGrayConversionMode Mode) const {
  return Scan24Bit(self(), TEdge::Right, Min, Max, Percent, MaxHoles, Mode);
}
int32_t SegmentationOps::FindBorderTop24Bit(int32_t Min, int32_t Max, double Percent,
                                            int32_t MaxHoles, TGrayConversionMode Mode) const {
  // Mode picks how each colour pixel is turned into the grey value compared with Min and Max.
  return Scan24Bit(self(), TEdge::Top, Min, Max, Percent, MaxHoles, Mode);
}
int32_t SegmentationOps::FindBorderBottom24Bit(int32_t Min, int32_t Max, double Percent,
                                               int32_t MaxHoles, TGrayConversionMode Mode) const {
  return Scan24Bit(self(), TEdge::Bottom, Min, Max, Percent, MaxHoles, Mode);
}
// As with the grey rectangle, Right and Bottom are the last columns and rows still inside the
// border scans, or -1 when the border reaches across the whole image.
TRect SegmentationOps::FindBorderRect24Bit(int32_t Min, int32_t Max, double Percent,
                                           int32_t MaxHoles, TGrayConversionMode Mode) const {
  TRect R;
  R.Left = FindBorderLeft24Bit(Min, Max, Percent, MaxHoles, Mode);
  R.Top = FindBorderTop24Bit(Min, Max, Percent, MaxHoles, Mode);
  R.Right = FindBorderRight24Bit(Min, Max, Percent, MaxHoles, Mode);
  R.Bottom = FindBorderBottom24Bit(Min, Max, Percent, MaxHoles, Mode);
  return R;
}
