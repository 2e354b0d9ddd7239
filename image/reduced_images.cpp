// Resolution doubling and the reduced black and grey images of 1-bit pictures.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "image/dibunit.h"
#include "image/messages.h"
#include "image/pixel_blocks.h"
#include "image/region_ops.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"

namespace {

// A blank pf1bit result of W x H and its black index.
std::unique_ptr<TDIB> NewBlackDIB(int64_t W, int64_t H, int32_t XRes, int32_t YRes, int32_t& Black) {
  auto Result = std::make_unique<TDIB>();
  Result->New(chk::narrow<int32_t>(W), chk::narrow<int32_t>(H), pf1bit, XRes, YRes);
  Result->BlankAll();
  // Callers set ink with this index instead of assuming which palette index is black.
  Black = Result->GetBlackValue();
  return Result;
}

}  // namespace

void RegionOps::MultiplyResolution(int32_t /*Multiplier*/) {
  TDIB& Img = self();
  Img.RequireImage();
  // Bordered picture B of W x H on the even coordinates of P (2W x 2H); the rest of P is
  // computed from its neighbours.
  const int64_t W = int64_t(Img.Width()) + 2, H = int64_t(Img.Height()) + 2;
  // A 3 by 3 image gives W = H = 5 and a P of 10 by 10.
  auto P = NewKeepingHeader(Img, 2 * W, 2 * H);
  const int32_t White = Img.GetWhiteValue();
  for (int64_t j = 0; j < H; ++j)
    for (int64_t i = 0; i < W; ++i) {
      const bool Border = i == 0 || j == 0 || i == W - 1 || j == H - 1;
      P->SetPixelValue(int32_t(2 * i), int32_t(2 * j),
                       Border ? White : Img.GetPixelValue(int32_t(i - 1), int32_t(j - 1)));
    }
  // Packed colours average channel by channel.
  const TPixelFields& Fields = PixelFields(Img.PixelFormat());
  auto Set = [&P, &Fields](int64_t X, int64_t Y, std::initializer_list<std::pair<int64_t, int64_t>> From) {
    TPixelMean M(Fields);
    for (const auto& [FX, FY] : From) M.Add(P->GetPixelValue(int32_t(FX), int32_t(FY)));
    P->SetPixelValue(int32_t(X), int32_t(Y), M.Mean());
  };
  const int64_t XEnd = 2 * W - 2, YEnd = 2 * H - 2;
  // Odd-odd positions come first, from their four diagonal even-even neighbours. Both Direct
  // passes below read them.
  for (int64_t y = 1; y < YEnd; y += 2)
    for (int64_t x = 1; x < XEnd; x += 2) Set(x, y, {{x - 1, y - 1}, {x + 1, y - 1}, {x - 1, y + 1}, {x + 1, y + 1}});
  // Each remaining position takes its left, right, upper and lower neighbours. For odd x and even
  // y, the horizontal ones are original pixels and the vertical ones come from the first pass;
  // Direct(2, 1) has the reverse.
  auto Direct = [&](int64_t X0, int64_t Y0) {
    for (int64_t y = Y0; y < YEnd; y += 2)
      for (int64_t x = X0; x < XEnd; x += 2) Set(x, y, {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}});
  };
  Direct(1, 2);
  Direct(2, 1);
  // Drops the white ring and the last row and column, which were never written. For width 3,
  // columns 2 .. 7 remain, with old pixel i at column 2i, and the last column is a mean with the
  // white border.
  P->Crop(Rect(2, 2, int32_t(2 * W - 3), int32_t(2 * H - 3)));
  Img.ReplaceContent(*P);
}

std::unique_ptr<TDIB> RegionOps::GetScaledBlackDIB(int32_t ScaleFactor) const {
  const TDIB& Src = self();
  Src.RequireFormat(pf1bit);
  if (ScaleFactor == 0) throw rtl::EDivByZero();
  const int64_t F = ScaleFactor;
  int32_t Black = 0;
  // Only whole blocks are kept: a width of 10 with F = 3 gives 3 columns, and source column 9 is
  // never read.
  auto Result = NewBlackDIB(int64_t(Src.Width()) / F, int64_t(Src.Height()) / F, int32_t(Src.XResolution() / F),
                            int32_t(Src.YResolution() / F), Black);
  const int32_t White = Src.GetWhiteValue();
  for (int64_t i = 0; i < int64_t(Result->Height()); ++i)
    for (int64_t a = 0; a < int64_t(Result->Width()); ++a) {
      bool Ink = false;
      for (int64_t j = 0; j < F && !Ink; ++j)
        for (int64_t k = 0; k < F && !Ink; ++k)
          Ink = Src.GetPixelValue(int32_t(F * a + k), int32_t(F * i + j)) != White;
      if (Ink) Result->SetPixelValue(int32_t(a), int32_t(i), Black);
    }
  return Result;
}

std::unique_ptr<TDIB> RegionOps::GetQuarterResolutionBlackDIB() const { return GetScaledBlackDIB(2); }

std::unique_ptr<TDIB> RegionOps::GetSmallBlackDIB() const {
  const TDIB& Src = self();
  Src.RequireFormat(pf1bit);
  int32_t Black = 0;
  auto Result = NewBlackDIB(Src.Width() / 8, Src.Height() / 8, Src.XResolution(), Src.YResolution(), Black);
  // Byte j of a row holds pixels 8j .. 8j + 7, so one comparison tests eight pixels. The partly
  // used last byte is never read.
  const uint8_t WhiteByte = Src.GetWhiteValue() == 1 ? 0xFF : 0x00;
  for (uint32_t i = 0; i < Result->Height(); ++i)
    for (uint32_t j = 0; j < Result->Width(); ++j) {
      bool Ink = false;
      for (uint32_t r = 8 * i; r < 8 * i + 8 && !Ink; ++r) Ink = Src.ScanLine(int32_t(r))[j] != WhiteByte;
      if (Ink) Result->SetPixelValue(int32_t(j), int32_t(i), Black);
    }
  return Result;
}

std::unique_ptr<TDIB> RegionOps::GetScaleToGrayDIB(double Zoom, int32_t GrayLevels) const {
  const TDIB& Src = self();
  Src.RequireFormat(pf1bit);
  if (!(Zoom >= 1)) Zoom = 1;  // also a value that is not a number
  if (Zoom > 100) Zoom = 100;
  const int32_t G = std::clamp(GrayLevels, 4, 256);
  // Step is the number of source pixels per result pixel, and N is the side of the sampled cell,
  // capped at 8. Zoom 25 gives Step 4 and N 4; zoom 10 gives Step 10 but N 8, so only part of each
  // 10 by 10 region is sampled.
  const double Step = 100 / Zoom;
  const int32_t N = std::min<int32_t>(int32_t(rtl::Trunc(Step + 0.5)), 8);
  const int64_t W = Src.Width(), H = Src.Height();
  const int64_t RW = rtl::Round((long double)W / 100 * Zoom), RH = rtl::Round((long double)H / 100 * Zoom);

  // Source columns (rows) of every result column's (row's) cell, clamped to the last one.
  auto CellTable = [&](int64_t Count, int64_t Extent) {
    std::vector<int32_t> T(size_t(Count * N));
    for (int64_t x = 0; x < Count; ++x) {
      const int64_t X0 = rtl::Round((long double)x * Step);
      // Clamping repeats the last source column or row for cells that run past the edge.
      for (int32_t k = 0; k < N; ++k) T[size_t(x * N + k)] = int32_t(std::min(X0 + k, Extent - 1));
    }
    return T;
  };
  // Level of every count 0 .. N^2: the smallest i with (i + 1) k >= c.
  const double K = double(N * N) / G;
  std::vector<uint8_t> Level(size_t(N * N + 1));
  // i only grows, because the level never falls as the count rises. N = 4 and G = 16 give K = 1
  // and levels 0, 0, 1, 2 .. 15 for counts 0 .. 16.
  for (int32_t c = 0, i = 0; c <= N * N; ++c) {
    while (i < G - 1 && double(i + 1) * K < c) ++i;
    Level[size_t(c)] = uint8_t(i);
  }

  std::unique_ptr<TDIB> Result;
  // Any std::exception raised while building the tables or the image yields nullptr.
  try {
    const auto Cols = CellTable(RW, W), Rows = CellTable(RH, H);
    Result = std::make_unique<TDIB>();
    Result->New(chk::narrow<int32_t>(RW), chk::narrow<int32_t>(RH), G <= 16 ? pf4bit : pf8bit, Src.XResolution(),
                Src.YResolution());
    // Count tallies index-1 pixels. With zero red in entry 0, more such pixels give a lighter
    // grey; otherwise they give a darker one.
    const bool Complement = Src.GetPaletteEntry(0).rgbRed != 0;
    for (int32_t i = 0; i < G; ++i) {
      // G = 4 gives 0, 85, 170 and 255. G = 5 steps by 64, and its last value, 256, is capped at
      // 255.
      int32_t V = std::min(i * (256 / (G - 1)), 255);
      if (Complement) V = 255 - V;
      Result->SetPaletteEntry(i, tagRGBQUAD{uint8_t(V), uint8_t(V), uint8_t(V), 0});
    }
    for (int64_t y = 0; y < RH; ++y)
      for (int64_t x = 0; x < RW; ++x) {
        int32_t Count = 0;
        for (int32_t r = 0; r < N; ++r)
          for (int32_t c = 0; c < N; ++c)
            Count += Src.GetPixelValue(Cols[size_t(x * N + c)], Rows[size_t(y * N + r)]) != 0;
        Result->SetPixelValue(int32_t(x), int32_t(y), Level[size_t(Count)]);
      }
  } catch (const std::exception&) {
    return nullptr;
  }
  return Result;
}
