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

bool RunTouchesVertically(const TBlobItem& Entry, const TBlobItem& Run) {
  TRect R = Entry.Rect;
  --R.Top;
  ++R.Bottom;
  return RectsTouch(R, Run.Rect);
}

bool RunTouchesHorizontally(const TBlobItem& Entry, const TBlobItem& Run) {
  TRect R = Entry.Rect;
  --R.Left;
  ++R.Right;
  return RectsTouch(R, Run.Rect);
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

void LineOps::CleanHLineBelow(int32_t X1, int32_t Y, int32_t X2) {
  TDIB& D = self();
  const int32_t Black = D.GetBlackValue(), White = D.GetWhiteValue();
  if (int64_t(Y) + 2 >= D.Height()) return;
  for (int32_t x = X1; x <= X2; ++x)
    if (D.GetPixelValue(x, Y + 1) == Black && D.GetPixelValue(x, Y + 2) != Black) D.SetPixelValue(x, Y + 1, White);
}

void LineOps::CleanHLineAbove(int32_t X1, int32_t Y, int32_t X2) {
  TDIB& D = self();
  const int32_t Black = D.GetBlackValue(), White = D.GetWhiteValue();
  if (int64_t(Y) - 2 < 0) return;
  for (int32_t x = X1; x <= X2; ++x)
    if (D.GetPixelValue(x, Y - 1) == Black && D.GetPixelValue(x, Y - 2) != Black) D.SetPixelValue(x, Y - 1, White);
}

void LineOps::CleanVLineRight(int32_t X, int32_t Y1, int32_t Y2) {
  TDIB& D = self();
  const int32_t Black = D.GetBlackValue(), White = D.GetWhiteValue();
  if (int64_t(X) + 2 >= D.Width()) return;
  for (int32_t y = Y1; y <= Y2; ++y)
    if (D.GetPixelValue(X + 1, y) == Black && D.GetPixelValue(X + 2, y) != Black) D.SetPixelValue(X + 1, y, White);
}

void LineOps::CleanVLineLeft(int32_t X, int32_t Y1, int32_t Y2) {
  TDIB& D = self();
  const int32_t Black = D.GetBlackValue(), White = D.GetWhiteValue();
  if (int64_t(X) - 2 < 0) return;
  for (int32_t y = Y1; y <= Y2; ++y)
    if (D.GetPixelValue(X - 1, y) == Black && D.GetPixelValue(X - 2, y) != Black) D.SetPixelValue(X - 1, y, White);
}

void LineOps::ReconnectHLineChars(const TRect& R) {
  TDIB& D = self();
  if (int64_t(R.Bottom) + 2 >= D.Height() || int64_t(R.Top) - 2 < 0) return;
  const int32_t Black = D.GetBlackValue();
  auto IsBlack = [&](int32_t x, int32_t y) { return D.GetPixelValue(x, y) == Black; };
  for (int32_t x = R.Left; x <= R.Right; ++x)
    if (IsBlack(x, R.Top - 1) && IsBlack(x, R.Top - 2) && IsBlack(x, R.Bottom + 1) && IsBlack(x, R.Bottom + 2))
      for (int32_t y = R.Top; y <= R.Bottom; ++y) D.SetPixelValue(x, y, Black);
}

void LineOps::ReconnectVLineChars(const TRect& R) {
  TDIB& D = self();
  if (int64_t(R.Right) + 2 >= D.Width() || int64_t(R.Left) - 2 < 0) return;
  const int32_t Black = D.GetBlackValue();
  auto IsBlack = [&](int32_t x, int32_t y) { return D.GetPixelValue(x, y) == Black; };
  for (int32_t y = R.Top; y <= R.Bottom; ++y)
    if (IsBlack(R.Left - 1, y) && IsBlack(R.Right + 1, y) && IsBlack(R.Left - 2, y) && IsBlack(R.Right + 2, y))
      for (int32_t x = R.Left; x <= R.Right; ++x) D.SetPixelValue(x, y, Black);
}

// ---- Removers -----------------------------------------------------------------------------------

void LineOps::EraseLineRects(const TBlobList& Lines, bool Horizontal, bool CleanBorder, bool ReconnectChars) {
  TDIB& D = self();
  const uint32_t White = uint32_t(D.GetWhiteValue());
  for (int32_t i = 0; i < Lines.Count(); ++i) {
    const TRect R = Lines.GetItem(i)->Rect;
    D.FillRect(R, White);
    if (CleanBorder && Horizontal) {
      CleanHLineAbove(R.Left, R.Top, R.Right);
      CleanHLineBelow(R.Left, R.Bottom, R.Right);
    } else if (CleanBorder) {
      CleanVLineLeft(R.Left, R.Top, R.Bottom);
      CleanVLineRight(R.Right, R.Top, R.Bottom);
    }
    if (ReconnectChars) Horizontal ? ReconnectHLineChars(R) : ReconnectVLineChars(R);
  }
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
    const TRect& R = L.FBoundBox;
    if (CleanBorder) {
      CleanHLineAbove(R.Left, R.Top, R.Right);
      CleanHLineBelow(R.Left, R.Bottom, R.Right);
    }
    if (ReconnectChars) ReconnectHLineChars(R);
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
    const TRect& R = L.FBoundBox;
    if (CleanBorder) {
      CleanVLineLeft(R.Left, R.Top, R.Bottom);
      CleanVLineRight(R.Right, R.Top, R.Bottom);
    }
    if (ReconnectChars) ReconnectVLineChars(R);
  }
  return Lines.Count();
}
