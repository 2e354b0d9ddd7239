// Whether a page, less its margins, is light (blank) or dark (black) enough, and free of large
// elements of the opposite colour.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "image/blob_list.h"
#include "image/dibunit.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"
#include "tone/threshold_ops.h"

namespace {

// The image less SkipEdgePixel at every edge: pixels when positive, per cent of the width and
// height when negative, each margin at most a third of its side.
TRect AnalysedRect(const TDIB& D, int32_t SkipEdgePixel) {
  const int32_t W = int32_t(D.Width());
  const int32_t H = int32_t(D.Height());
  if (SkipEdgePixel == 0) return TRect{0, 0, W - 1, H - 1};
  int32_t MX = SkipEdgePixel, MY = SkipEdgePixel;
  if (SkipEdgePixel < 0) {
    const int32_t Percent = chk::sub(0, SkipEdgePixel);
    MX = int32_t(rtl::Round(chk::mul(Percent, W) / 100.0L));
    MY = int32_t(rtl::Round(chk::mul(Percent, H) / 100.0L));
  }
  MX = std::min(MX, W / 3);
  MY = std::min(MY, H / 3);
  return TRect{MX, MY, W - 1 - MX, H - 1 - MY};
}

// The weighed histogram of R. The histogram reads a one-pixel rectangle as the whole image, so
// such a rectangle is read from a copy of that pixel.
THistoValues HistogramOf(const TDIB& D, const TRect& R) {
  if (R.Left == R.Right && R.Top == R.Bottom && (D.Width() > 1 || D.Height() > 1))
    return D.GetSubImage(R, false)->CalcHisto(0, 0, 0, 0, gcWeighed);
  return D.CalcHisto(R.Left, R.Top, R.Right, R.Bottom, gcWeighed);
}

// IsBlank (Dark false) and IsBlack (Dark true).
bool PageTest(const TDIB& D, float Percent, int32_t MaxElement, int32_t SkipEdgePixel, bool Dark) {
  D.RequireImage();
  const TRect R = AnalysedRect(D, SkipEdgePixel);
  const THistoValues Histo = HistogramOf(D, R);
  const int32_t Level = CalcThresholdOtsu(Histo, 0);
  int64_t Count = 0;
  for (int32_t V = 0; V < 256; ++V)
    if ((V <= Level) == Dark) Count += int64_t(Histo[size_t(V)]);
  const int32_t Area = chk::mul(R.Right - R.Left + 1, R.Bottom - R.Top + 1);
  if (Count < rtl::Round((long double)Area * Percent / 100)) return false;
  if (MaxElement <= 0) return true;
  std::unique_ptr<TDIB> Binary;
  if (D.PixelFormat() != pf1bit) {
    Binary = D.Duplicate();
    Binary->Threshold(uint8_t(Level), true, 0, 255);
  }
  const TDIB& Work = Binary ? *Binary : D;
  TBlobList Elements;
  Work.SegmentBlobRect(R, MaxElement, MaxElement, 0, 0, &Elements,
                       Dark ? Work.GetWhiteValue() : Work.GetBlackValue());
  return Elements.Count() == 0;
}

}  // namespace

bool PageOps::IsBlank(float PercentualeMinimaBianco, int32_t MaxSizeBlackElement, int32_t SkipEdgePixel) const {
  return PageTest(self(), PercentualeMinimaBianco, MaxSizeBlackElement, SkipEdgePixel, false);
}

bool PageOps::IsBlack(float PercentualeMinimaNero, int32_t MaxSizeWhiteElement, int32_t SkipEdgePixel) const {
  return PageTest(self(), PercentualeMinimaNero, MaxSizeWhiteElement, SkipEdgePixel, true);
}
