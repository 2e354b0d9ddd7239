// The matrix recogniser's read: the code-line band from the row profile, characters cut from
// the black components right to left, each classified by its darkness matrix.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/HalvenmoricE13B.h"
#include "engine/matrix_recognizer.h"
#include "engine/messages.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/rect_helpers.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"

using namespace matrix_reading;

namespace {

enum : int32_t { tagChar = 1, tagPart = 2, tagIgnored = 3, tagUsed = 4 };

// The rows of Work, charH high, holding the most black pixels, widened by the margin.
TRect FindBand(const TDIB& Work, const TReadSizes& S) {
  const int32_t W = int32_t(Work.Width()), H = int32_t(Work.Height());
  PIntArray P = Work.CreateXHistBlack(Work.ImageRect(), true);
  int32_t Best = -1;
  int64_t BestSum = 0, Sum = 0;
  const int32_t Last = S.CharH >= 1 ? H - 1 - S.CharH : -1;  // no window without rows
  for (int32_t y = 0; y < std::min(S.CharH, H); ++y) Sum += P[size_t(y)];
  for (int32_t s = 0; s <= Last; ++s) {
    if (s > 0) Sum += int64_t(P[size_t(s + S.CharH - 1)]) - P[size_t(s - 1)];
    if (Sum > BestSum) {
      BestSum = Sum;
      Best = s;
    }
  }
  TDIB::FreeHist(P);
  return TRect{0, std::max(0, Best - S.Margin), W, std::min(H - 1, Best + S.CharH + S.Margin)};
}

// Black pixels of a column or row of a 1-bit cut, whichever index its palette makes black.
int32_t BlackInColumn(const TDIB& Cut, int32_t X) {
  const int32_t Ones = Cut.CountVOnePixel1Bit(X);
  return Cut.GetBlackValue() == 0 ? int32_t(Cut.Height()) - Ones : Ones;
}
int32_t BlackInRow(const TDIB& Cut, int32_t Y) {
  const int32_t Ones = Cut.CountHOnePixel1Bit(Y);
  return Cut.GetBlackValue() == 0 ? int32_t(Cut.Width()) - Ones : Ones;
}

// Drops a first or last column (row) holding fewer than half the black pixels of its inner
// neighbour: faint edges that a higher resolution picks up around the ink.
void TrimFaintEdges(TDIB& Work, TRect& R) {
  const std::unique_ptr<TDIB> Cut = Work.GetSubImage(R, false);
  const int32_t W = int32_t(Cut->Width()), H = int32_t(Cut->Height());
  TRect T = R;
  if (W > 1) {
    if (BlackInColumn(*Cut, 0) < BlackInColumn(*Cut, 1) / 2.0) T.Left += 1;
    if (BlackInColumn(*Cut, W - 1) < BlackInColumn(*Cut, W - 2) / 2.0) T.Right -= 1;
  }
  if (H > 1) {
    if (BlackInRow(*Cut, 0) < BlackInRow(*Cut, 1) / 2.0) T.Top += 1;
    if (BlackInRow(*Cut, H - 1) < BlackInRow(*Cut, H - 2) / 2.0) T.Bottom -= 1;
  }
  R = T;
}

}  // namespace

void TMatrixRecognizer::Execute(TDIB& DIB) {
  const std::unique_ptr<TDIB> Work = DIB.Duplicate();
  if (Work->PixelFormat() != pf1bit) {
    Work->SetPixelFormat(pf8bit);
    Work->AutoThreshold(tmOtsu, 0, 255, true, 0, 255);
  }

  const int32_t DpiX = DIB.XResolution(), DpiY = DIB.YResolution();
  const TReadSizes S = ReadSizes(DpiX, DpiY, FPrototypes->Columns(), FPrototypes->Rows());
  // Wide components are cut a pitch at a time; without a pitch the cutting would never end.
  if (S.Pitch < 1) throw EHalvenmoricException(msgResolutionTooLow);
  const TRect Band = FindBand(*Work, S);

  TBlobList List;
  Work->SegmentBlob(ctFull, 0, 0, 0, &List, -1);
  // Right to left; equal right edges by the left edge, then the top, so every read of the same
  // image takes the components in the same order.
  std::vector<TBlobItem*> Blobs;
  for (int32_t i = 0; i < List.Count(); ++i) Blobs.push_back(List.GetItem(i));
  std::stable_sort(Blobs.begin(), Blobs.end(), [](const TBlobItem* A, const TBlobItem* B) {
    if (A->Rect.Right != B->Rect.Right) return A->Rect.Right > B->Rect.Right;
    if (A->Rect.Left != B->Rect.Left) return A->Rect.Left < B->Rect.Left;
    return A->Rect.Top < B->Rect.Top;
  });

  for (TBlobItem* B : Blobs) {
    TRect& R = B->Rect;
    if (RectWidthIncl(R) <= 0.01 * DpiX && RectHeightIncl(R) <= 0.01 * DpiY) {
      B->Tag = tagIgnored;
      continue;
    }
    if (!RectsIntersect(R, Band)) {
      B->Tag = tagIgnored;
      continue;
    }
    if (DpiX >= 200) TrimFaintEdges(*Work, R);
    const int32_t w = RectWidthIncl(R), h = RectHeightIncl(R);
    if (w < S.Small && h < S.Small)
      B->Tag = tagIgnored;
    else
      B->Tag = std::abs(h - S.CharH) < S.Tol ? tagChar : tagPart;
    if (std::abs(h - S.Tol) > S.CharH) IntersectRect(R, R, Band);
  }

  TRect Prev{};
  auto Recognize = [&](const TRect& R) { return RecognizeRect(*FPrototypes, DIB, R); };
  for (size_t s = 0; s < Blobs.size(); ++s) {
    TBlobItem& B = *Blobs[s];
    if (B.Tag != tagChar && B.Tag != tagPart) continue;

    while (RectWidthIncl(B.Rect) > S.Pitch) {
      const TRect Piece{B.Rect.Right - S.CharW, B.Rect.Top, B.Rect.Right, B.Rect.Bottom};
      if (Piece.Left >= B.Rect.Left) {
        const TCharReading C = Recognize(Piece);
        FResult->Add(C.Code, Piece, C.Confidence);
        Prev = Piece;
      }
      B.Rect.Right -= S.Pitch;
    }

    TRect C = B.Rect;
    const TRect Area{std::max(0, C.Right - S.Pitch), Band.Top, C.Right, Band.Bottom};
    for (size_t j = s + 1; j < Blobs.size(); ++j) {
      TBlobItem& F = *Blobs[j];
      if (F.Tag != tagPart || !RectInside(F.Rect, Area)) continue;
      TRect U;
      UnionRects(C, F.Rect, U);
      if (RectWidthIncl(U) < 1.3 * S.CharW && RectHeightIncl(U) < 1.3 * S.CharH) {
        C = U;
        F.Tag = tagUsed;
      }
    }

    B.Tag = tagUsed;
    if (RectWidthIncl(C) >= 0.5 * S.CharW && RectHeightIncl(C) >= 0.25 * S.CharH) {
      const TCharReading Char = Recognize(C);
      if (Prev.Left > 0 && FRecognizeSpaces) {
        const int64_t M = rtl::Round(double(Prev.Right - C.Right) / S.Pitch);
        for (int64_t k = M - 1; k >= 1; --k) {
          const int32_t Shift = int32_t(k * S.Pitch);
          FResult->Add(" ", TRect{C.Left + Shift, C.Top, C.Right + Shift, C.Bottom}, 100.0);
        }
      }
      FResult->Add(Char.Code, C, Char.Confidence);
      Prev = C;
    }
  }
  FResult->SortByX();
}
