// Octree colour quantisation: the tree that gathers an image's colours into at most a given
// number of leaves, and the cached nearest-colour look-up into the palette it yields.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/bitmap_types.h"

class TDIB;
class TOctreeNode;

using TRGBQuadArray = std::array<tagRGBQUAD, 256>;
// Per tree level, the newest inner node of that level.
using TReducibleNodes = std::array<TOctreeNode*, 8>;
// One palette index per 15-bit colour key; -1 until known.
using TInverseLookup = std::array<int16_t, 32768>;

class TOctreeNode {
public:
  // A leaf at Level = ColorBits (counted in LeafCount), else an inner node pushed onto the front
  // of ReducibleNodes[Level].
  TOctreeNode(int32_t Level, int32_t ColorBits, int32_t& LeafCount, TReducibleNodes& ReducibleNodes);
  // Frees the children, index 7 first.
  ~TOctreeNode();
  TOctreeNode(const TOctreeNode&) = delete;
  TOctreeNode& operator=(const TOctreeNode&) = delete;

  bool IsLeaf = false;
  // 64 bits: a leaf of a one-colour page sums millions of pixels.
  int64_t PixelCount = 0;
  int64_t RedSum = 0;
  int64_t GreenSum = 0;
  int64_t BlueSum = 0;
  TOctreeNode* Next = nullptr;
  // Index red bit x 4 + green bit x 2 + blue bit, the bits of the node's level.
  std::array<TOctreeNode*, 8> Child{};
};

class TColorQuantizer {
public:
  // MaxColors 1 .. 256 leaves, ColorBits 1 .. 8 levels.
  TColorQuantizer(int32_t MaxColors, int32_t ColorBits);
  ~TColorQuantizer();
  TColorQuantizer(const TColorQuantizer&) = delete;
  TColorQuantizer& operator=(const TColorQuantizer&) = delete;

  // Adds every pixel of a 24- or 32-bit image, or each palette entry once of another format.
  bool ProcessImage(const TDIB& DIB);
  // One entry per leaf from index 0, in tree order; later entries are not touched.
  void GetColorTable(TRGBQuadArray& RGBQuadArray) const;
  int32_t ColorCount() const { return FLeafCount; }

private:
  void InsertColor(TOctreeNode*& Node, uint8_t R, uint8_t G, uint8_t B, int32_t ColorBits, int32_t Level,
                   int32_t& LeafCount, TReducibleNodes& ReducibleNodes);
  void MergeDeepestNode();
  void CollectPalette(const TOctreeNode* Node, TRGBQuadArray& RGBQuadArray, int32_t& Index) const;
  void FreeOctree(TOctreeNode*& Node);
  void Add(uint8_t R, uint8_t G, uint8_t B);

  TOctreeNode* FTree = nullptr;
  int32_t FLeafCount = 0;
  TReducibleNodes FReducibleNodes{};
  int32_t FMaxColors;
  int32_t FColorBits;
};

// Palette index of a colour; the base class has no palette and raises the abstract-method error.
class TColorLookup {
public:
  explicit TColorLookup(const TRGBQuadArray& Palette);
  virtual ~TColorLookup() = default;
  virtual uint8_t LookupIndex(uint8_t Red, uint8_t Green, uint8_t Blue);
  // LookupIndex, with that entry's channels in r, G and B.
  virtual uint8_t LookupColor(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& r, uint8_t& G, uint8_t& B);
  int32_t Colors() const { return FColors; }

protected:
  int32_t FColors = 0;
};

// Nearest palette entry by squared distance, remembered for each 15-bit key (5 bits a channel):
// later colours of the same key get that index without a search.
class TFastColorLookup : public TColorLookup {
public:
  // Searches entries 0 .. Colors - 1 of Palette (1 .. 256).
  explicit TFastColorLookup(const TRGBQuadArray& Palette, int32_t Colors = 256);
  uint8_t LookupIndex(uint8_t Red, uint8_t Green, uint8_t Blue) override;
  uint8_t LookupColor(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& r, uint8_t& G, uint8_t& B) override;

  // (R shr 3) + (G shr 3) shl 5 + (B shr 3) shl 10.
  static int32_t Key(uint8_t Red, uint8_t Green, uint8_t Blue) {
    return (Red >> 3) + ((Green >> 3) << 5) + ((Blue >> 3) << 10);
  }

private:
  // SquareDelta[i][j] = (i - j)^2, shared by every look-up.
  static const std::array<std::array<int32_t, 256>, 256>& SquareDelta();

  TRGBQuadArray FPaletteEntries;
  std::unique_ptr<TInverseLookup> FInverseLookup;
};
