// Sub-images, crops, merges, borders, running sums and scaled centring.
#include <algorithm>
#include <cstring>

#include "image/dibunit.h"
#include "image/messages.h"
#include "image/region_ops.h"
#include "rtl/checked.h"

namespace {

// Copies W x H pixels from (SX, SY) of Src to (DX, DY) of Dst; both images share the pixel
// format and the block lies inside both.
void CopyBlock(const TDIB& Src, int32_t SX, int32_t SY, TDIB& Dst, int32_t DX, int32_t DY,
               int32_t W, int32_t H) {
  const int Bits = PixelFormatBits(Src.PixelFormat());
  if (Bits >= 8) {
    const size_t Bpp = size_t(Bits / 8);
    for (int32_t i = 0; i < H; ++i)
      std::memcpy(Dst.ScanLine(DY + i) + Bpp * size_t(DX), Src.ScanLine(SY + i) + Bpp * size_t(SX),
                  Bpp * size_t(W));
    return;
  }
  for (int32_t i = 0; i < H; ++i)
    for (int32_t j = 0; j < W; ++j) Dst.SetPixelValue(DX + j, DY + i, Src.GetPixelValue(SX + j, SY + i));
}

// A new image of the receiver's format and whole-dpi resolutions with its palette.
std::unique_ptr<TDIB> NewLike(const TDIB& Src, int64_t W, int64_t H) {
  auto Result = std::make_unique<TDIB>();
  Result->New(chk::narrow<int32_t>(W), chk::narrow<int32_t>(H), Src.PixelFormat(), Src.XResolution(),
              Src.YResolution());
  for (int32_t i = 0; i < Src.Colors(); ++i) Result->SetPaletteEntry(i, Src.GetPaletteEntry(i));
  return Result;
}

}  // namespace

std::unique_ptr<TDIB> RegionOps::GetSubImage(const TRect& Rect, bool BlankIfOutside) {
  const TDIB& Src = self();
  Src.RequireImage();
  const int64_t W = Src.Width(), H = Src.Height();
  const bool Inside = Rect.Left >= 0 && Rect.Top >= 0 && Rect.Right < W && Rect.Bottom < H;
  if (!BlankIfOutside || Inside) {
    const int64_t L = std::max<int64_t>(Rect.Left, 0), T = std::max<int64_t>(Rect.Top, 0);
    const int64_t R = std::min<int64_t>(Rect.Right, W - 1), B = std::min<int64_t>(Rect.Bottom, H - 1);
    // Also refuses a reversed rectangle, whose copy would start past its own end.
    if (L > R || T > B) throw EHalvenmoricException(msgInvalidRect);
    auto Result = NewLike(Src, R - L + 1, B - T + 1);
    CopyBlock(Src, int32_t(L), int32_t(T), *Result, 0, 0, int32_t(R - L + 1), int32_t(B - T + 1));
    return Result;
  }
  const int64_t RW = std::abs(int64_t(Rect.Right) - Rect.Left) + 1;
  const int64_t RH = std::abs(int64_t(Rect.Bottom) - Rect.Top) + 1;
  auto Result = NewLike(Src, RW, RH);
  Result->BlankAll();
  // The pixels (Left + j, Top + i) that lie inside the receiver.
  const int64_t J0 = std::max<int64_t>(0, -int64_t(Rect.Left)), J1 = std::min(RW, W - Rect.Left);
  const int64_t I0 = std::max<int64_t>(0, -int64_t(Rect.Top)), I1 = std::min(RH, H - Rect.Top);
  if (J0 < J1 && I0 < I1)
    CopyBlock(Src, int32_t(Rect.Left + J0), int32_t(Rect.Top + I0), *Result, int32_t(J0), int32_t(I0),
              int32_t(J1 - J0), int32_t(I1 - I0));
  return Result;
}
