// Documents scanned together over a black background: one rectangle per document, by cuts
// along black bands or by the light regions of a cleaned 1-bit copy.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/blob_list.h"
#include "image/dibunit.h"
#include "rtl/rounding.h"

namespace {

// A 1-bit copy without specks and with smoothed edges; with Invert the documents turn black.
std::unique_ptr<TDIB> CleanedCopy(const TDIB& D, bool Invert) {
  std::unique_ptr<TDIB> Copy = D.Duplicate();
  Copy->SetPixelFormat(pf1bit);
  Copy->RemoveSaltAndPepper(0);
  const int32_t r = int32_t(rtl::Round(std::max(D.XResolution(), D.YResolution()) / 100.0L));
  const int32_t F = (r + 3) % 2 == 0 ? r + 4 : r + 3;
  // At resolutions high for the page's longer side M, more does nothing more: a window of 2 M + 3
  // or more whitens every pixel (the rows outside the page outweigh half of it, or the black
  // pixels inside fall short of half), and the 3 x 3 dilation and erosion stop changing the page
  // within M steps (a colour spreads a pixel a step to every inner pixel).
  const int32_t M = int32_t(std::max(Copy->Width(), Copy->Height()));
  const int32_t Window = int32_t(std::min<int64_t>(F, 2 * int64_t(M) + 3));
  Copy->MajorityFilter(Window, Window);
  if (Invert) Copy->Invert();
  const int32_t Steps = std::min(r, M);
  for (int32_t i = 0; i < Steps; ++i) Copy->DilateAscent();
  for (int32_t i = 0; i < Steps; ++i) Copy->ErodeAscent();
  return Copy;
}

// Where a band of at least MinDistance full lines follows at least MinContent content lines,
// scanning lines From .. Count - 1 of P: the line at which the band is long enough, and in
// BandEnd the first line after the band (Count when the band runs to the end); -1 when there is
// no such band.
int32_t FindBand(const PInt64Array& P, int32_t From, int32_t Count, int64_t Full, int32_t MinDistance,
                 int32_t MinContent, int32_t& BandEnd) {
  int32_t Content = 0, Run = 0;
  for (int32_t r = From; r < Count; ++r) {
    if (P[size_t(r)] >= Full) {
      ++Run;
    } else {
      ++Content;
      Run = 0;
    }
    if (Run >= MinDistance && Content >= MinContent) {
      BandEnd = r + 1;
      while (BandEnd < Count && P[size_t(BandEnd)] == Full) ++BandEnd;
      return r;
    }
  }
  return -1;
}

struct TPiece {
  std::unique_ptr<TDIB> Image;
  TPoint Offset;
};

// Cuts the cleaned copy along its black bands, a piece at a time. A piece is cut out before its
// parent is freed and waits as an image of its own, so the pieces alive at once are parts of the
// page that do not overlap. A lower piece's row profile is the rest of its parent's, so all the
// row cuts of a piece are found in one pass over its profile.
void FindImagesByProjections(std::unique_ptr<TDIB> Page, TBlobList& PagesList, int32_t MinDistance,
                             int32_t MinWidth, int32_t MinHeight) {
  std::vector<TPiece> Pending;
  Pending.push_back(TPiece{std::move(Page), Point(0, 0)});
  while (!Pending.empty()) {
    TPiece Piece = std::move(Pending.back());
    Pending.pop_back();
    TDIB& Image = *Piece.Image;
    const TPoint Offset = Piece.Offset;
    const int32_t W = int32_t(Image.Width()), H = int32_t(Image.Height());
    PInt64Array P;
    Image.CalcHorzProjectionsIntoBuffer(1.0, false, P);
    std::vector<TPiece> Cuts;
    int32_t From = 0, BandEnd = 0;
    while (From < H) {
      const int32_t Cut = FindBand(P, From, H, W, MinDistance, MinHeight, BandEnd);
      if (Cut < 0) break;
      Cuts.push_back(TPiece{Image.GetSubImage(TRect{0, From, W - 1, Cut - 1}, false), Point(Offset.X, Offset.Y + From)});
      // The next piece starts right at the band's end, its first row included.
      From = BandEnd;
    }
    if (!Cuts.empty()) {
      if (From < H)
        Cuts.push_back(TPiece{Image.GetSubImage(TRect{0, From, W - 1, H - 1}, false), Point(Offset.X, Offset.Y + From)});
      Piece.Image.reset();
      // Upper pieces first, each with all it contains.
      for (auto It = Cuts.rbegin(); It != Cuts.rend(); ++It) Pending.push_back(std::move(*It));
      continue;
    }
    Image.CalcVertProjectionsIntoBuffer(1.0, false, P);
    const int32_t Cut = FindBand(P, 0, W, H, MinDistance, MinWidth, BandEnd);
    if (Cut >= 0) {
      auto Left = Image.GetSubImage(TRect{0, 0, Cut - 1, H - 1}, false);
      if (BandEnd < W)
        Pending.push_back(TPiece{Image.GetSubImage(TRect{BandEnd, 0, W - 1, H - 1}, false),
                                 Point(Offset.X + BandEnd, Offset.Y)});
      Pending.push_back(TPiece{std::move(Left), Offset});
      continue;
    }
    const TRect R = Image.FindBlackBorder(0.0, 0);
    if (R.Right - R.Left + 1 > MinWidth && R.Bottom - R.Top + 1 > MinHeight)
      PagesList.Add(R.Left + Offset.X, R.Top + Offset.Y, R.Right + Offset.X, R.Bottom + Offset.Y);
  }
}

// A negative size takes its default; what is then not positive becomes 1.
int32_t SizeOrDefault(int32_t Value, long double Default) {
  if (Value < 0) Value = int32_t(rtl::Round(Default));
  return std::max(Value, 1);
}

}  // namespace

void BorderOps::FindMultipleImagesOverBlackBackgroundUsingProjections(TBlobList& PagesList, int32_t MinDistance,
                                                                      int32_t MinWidth, int32_t MinHeight) const {
  const TDIB& D = self();
  const long double dpiX = D.XResolution(), dpiY = D.YResolution();
  MinDistance = SizeOrDefault(MinDistance, dpiX / 25.4L);
  MinWidth = SizeOrDefault(MinWidth, dpiX / 2.54L * 5);
  MinHeight = SizeOrDefault(MinHeight, dpiY / 2.54L * 5);
  FindImagesByProjections(CleanedCopy(D, false), PagesList, MinDistance, MinWidth, MinHeight);
}

void BorderOps::FindMultipleImagesOverBlackBackgroundUsingBlobs(TBlobList& PagesList, int32_t MinWidth,
                                                                int32_t MinHeight) const {
  std::unique_ptr<TDIB> Copy = CleanedCopy(self(), true);
  Copy->SegmentBlob(ctFull, MinWidth, MinHeight, 10, &PagesList, -1);
  PagesList.MergeEnclosed();
}
