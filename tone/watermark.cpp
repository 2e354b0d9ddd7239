// Blending a mark image into an image, through an optional mask and with an opacity.
#include <algorithm>
#include <cstdint>

#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/rounding.h"
#include "tone/filter_ops.h"
#include "tone/read_apart.h"

namespace {

// Brings a copy of the mark to the kind of an image of format Target: grey levels of the same
// depth for palette images (dithered to one bit, after weighing with Opacity, for 1-bit ones),
// 24 bits for colour. Marks of 15, 16 and 32 bits are first made 8-bit grey or 24-bit.
void ConvertMark(TDIB& M, TPixelFormat Target, long double Opacity) {
  if (M.PixelFormat() == pf32bit) M.TrueColor32ToTrueColor();
  if (M.PixelFormat() == pf15bit || M.PixelFormat() == pf16bit) M.SetPixelFormat(pf8bit);
  auto Is = [&M](TPixelFormat F) { return M.PixelFormat() == F; };
  if (Is(pf24bit) && Target != pf24bit) M.TrueColorToGray256(gcWeighed, true, true, true);
  switch (Target) {
    case pf1bit:
      if (Is(pf4bit)) M.Gray16ToGray256();
      if (Is(pf8bit)) {
        for (uint32_t y = 0; y < M.Height(); ++y) {
          uint8_t* Row = M.ScanLine(int32_t(y));
          for (uint32_t x = 0; x < M.Width(); ++x) Row[x] = uint8_t(rtl::Round(Row[x] * Opacity));
        }
        M.DitherErrorDiffusion(true, 0, 255);
      }
      break;
    case pf4bit:
      if (Is(pf8bit)) M.Gray256ToGray16();
      if (Is(pf1bit)) M.MonoToGray16();
      break;
    case pf8bit:
      if (Is(pf4bit)) M.Gray16ToGray256();
      if (Is(pf1bit)) M.MonoToGray256();
      break;
    default:  // pf24bit
      if (Is(pf1bit)) M.MonoToGray256();
      if (Is(pf4bit)) M.Gray16ToGray256();
      if (Is(pf8bit)) M.Gray256ToTrueColor();
      break;
  }
}

}  // namespace

void FilterOps::Watermark(const TDIB& Mark, const TDIB* Mask, int32_t X, int32_t Y, double Opacity) {
  TDIB& D = self();
  if (Mask != nullptr && (Mask->Width() < Mark.Width() || Mask->Height() < Mark.Height()))
    throw EHalvenmoricException(msgSameSize);
  const TPixelFormat Format = D.PixelFormat();
  if (D.Empty() || (Format != pf1bit && Format != pf4bit && Format != pf8bit && Format != pf24bit)) return;
  const long double Percent = Opacity > 100 ? 100 : Opacity > 0 ? Opacity : 0;  // NaN counts as 0
  const long double o = Percent / 100, k = (100 - Percent) / 100;
  const int32_t White = D.GetWhiteValue();
  const int32_t MaskWhite = Mask != nullptr ? Mask->GetWhiteValue() : 0;

  // A mask that is the image itself would be read where the mark has already been written.
  std::unique_ptr<TDIB> MaskCopy;
  if (Mask != nullptr) Mask = &ReadApart(*Mask, &D, MaskCopy);
  const auto M = Mark.Duplicate();
  ConvertMark(*M, Format, o);
  auto Blend = [&](int32_t a, int32_t m) { return int32_t(rtl::Round(a * k + m * o)); };

  // Only the part of the mark that lands inside the image.
  const int64_t I0 = std::max<int64_t>(0, -int64_t(X)), J0 = std::max<int64_t>(0, -int64_t(Y));
  const int64_t I1 = std::min<int64_t>(M->Width(), int64_t(D.Width()) - X);
  const int64_t J1 = std::min<int64_t>(M->Height(), int64_t(D.Height()) - Y);
  for (int64_t j = J0; j < J1; ++j)
    for (int64_t i = I0; i < I1; ++i) {
      if (Mask != nullptr && Mask->GetPixelValue(int32_t(i), int32_t(j)) == MaskWhite) continue;
      const int32_t x = int32_t(X + i), y = int32_t(Y + j);
      const int32_t m = M->GetPixelValue(int32_t(i), int32_t(j));
      switch (Format) {
        case pf1bit:
          if (k <= 0.5L || D.GetPixelValue(x, y) == White) D.SetPixelValue(x, y, m);
          break;
        case pf24bit: {
          uint8_t* P = D.ScanLine(y) + 3 * size_t(x);
          const uint8_t* Q = M->ScanLine(int32_t(j)) + 3 * size_t(i);
          for (int c = 0; c < 3; ++c) P[c] = uint8_t(Blend(P[c], Q[c]));
          break;
        }
        default: D.SetPixelValue(x, y, Blend(D.GetPixelValue(x, y), m));
      }
    }
}
