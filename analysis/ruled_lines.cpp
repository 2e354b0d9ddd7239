// Ruled lines: run finders, unique lines and the removers with their fringe cleaning and
// stroke repair.
#include <memory>

#include "analysis/line_detector.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/messages.h"
#include "image/rect_helpers.h"

namespace {

// Runs of ink along Lines lines of Length pixels; Ink(line, position) tells ink from blank.
// A run's k-th blank pixel at p is stepped over while k <= MaxBreaks or k <= (p - s + 2) div 64,
// so a long run gains a break for every 64 pixels; the run ends on its last ink pixel.
template <class InkTest, class Append>
void FindRuns(int32_t Lines, int32_t Length, int32_t MinLen, int32_t MaxBreaks, InkTest Ink, Append Found) {
  for (int32_t l = 0; l < Lines; ++l)
    for (int32_t pos = 0; pos < Length;) {
      if (!Ink(l, pos)) {
        ++pos;
        continue;
      }
      const int32_t s = pos;
      int32_t End = s;
      int32_t Breaks = 0;
      for (int32_t p = s + 1; p < Length; ++p) {
        if (Ink(l, p)) {
          End = p;
        } else if (++Breaks > MaxBreaks && Breaks > (p - s + 2) / 64) {
          break;
        }
      }
      if (int64_t(End) - s + 1 >= MinLen) Found(l, s, End);
      pos = End + 1;
    }
}

int32_t HorizontalRuns(const TDIB& D, int32_t MinLen, int32_t MaxBreaks, TBlobList& List,
                       int32_t MinColor, int32_t MaxColor) {
  FindRuns(int32_t(D.Height()), int32_t(D.Width()), MinLen, MaxBreaks,
           [&](int32_t y, int32_t x) {
             const int32_t v = D.GetPixelValue(x, y);
             return v >= MinColor && v <= MaxColor;
           },
           [&](int32_t y, int32_t s, int32_t e) { List.Add(s, y, e, y); });
  return List.Count();
}

void RequireGrayLines(const TDIB& D) {
  D.RequireImage();
  if (D.PixelFormat() != pf4bit && D.PixelFormat() != pf8bit) throw EHalvenmoricException(msgRequires4Bit);
}

// Runs of Found united into ListaLinee: each run widens the first entry it touches, else it is
// appended; entries are never united with each other.
void UniteRuns(const TBlobList& Found, TBlobList& ListaLinee, bool (*Touches)(const TBlobItem&, const TBlobItem&)) {
  for (int32_t i = 0; i < Found.Count(); ++i) {
    const TBlobItem& Run = *Found.GetItem(i);
    bool United = false;
    for (int32_t j = 0; j < ListaLinee.Count() && !United; ++j) {
      TBlobItem& Entry = *ListaLinee.GetItem(j);
      if (!Touches(Entry, Run)) continue;
      UnionRects(Entry.Rect, Run.Rect, Entry.Rect);
      United = true;
    }
    if (!United) ListaLinee.AddRect(Run.Rect, 0, 0, 0, 0, 0);
  }
}

// Drops the entries whose length across their thickness is below MinRatio.
void RemoveBelowRatio(TBlobList& ListaLinee, double MinRatio, bool Horizontal) {
  for (int32_t i = ListaLinee.Count() - 1; i >= 0; --i) {
    const TRect& R = ListaLinee.GetItem(i)->Rect;
    const double Wide = double(R.Right) - R.Left + 1, High = double(R.Bottom) - R.Top + 1;
    if ((Horizontal ? Wide / High : High / Wide) < MinRatio) ListaLinee.Delete(i);
  }
}

// The detector of the run-length removers.
void SetRemoverDetector(TLineDetector& Detector, int32_t MinLen, int32_t MaxBreaks) {
  Detector.FMinThickness = 0;
  Detector.FMaxThickness = 2147483647;
  Detector.FMinRatio = 10.0;
  Detector.FMinLen = MinLen;
  Detector.FMaxLen = 2147483647;
  Detector.FMaxDisconnectivity = MaxBreaks;
  Detector.FMaxSkew = 2.0;
}

}  // namespace

// An entry at the end of the 32-bit plane has no line beyond it that a run could hold, so
// the grown entry saturates there.
bool RunTouchesVertically(const TBlobItem& Entry, const TBlobItem& Run) {
  return RectsTouch(TRect64(Entry.Rect).Grown(0, 1).ClippedTo(Int32Plane).Narrow(), Run.Rect);
}

bool RunTouchesHorizontally(const TBlobItem& Entry, const TBlobItem& Run) {
  return RectsTouch(TRect64(Entry.Rect).Grown(1, 0).ClippedTo(Int32Plane).Narrow(), Run.Rect);
}

// ---- Finders ----------------------------------------------------------------------------------

int32_t LineOps::FindHLines(int32_t MinLen, int32_t MaxBreaks, TBlobList& ListaLinee) const {
  const TDIB& D = self();
  D.RequireFormat(pf1bit);
  const int32_t Black = D.GetBlackValue();
  return HorizontalRuns(D, MinLen, MaxBreaks, ListaLinee, Black, Black);
}

int32_t LineOps::FindVLines(int32_t MinLen, int32_t MaxBreaks, TBlobList& ListaLinee) const {
  const TDIB& D = self();
  D.RequireFormat(pf1bit);
  const int32_t Black = D.GetBlackValue();
  FindRuns(int32_t(D.Width()), int32_t(D.Height()), MinLen, MaxBreaks,
           [&](int32_t x, int32_t y) { return D.GetPixelValue(x, y) == Black; },
           [&](int32_t x, int32_t s, int32_t e) { ListaLinee.Add(x, s, x, e); });
  return ListaLinee.Count();
}

int32_t LineOps::FindGrayHLines(int32_t MinLen, int32_t MaxBreaks, TBlobList& ListaLinee, int32_t MinColor,
                                int32_t MaxColor) const {
  RequireGrayLines(self());
  return HorizontalRuns(self(), MinLen, MaxBreaks, ListaLinee, MinColor, MaxColor);
}

int32_t LineOps::FindUniqueHLines(int32_t MinLen, int32_t MaxBreaks, double MinRatio, TBlobList& ListaLinee) const {
  TBlobList Found;
  FindHLines(MinLen, MaxBreaks, Found);
  UniteRuns(Found, ListaLinee, RunTouchesVertically);
  RemoveBelowRatio(ListaLinee, MinRatio, true);
  return ListaLinee.Count();
}

int32_t LineOps::FindUniqueVLines(int32_t MinLen, int32_t MaxBreaks, double MinRatio, TBlobList& ListaLinee) const {
  TBlobList Found;
  FindVLines(MinLen, MaxBreaks, Found);
  UniteRuns(Found, ListaLinee, RunTouchesHorizontally);
  RemoveBelowRatio(ListaLinee, MinRatio, false);
  return ListaLinee.Count();
}

int32_t LineOps::FindUniqueGrayHLines(int32_t MinLen, int32_t MaxBreaks, TBlobList& ListaLinee) const {
  TBlobList Found;
  FindGrayHLines(MinLen, MaxBreaks, Found, 0, 128);
  UniteRuns(Found, ListaLinee, RunTouchesVertically);
  return ListaLinee.Count();
}

// ---- Fringe cleaning and stroke repair ------------------------------------------------------------
// A one-pixel sliver beside the line goes; a stroke that goes on away from the line stays.

namespace {

// Pixels From..To of the line beside Line on the side Dir (-1: above or left, 1: below or right)
// turn white where the line beyond them is not black.
void CleanFringe(TDIB& D, bool Rows, int32_t From, int32_t Line, int32_t To, int32_t Dir) {
  const int64_t Beyond = int64_t(Line) + 2 * Dir;
  if (Beyond < 0 || Beyond >= (Rows ? D.Height() : D.Width())) return;
  const int32_t Black = D.GetBlackValue(), White = D.GetWhiteValue();
  const int32_t Near = Line + Dir, Far = int32_t(Beyond);
  for (int32_t p = From; p <= To; ++p) {
    const int32_t x = Rows ? p : Near, y = Rows ? Near : p;
    if (D.GetPixelValue(x, y) == Black && D.GetPixelValue(Rows ? p : Far, Rows ? Far : p) != Black)
      D.SetPixelValue(x, y, White);
  }
}

}  // namespace

void LineOps::CleanHLineBelow(int32_t X1, int32_t Y, int32_t X2) { CleanFringe(self(), true, X1, Y, X2, 1); }
void LineOps::CleanHLineAbove(int32_t X1, int32_t Y, int32_t X2) { CleanFringe(self(), true, X1, Y, X2, -1); }
void LineOps::CleanVLineRight(int32_t X, int32_t Y1, int32_t Y2) { CleanFringe(self(), false, Y1, X, Y2, 1); }
void LineOps::CleanVLineLeft(int32_t X, int32_t Y1, int32_t Y2) { CleanFringe(self(), false, Y1, X, Y2, -1); }

namespace {

// Where the pixels two deep on both sides of an erased line are black, a stroke crossed it:
// its pixels across the line turn black again. Rows: the line runs along a row band.
void Reconnect(TDIB& D, const TRect& R, bool Rows) {
  const int32_t First = Rows ? R.Top : R.Left, Last = Rows ? R.Bottom : R.Right;
  if (int64_t(Last) + 2 >= (Rows ? D.Height() : D.Width()) || int64_t(First) - 2 < 0) return;
  const int32_t Black = D.GetBlackValue();
  auto At = [&](int32_t Along, int32_t Across) -> int32_t {
    return Rows ? D.GetPixelValue(Along, Across) : D.GetPixelValue(Across, Along);
  };
  for (int32_t p = Rows ? R.Left : R.Top; p <= (Rows ? R.Right : R.Bottom); ++p)
    if (At(p, First - 1) == Black && At(p, First - 2) == Black && At(p, Last + 1) == Black && At(p, Last + 2) == Black)
      for (int32_t q = First; q <= Last; ++q) Rows ? D.SetPixelValue(p, q, Black) : D.SetPixelValue(q, p, Black);
}

}  // namespace

void LineOps::ReconnectHLineChars(const TRect& R) { Reconnect(self(), R, true); }
void LineOps::ReconnectVLineChars(const TRect& R) { Reconnect(self(), R, false); }

// ---- Removers -----------------------------------------------------------------------------------

void LineOps::EraseLineRects(const TBlobList& Lines, bool Horizontal, bool CleanBorder, bool ReconnectChars) {
  TDIB& D = self();
  const uint32_t White = uint32_t(D.GetWhiteValue());
  for (int32_t i = 0; i < Lines.Count(); ++i) {
    const TRect R = Lines.GetItem(i)->Rect;
    D.FillRect(R, White);
    CleanAndRepair(R, Horizontal, CleanBorder, ReconnectChars);
  }
}

void LineOps::CleanAndRepair(const TRect& R, bool Horizontal, bool CleanBorder, bool ReconnectChars) {
  if (CleanBorder && Horizontal) {
    CleanHLineAbove(R.Left, R.Top, R.Right);
    CleanHLineBelow(R.Left, R.Bottom, R.Right);
  } else if (CleanBorder) {
    CleanVLineLeft(R.Left, R.Top, R.Bottom);
    CleanVLineRight(R.Right, R.Top, R.Bottom);
  }
  if (ReconnectChars) Horizontal ? ReconnectHLineChars(R) : ReconnectVLineChars(R);
}

int32_t LineOps::RemoveHLinesOld(int32_t MinLen, int32_t MaxBreaks, double MinRatio, bool CleanBorder,
                                 bool ReconnectChars) {
  self().RequireFormat(pf1bit);
  TBlobList Lines;
  FindUniqueHLines(MinLen, MaxBreaks, MinRatio, Lines);
  EraseLineRects(Lines, true, CleanBorder, ReconnectChars);
  return Lines.Count();
}

int32_t LineOps::RemoveVLinesOld(int32_t MinLen, int32_t MaxBreaks, double MinRatio, bool CleanBorder,
                                 bool ReconnectChars) {
  self().RequireFormat(pf1bit);
  TBlobList Lines;
  FindUniqueVLines(MinLen, MaxBreaks, MinRatio, Lines);
  EraseLineRects(Lines, false, CleanBorder, ReconnectChars);
  return Lines.Count();
}

int32_t LineOps::RemoveLines(int32_t MinHLen, int32_t MaxHBreaks, double MinHRatio, int32_t MinVLen,
                             int32_t MaxVBreaks, double MinVRatio, bool CleanBorder, bool ReconnectChars) {
  self().RequireFormat(pf1bit);
  TBlobList HLines, VLines;
  FindUniqueHLines(MinHLen, MaxHBreaks, MinHRatio, HLines);
  FindUniqueVLines(MinVLen, MaxVBreaks, MinVRatio, VLines);
  EraseLineRects(HLines, true, CleanBorder, ReconnectChars);
  EraseLineRects(VLines, false, CleanBorder, ReconnectChars);
  return HLines.Count() + VLines.Count();
}

int32_t LineOps::RemoveHLines(int32_t MinLen, int32_t MaxBreaks, double /*MinRatio*/, bool CleanBorder,
                              bool ReconnectChars) {
  TDIB& D = self();
  D.RequireFormat(pf1bit);
  TLineDetector Detector;
  SetRemoverDetector(Detector, MinLen, MaxBreaks);
  Detector.execute(D, loHorizontal);
  const int32_t White = D.GetWhiteValue();
  const TLineList& Lines = Detector.HorzLines();
  for (int32_t i = 0; i < Lines.Count(); ++i) {
    const TLine& L = *Lines.GetItem(i);
    for (int32_t k = 0; k < L.FSegments.Count(); ++k) {
      const TSegment& S = *L.FSegments.GetItem(k);
      D.DrawLine(S.inizio, S.riga, S.fine, S.riga, White);
    }
    CleanAndRepair(L.FBoundBox, true, CleanBorder, ReconnectChars);
  }
  return Lines.Count();
}

int32_t LineOps::RemoveVLines(int32_t MinLen, int32_t MaxBreaks, double /*MinRatio*/, bool CleanBorder,
                              bool ReconnectChars) {
  TDIB& D = self();
  D.RequireImage();
  TLineDetector Detector;
  SetRemoverDetector(Detector, MinLen, MaxBreaks);
  const TPixelFormat Format = D.PixelFormat();
  int32_t Erase = D.GetWhiteValue();
  if (Format == pf1bit) {
    Detector.execute(D, loVertical);
  } else {
    const std::unique_ptr<TDIB> Binary = D.Duplicate();
    Binary->AutoThreshold(tmLloyd, 0, 255, true, 0, 255);
    Detector.execute(*Binary, loVertical);
    Erase = D.GetBackGroundColor();
  }
  // The paper colour comes as red + 256 green + 65536 blue, which is the pixel value of 8-bit
  // (an index) and 24-bit images only; the others take it through their own colour writer.
  const bool ByColor = Format == pf4bit || Format == pf32bit;
  const tagRGBQUAD Paper{uint8_t(Erase >> 16), uint8_t(Erase >> 8), uint8_t(Erase), 0};
  const TLineList& Lines = Detector.VertLines();
  for (int32_t i = 0; i < Lines.Count(); ++i) {
    const TLine& L = *Lines.GetItem(i);
    for (int32_t k = 0; k < L.FSegments.Count(); ++k) {
      const TSegment& S = *L.FSegments.GetItem(k);
      if (!ByColor) {
        D.DrawLine(S.riga, S.inizio, S.riga, S.fine, Erase);
      } else {
        for (int32_t y = S.inizio; y <= S.fine; ++y) D.SetPixelRGB(S.riga, y, Paper);
      }
    }
    CleanAndRepair(L.FBoundBox, false, CleanBorder, ReconnectChars);
  }
  return Lines.Count();
}
