#include "numerics/ColorHelper.h"

#include <algorithm>

#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/checked.h"

std::unique_ptr<TDIB> ColorHelperOps::CopyMaskedRegion(const TDIB* Mask, const TRect& Rect) const {
  const TDIB& Src = self();
  Src.RequireImage();
  const int32_t Width = chk::narrow<int32_t>(int64_t(Rect.Right) - Rect.Left);
  const int32_t Height = chk::narrow<int32_t>(int64_t(Rect.Bottom) - Rect.Top);
  const int32_t CommonW = int32_t(std::min<int64_t>(Width, Src.Width()));
  const int32_t CommonH = int32_t(std::min<int64_t>(Height, Src.Height()));
  // The mask is read over the whole common area.
  if (Mask != nullptr && (int64_t(Mask->Width()) < CommonW || int64_t(Mask->Height()) < CommonH))
    throw EHalvenmoricException(msgSameSize);

  auto Result = std::make_unique<TDIB>();
  Result->New(Width, Height, Src.PixelFormat(), Src.XResolution(), Src.YResolution());
  Result->FillAll(255);
  // Indexed images take index 255 (white in a new image's palette); colour images take white
  // itself, which for 15-, 16- and 32-bit pixels is not the value 255.
  const bool Indexed = Src.IsPalettized();
  const tagRGBQUAD White = PackedToRGBQuad(PackedWhite);
  for (int32_t y = 0; y < CommonH; ++y)
    for (int32_t x = 0; x < CommonW; ++x) {
      if (Mask != nullptr && Mask->GetPixelValue(x, y) != 0) {
        if (Indexed) Result->SetPixelValue(x, y, 255);
        else Result->SetPixelRGB(x, y, White);
      } else {
        Result->SetPixelValue(x, y, Src.GetPixelValue(x, y));
      }
    }
  return Result;
}
