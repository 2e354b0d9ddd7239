// Flat fielding: uneven illumination divided out by a picture of the empty background.
#include <algorithm>
#include <array>
#include <memory>

#include "image/dibunit.h"
#include "image/messages.h"
#include "restoration/restoration_ops.h"
#include "rtl/fpu.h"
#include "rtl/rounding.h"
#include "tone/threshold_ops.h"

namespace {

// The paper of an 8-bit copy with the ink painted over and blurred by about a millimetre.
std::unique_ptr<TDIB> EstimatedWhiteFrame(const TDIB& D) {
  auto W = D.Duplicate();
  W->SetPixelFormat(pf8bit);
  const int32_t Paper = W->GetBackGroundColor() & 0xFF;
  const int32_t Ink = CalcThresholdOtsu(W->CalcHisto(0, 0, 0, 0, gcWeighed), 0);
  TGrayLut Lut{};
  // Levels below the Otsu threshold count as ink and are painted with the paper level. For
  // example, with Ink 100 and Paper 230, a 60 becomes 230 and a 150 stays 150.
  for (int32_t i = 0; i < 256; ++i) Lut[size_t(i)] = uint8_t(i < Ink ? Paper : i);
  W->ApplyLUT(Lut);
  // The blur window is about one millimetre, never under 3 pixels: at 300 dpi, 300 / 25.4 = 11.81
  // rounds to 12, while 50 dpi gives 2, which is raised to 3.
  auto Millimetre = [](int32_t Dpi) { return std::max<int32_t>(3, int32_t(rtl::Round(Dpi / 25.4L))); };
  W->MeanFilter(Millimetre(W->XResolution()), Millimetre(W->YResolution()));
  W->MedianFilter(3, 3, 0);
  return W;
}

void RequireSameLayout(const TDIB& D, const TDIB& Frame) {
  if (Frame.PixelFormat() != D.PixelFormat()) throw EHalvenmoricException(msgSameBitCount);
  // Bytes per line are compared instead of widths, so widths that pad to the same row length pass
  // this test.
  if (Frame.BytesPerLine() != D.BytesPerLine() || Frame.Height() != D.Height())
    throw EHalvenmoricException(msgSameSize);
}

using TChannels = std::array<int32_t, 3>;  // red, green, blue

TChannels ChannelsOf(const tagRGBQUAD& C) { return TChannels{C.rgbRed, C.rgbGreen, C.rgbBlue}; }

bool HasChannels(TPixelFormat F) { return F != pf15bit && F != pf16bit; }

// Mean white level per channel, at least 127; 255 each when no pixel was counted.
TChannels MeasuredNormalizers(const TDIB& D, const TDIB& White, const TDIB* Black) {
  std::array<int64_t, 3> Sum{};
  int64_t Count = 0;
  const TDIB& Area = Black ? D : White;
  for (int32_t y = 0; y < int32_t(Area.Height()); ++y)
    for (int32_t x = 0; x < int32_t(Area.Width()); ++x) {
      const TChannels W = ChannelsOf(White.GetPixelRGB(x, y));
      const TChannels B = Black ? ChannelsOf(Black->GetPixelRGB(x, y)) : TChannels{};
      // Without a black frame, only white-frame pixels whose channel sum reaches 385 are averaged.
      // That is a mean above about 128, so dark parts of the frame do not pull the level down.
      if (!Black && W[0] + W[1] + W[2] < 385) continue;
      for (size_t c = 0; c < 3; ++c) Sum[c] += W[c] - B[c];
      ++Count;
    }
  if (Count == 0) return TChannels{255, 255, 255};
  TChannels N;
  // Integer means are floored at 127. This keeps the gain from dropping too low even where the
  // white frame is dim.
  for (size_t c = 0; c < 3; ++c) N[c] = int32_t(std::max<int64_t>(Sum[c] / Count, 127));
  return N;
}

}  // namespace

void RestorationOps::FlatFielding(const TDIB* WhiteBack, const TDIB* BlackBack, int32_t Normalizer) {
  TDIB& D = self();
  D.RequireImage();
  rtl::FpuGuarded([&] {
    std::unique_ptr<TDIB> Estimate;
    if (!WhiteBack) Estimate = EstimatedWhiteFrame(D);
    const TDIB& White = WhiteBack ? *WhiteBack : *Estimate;
    RequireSameLayout(D, White);
    if (BlackBack) RequireSameLayout(D, *BlackBack);
    // A given Normalizer is applied per channel through its low byte only, while Overall keeps the
    // full value for AddDiv.
    TChannels N{Normalizer & 0xFF, Normalizer & 0xFF, Normalizer & 0xFF};
    int32_t Overall = Normalizer;
    if (Normalizer < 0) {
      N = MeasuredNormalizers(D, White, BlackBack);
      Overall = int32_t(rtl::Round((N[0] + N[1] + N[2]) / 3.0L));
    }
    if (!BlackBack) {
      D.AddDiv(White, Overall);
      return;
    }
    // With a black frame, 15- and 16-bit images are left unchanged.
    if (!HasChannels(D.PixelFormat())) return;
    for (int32_t y = 0; y < int32_t(D.Height()); ++y)
      for (int32_t x = 0; x < int32_t(D.Width()); ++x) {
        const TChannels S = ChannelsOf(D.GetPixelRGB(x, y));
        const TChannels W = ChannelsOf(White.GetPixelRGB(x, y));
        const TChannels B = ChannelsOf(BlackBack->GetPixelRGB(x, y));
        TChannels Out;
        for (size_t c = 0; c < 3; ++c) {
          // The output is (S - B) * N / (W - B), rounded and clamped. For example, S 100, B 20, W
          // 220 and N 200 give 80 * 200 / 200 = 80. A white no brighter than the black yields 255.
          const int32_t Range = W[c] - B[c];
          Out[c] = Range <= 0 ? 255
                              : int32_t(std::clamp<int64_t>(
                                    rtl::Round(static_cast<long double>((S[c] - B[c]) * N[c]) / Range), 0, 255));
        }
        // Written as the image stores colours, so an unchanged colour keeps its bytes.
        D.SetPixelRGB(x, y, tagRGBQUAD{uint8_t(Out[2]), uint8_t(Out[1]), uint8_t(Out[0]), 0});
      }
  });
}
