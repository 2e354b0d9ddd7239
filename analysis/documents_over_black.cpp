// Documents scanned together over a black background: one rectangle per document, by cuts
// along black bands or by the light regions of a cleaned 1-bit copy.
#include <algorithm>
#include <cstdint>
#include <memory>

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
  Copy->MajorityFilter(F, F);
  if (Invert) Copy->Invert();
  for (int32_t i = 0; i < r; ++i) Copy->DilateAscent();
  for (int32_t i = 0; i < r; ++i) Copy->ErodeAscent();
  return Copy;
}

// Where a band of at least MinDistance full lines follows at least MinContent content lines:
// the line at which the band is long enough, and in BandEnd the first line after the band
// (Count when the band runs to the end); -1 when there is no such band.
int32_t FindBand(const PInt64Array& P, int32_t Count, int64_t Full, int32_t MinDistance, int32_t MinContent,
                 int32_t& BandEnd) {
  int32_t Content = 0, Run = 0;
  for (int32_t r = 0; r < Count; ++r) {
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

void FindImagesByProjections(TDIB& Image, TPoint Offset, TBlobList& PagesList, int32_t MinDistance,
                             int32_t MinWidth, int32_t MinHeight) {
  const int32_t W = int32_t(Image.Width()), H = int32_t(Image.Height());
  PInt64Array P;
  int32_t BandEnd = 0;
  Image.CalcHorzProjectionsIntoBuffer(1.0, false, P);
  int32_t Cut = FindBand(P, H, W, MinDistance, MinHeight, BandEnd);
  if (Cut >= 0) {
    FindImagesByProjections(*Image.GetSubImage(TRect{0, 0, W - 1, Cut - 1}, false), Offset, PagesList,
                            MinDistance, MinWidth, MinHeight);
    // The next piece starts right at the band's end, its first row included.
    if (BandEnd < H)
      FindImagesByProjections(*Image.GetSubImage(TRect{0, BandEnd, W - 1, H - 1}, false),
                              Point(Offset.X, Offset.Y + BandEnd), PagesList, MinDistance, MinWidth, MinHeight);
    return;
  }
  Image.CalcVertProjectionsIntoBuffer(1.0, false, P);
  Cut = FindBand(P, W, H, MinDistance, MinWidth, BandEnd);
  if (Cut >= 0) {
    FindImagesByProjections(*Image.GetSubImage(TRect{0, 0, Cut - 1, H - 1}, false), Offset, PagesList,
                            MinDistance, MinWidth, MinHeight);
    if (BandEnd < W)
      FindImagesByProjections(*Image.GetSubImage(TRect{BandEnd, 0, W - 1, H - 1}, false),
                              Point(Offset.X + BandEnd, Offset.Y), PagesList, MinDistance, MinWidth, MinHeight);
    return;
  }
  const TRect R = Image.FindBlackBorder(0.0, 0);
  if (R.Right - R.Left + 1 > MinWidth && R.Bottom - R.Top + 1 > MinHeight)
    PagesList.Add(R.Left + Offset.X, R.Top + Offset.Y, R.Right + Offset.X, R.Bottom + Offset.Y);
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
  std::unique_ptr<TDIB> Copy = CleanedCopy(D, false);
  FindImagesByProjections(*Copy, Point(0, 0), PagesList, MinDistance, MinWidth, MinHeight);
}

void BorderOps::FindMultipleImagesOverBlackBackgroundUsingBlobs(TBlobList& PagesList, int32_t MinWidth,
                                                                int32_t MinHeight) const {
  std::unique_ptr<TDIB> Copy = CleanedCopy(self(), true);
  Copy->SegmentBlob(ctFull, MinWidth, MinHeight, 10, &PagesList, -1);
  PagesList.MergeEnclosed();
}
