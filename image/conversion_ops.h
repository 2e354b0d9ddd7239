// The pixel-format conversion, channel images, tints and dominant colours operations of TDIB.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/dib_group.h"
#include "image/dib_types.h"

class ConversionOps : public DibGroup<ConversionOps> {
public:
  // Converts in place through the fixed chain of elementary converters for the pair of
  // formats; the block keeps its handle. Pairs without a chain are refused unchanged.
  void SetPixelFormat(TPixelFormat Target);

  // Elementary converters: each requires one source format.
  void TrueColorToTwoByte();
  void TwoByteToGray256();
  void Gray256ToTwoByte();
  void TrueColor32ToTrueColor();
  void Gray256ToTrueColor();
  void Gray16ToTrueColor();
  void Gray256ToMono();
  void Gray16ToMono();
  void Gray256ToGray16();
  void MonoToGray256();
  void MonoToGray16();
  void Gray16ToGray256();
  void TrueColorToGray256(TGrayConversionMode Mode, bool RedChannel, bool GreenChannel, bool BlueChannel);
  // Gray256ToMono of the rows Row gives instead of the image's own, top row first: Row(y, Out)
  // writes row y's W levels to Out, and may still read the image, which stays as it is until
  // the last row is done.
  void Gray256RowsToMono(const std::function<void(int32_t y, uint8_t* Out)>& Row);
  // The image Duplicate then TrueColorToGray256 make, byte for byte, without copying this one.
  std::unique_ptr<TDIB> TrueColorToGray256Copy(TGrayConversionMode Mode, bool RedChannel, bool GreenChannel,
                                               bool BlueChannel) const;

  // Greys the colours of 4-, 8- and 24-bit images without changing the format.
  void ConvertToGrayScale();

  // Channel images: 8-bit levels as they are, 4-bit levels times 17, 1-bit levels 0 or 1.
  void SetRGBChannels(const TDIB& Red, const TDIB& Green, const TDIB& Blue);
  void NewColorImageFromChannels(const TDIB& Red, const TDIB& Green, const TDIB& Blue);
  void NewColorImageFromPR2Channels(const TDIB& Red, const TDIB& Green, const TDIB& RedGreen);
  void ConvertToSepia(uint8_t Depth);
  // Mean colour as red + green x 256 + blue x 65536.
  int32_t GetDominantRGBColor() const;
  // "RED", "GREEN", "BLUE", "CYAN", "MAGENTA", "YELLOW" or "NONE".
  std::string GetDominantPrimaryColor(int32_t T) const;
  // A 1-bit image in which a pixel is black when it or its upper or lower neighbour is black.
  std::unique_ptr<TDIB> Darkize() const;

private:
  // Writes Pixels (stored rows, bottom row first, at the target's row length) as the image's
  // new content in Target format with that format's converter palette.
  void CommitConversion(TPixelFormat Target, const std::vector<uint8_t>& Pixels);
  // A 15- or 16-bit image to 24-bit colour, each 5-bit channel spread over 0 .. 255: the first
  // link of the chains from those formats.
  void TwoByteToTrueColor();
public:
  // Writes the grey of W colour pixels.
  using TGrayRow = std::function<void(const uint8_t* Colour, uint8_t* Grey, uint32_t W)>;

private:
  // The row converter of TrueColorToGray256's mode and channels.
  TGrayRow GrayRowOf(TGrayConversionMode Mode, bool RedChannel, bool GreenChannel, bool BlueChannel) const;
  void AdoptImage(const TDIB& Result);
};
