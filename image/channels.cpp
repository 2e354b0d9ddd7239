// Colour images from channel images, the sepia tint, the mean and dominant colours, and the
// vertical darkening of 1-bit images.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"

namespace {

void RequireSameBitCount(const TDIB& A, const TDIB& B, const TDIB& C, const char* Message) {
  // BitCount raises the empty-image message.
  if (A.BitCount() != B.BitCount() || A.BitCount() != C.BitCount()) throw EHalvenmoricException(Message);
}

// The level a channel image gives: 4-bit indices are spread over 0 .. 255.
int32_t ChannelFactor(const TDIB& Channel) { return Channel.PixelFormat() == pf4bit ? 17 : 1; }

uint8_t Level(const TDIB& Channel, int32_t F, int32_t x, int32_t y) {
  return uint8_t(uint32_t(F) * uint32_t(Channel.GetPixelValue(x, y)));
}

// Every pixel of the 24-bit Target from the three channels at the same place.
void FillFromChannels(TDIB& Target, const TDIB& Red, const TDIB& Green, const TDIB& Blue) {
  const int32_t F = ChannelFactor(Red);
  for (uint32_t y = 0; y < Target.Height(); ++y) {
    uint8_t* P = Target.ScanLine(int32_t(y));
    for (uint32_t x = 0; x < Target.Width(); ++x, P += 3) {
      const uint8_t B = Level(Blue, F, int32_t(x), int32_t(y));
      const uint8_t G = Level(Green, F, int32_t(x), int32_t(y));
      const uint8_t R = Level(Red, F, int32_t(x), int32_t(y));
      P[0] = B;
      P[1] = G;
      P[2] = R;
    }
  }
}

// A new 24-bit image as large as the smallest channel, at the red channel's resolution.
void NewFromSmallest(TDIB& Result, const TDIB& Red, const TDIB& Green, const TDIB& Third) {
  const uint32_t W = std::min({Red.Width(), Green.Width(), Third.Width()});
  const uint32_t H = std::min({Red.Height(), Green.Height(), Third.Height()});
  Result.New(int32_t(W), int32_t(H), pf24bit, Red.XResolution(), Red.YResolution());
}

}  // namespace

void ConversionOps::AdoptImage(const TDIB& Result) {
  TDIB& Me = self();
  // The block keeps its handle where there is one; an empty image or a view gets its own.
  if (Me.FHandle == 0) {
    Me.New(1, 1, pf8bit, 1, 1);
    Me.FFreeMemory = true;
  }
  Me.ReplaceContent(Result);
}

void ConversionOps::SetRGBChannels(const TDIB& Red, const TDIB& Green, const TDIB& Blue) {
  TDIB& Me = self();
  RequireSameBitCount(Red, Green, Blue, msgRGBChannelsDepth);
  Me.RequireFormat(pf24bit);
  for (const TDIB* C : {&Red, &Green, &Blue})
    if (C->Width() < Me.Width() || C->Height() < Me.Height()) throw EHalvenmoricException(msgSameSize);
  FillFromChannels(Me, Red, Green, Blue);
}

void ConversionOps::NewColorImageFromChannels(const TDIB& Red, const TDIB& Green, const TDIB& Blue) {
  RequireSameBitCount(Red, Green, Blue, msgRGBChannelsDepth);
  TDIB Result;
  NewFromSmallest(Result, Red, Green, Blue);
  FillFromChannels(Result, Red, Green, Blue);
  AdoptImage(Result);
}

void ConversionOps::NewColorImageFromPR2Channels(const TDIB& Red, const TDIB& Green, const TDIB& RedGreen) {
  RequireSameBitCount(Red, Green, RedGreen, msgRGChannelsDepth);
  const int32_t F = ChannelFactor(Red);
  // Blue estimated from the shortfall of the combined channel: the largest level whose blue
  // weight is that shortfall.
  std::array<uint8_t, 256> Table{};
  for (int j = 0; j < 256; ++j) Table[size_t(j)] = uint8_t(j);
  for (int i = 0; i < 256; ++i) Table[GrayWeightBlue[size_t(i)]] = uint8_t(i);
  TDIB Result;
  NewFromSmallest(Result, Red, Green, RedGreen);
  for (uint32_t y = 0; y < Result.Height(); ++y) {
    uint8_t* P = Result.ScanLine(int32_t(y));
    for (uint32_t x = 0; x < Result.Width(); ++x, P += 3) {
      using Ext = long double;
      const int64_t RG = int64_t(F) * RedGreen.GetPixelValue(int32_t(x), int32_t(y));
      const int32_t v = int32_t(std::min<int64_t>(255, rtl::Round(Ext(RG) * 1.1L)));
      const int32_t r = Level(Red, F, int32_t(x), int32_t(y));
      const int32_t g = Level(Green, F, int32_t(x), int32_t(y));
      int32_t Blue = 0;
      const int32_t M = std::max({r, g, v});
      const int64_t L = rtl::Round(0.59L * g + 0.30L * r + 0.11L * v);
      if (M - L > 0) Blue = Table[size_t(std::min<int64_t>(255, M - L))];
      if (std::abs(r - g) < 28 && std::abs(g - v) < 28) Blue = v;
      P[0] = uint8_t(Blue);
      P[1] = uint8_t(g);
      P[2] = uint8_t(r);
    }
  }
  AdoptImage(Result);
}

void ConversionOps::ConvertToSepia(uint8_t Depth) {
  TDIB& Me = self();
  Me.RequireImage();
  SetPixelFormat(pf24bit);
  for (uint32_t y = 0; y < Me.Height(); ++y) {
    uint8_t* P = Me.ScanLine(int32_t(y));
    for (uint32_t x = 0; x < Me.Width(); ++x, P += 3) {
      const int32_t m = int32_t(rtl::RoundRatio(int64_t(P[0]) + P[1] + P[2], 3));
      P[0] = uint8_t(m);
      P[1] = uint8_t(std::min(m + Depth, 255));
      P[2] = uint8_t(std::min(m + 2 * Depth, 255));
    }
  }
}

int32_t ConversionOps::GetDominantRGBColor() const {
  const TDIB& Me = self();
  Me.RequireImage();
  const TRect A = Me.ImageRect();
  int64_t R = 0, G = 0, B = 0, Count = 0;
  for (int32_t y = A.Top; y <= A.Bottom; ++y)
    for (int32_t x = A.Left; x <= A.Right; ++x) {
      const tagRGBQUAD C = Me.GetPixelRGB(x, y);
      R += C.rgbRed;
      G += C.rgbGreen;
      B += C.rgbBlue;
      ++Count;
    }
  return int32_t(rtl::RoundRatio(R, Count) + rtl::RoundRatio(G, Count) * 256 + rtl::RoundRatio(B, Count) * 65536);
}

std::string ConversionOps::GetDominantPrimaryColor(int32_t T) const {
  const TDIB& Me = self();
  Me.RequireImage();
  T = std::clamp(T, 0, 255);
  const TRect A = Me.ImageRect();
  // Red, green, blue, cyan, magenta, yellow.
  std::array<int64_t, 6> Count{};
  for (int32_t y = A.Top; y <= A.Bottom; ++y)
    for (int32_t x = A.Left; x <= A.Right; ++x) {
      const tagRGBQUAD C = Me.GetPixelRGB(x, y);
      const int32_t R = C.rgbRed, G = C.rgbGreen, B = C.rgbBlue;
      if (R - G > T && R - B > T) ++Count[0];
      if (G - B > T && G - R > T) ++Count[1];
      if (B - G > T && B - R > T) ++Count[2];
      if (G - R > T && B - R > T) ++Count[3];
      if (B - G > T && R - G > T) ++Count[4];
      if (G - B > T && R - B > T) ++Count[5];
    }
  int64_t Sum = 0;
  for (int64_t C : Count) Sum += C;
  const int64_t h = rtl::RoundRatio(int64_t(Me.Width()) * Me.Height() - Sum, 10000);
  static const char* const Names[6] = {"RED", "GREEN", "BLUE", "CYAN", "MAGENTA", "YELLOW"};
  for (size_t i = 0; i < 6; ++i) {
    bool Wins = Count[i] > h;
    for (size_t k = 0; k < 6 && Wins; ++k)
      if (k != i && Count[i] <= Count[k]) Wins = false;
    if (Wins) return Names[i];
  }
  return "NONE";
}

std::unique_ptr<TDIB> ConversionOps::Darkize() const {
  const TDIB& Me = self();
  Me.RequireFormat(pf1bit);
  const uint32_t H = Me.Height();
  chk::sub<uint32_t>(H, 2);  // fewer than two rows overflow, as the row bounds do
  auto Result = std::make_unique<TDIB>();
  Result->New(int32_t(Me.Width()), int32_t(H), pf1bit, Me.XResolution(), Me.YResolution());
  // The result keeps this image's meaning of black: same bits, same palette.
  Result->SetPaletteEntry(0, Me.GetPaletteEntry(0));
  Result->SetPaletteEntry(1, Me.GetPaletteEntry(1));
  const bool BlackIsOne = Me.GetBlackValue() == 1;
  const uint32_t U = Me.UsedBytesPerLine();
  for (uint32_t y = 0; y < H; ++y) {
    // The top and bottom rows have one neighbour only.
    const uint8_t* Above = Me.ScanLine(int32_t(y == 0 ? y : y - 1));
    const uint8_t* Row = Me.ScanLine(int32_t(y));
    const uint8_t* Below = Me.ScanLine(int32_t(y + 1 == H ? y : y + 1));
    uint8_t* Out = Result->ScanLine(int32_t(y));
    for (uint32_t i = 0; i < U; ++i)
      Out[i] = BlackIsOne ? uint8_t(Above[i] | Row[i] | Below[i]) : uint8_t(Above[i] & Row[i] & Below[i]);
  }
  return Result;
}
