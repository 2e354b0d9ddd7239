// The octree colour quantiser and the cached nearest-colour look-up.
#include "tone/octree_quantizer.h"

#include "image/dibunit.h"
#include "rtl/exceptions.h"
#include "tone/messages.h"

// ---- Nodes -------------------------------------------------------------------------------------

TOctreeNode::TOctreeNode(int32_t Level, int32_t ColorBits, int32_t& LeafCount, TReducibleNodes& ReducibleNodes)
    : IsLeaf(Level == ColorBits) {
  if (IsLeaf) {
    ++LeafCount;
  } else {
    // MergeDeepestNode pops from the front of this list, so the newest inner node of a level is
    // the first of that level to be merged.
    Next = ReducibleNodes[size_t(Level)];
    ReducibleNodes[size_t(Level)] = this;
  }
}

TOctreeNode::~TOctreeNode() {
  for (int i = 7; i >= 0; --i) delete Child[size_t(i)];
}

// ---- Quantiser ---------------------------------------------------------------------------------

TColorQuantizer::TColorQuantizer(int32_t MaxColors, int32_t ColorBits) : FMaxColors(MaxColors), FColorBits(ColorBits) {
  // No leaf at all could be kept below one colour, and the palette holds 256.
  if (MaxColors < 1 || MaxColors > 256) throw EHalvenmoricException(msgInvalidColorCount);
  // ColorBits at most 8 keeps every inner node's Level within 0 .. 7, the slots of ReducibleNodes,
  // and keeps the mask 0x80 >> Level non-zero.
  if (ColorBits < 1 || ColorBits > 8) throw EHalvenmoricException(msgInvalidColorBits);
}

TColorQuantizer::~TColorQuantizer() { FreeOctree(FTree); }

void TColorQuantizer::FreeOctree(TOctreeNode*& Node) {
  if (Node == nullptr) return;
  for (int i = 7; i >= 0; --i) FreeOctree(Node->Child[size_t(i)]);
  // The children were freed and set to null above, so the node's own destructor only deletes null
  // pointers.
  delete Node;
  Node = nullptr;
}

void TColorQuantizer::Add(uint8_t R, uint8_t G, uint8_t B) {
  // An insert adds at most one leaf, and merging right after it brings the count back to
  // FMaxColors at most before the next colour.
  InsertColor(FTree, R, G, B, FColorBits, 0, FLeafCount, FReducibleNodes);
  while (FLeafCount > FMaxColors) MergeDeepestNode();
}

// Palette formats add each entry once, however many pixels use it, so every entry weighs the same
// in the leaf averages.
bool TColorQuantizer::ProcessImage(const TDIB& DIB) {
  DIB.RequireImage();
  const TPixelFormat F = DIB.PixelFormat();
  if (F == pf24bit || F == pf32bit) {
    const size_t Step = F == pf24bit ? 3 : 4;
    for (uint32_t y = 0; y < DIB.Height(); ++y) {
      const uint8_t* P = DIB.ScanLine(int32_t(y));
      // The bytes of a pixel run blue, green, red (then a fourth in 32 bits, skipped by Step), so
      // P[2] is red.
      for (uint32_t x = 0; x < DIB.Width(); ++x, P += Step) Add(P[2], P[1], P[0]);
    }
  } else {
    for (int32_t i = 0; i < DIB.Colors(); ++i) {
      const tagRGBQUAD E = DIB.GetPaletteEntry(i);
      Add(E.rgbRed, E.rgbGreen, E.rgbBlue);
    }
  }
  return true;
}

void TColorQuantizer::InsertColor(TOctreeNode*& Node, uint8_t R, uint8_t G, uint8_t B, int32_t ColorBits,
                                  int32_t Level, int32_t& LeafCount, TReducibleNodes& ReducibleNodes) {
  // A loop rather than the recursion: each step goes one level down.
  TOctreeNode** At = &Node;
  for (;;) {
    if (*At == nullptr) *At = new TOctreeNode(Level, ColorBits, LeafCount, ReducibleNodes);
    TOctreeNode* N = *At;
    if (N->IsLeaf) {
      ++N->PixelCount;
      N->RedSum += R;
      N->GreenSum += G;
      N->BlueSum += B;
      return;
    }
    const int s = 7 - Level;
    const uint8_t m = uint8_t(0x80 >> Level);
    // At Level 0 (m 0x80, s 7), R 0xC0, G 0x10, B 0x80 give 1 x 4 + 0 x 2 + 1 = child 5.
    At = &N->Child[size_t(((R & m) >> s) * 4 + ((G & m) >> s) * 2 + ((B & m) >> s))];
    ++Level;
  }
}

void TColorQuantizer::MergeDeepestNode() {
  // Taking the deepest non-empty level first means every child of the chosen node is a leaf, since
  // an inner child would still sit on a deeper list.
  int32_t Level = FColorBits - 1;
  while (Level > 0 && FReducibleNodes[size_t(Level)] == nullptr) --Level;
  TOctreeNode* Node = FReducibleNodes[size_t(Level)];
  // Only a tree whose root is already a leaf has nothing left to merge, and one leaf is never
  // more than the one colour allowed at least.
  if (Node == nullptr) return;
  FReducibleNodes[size_t(Level)] = Node->Next;
  int32_t Children = 0;
  for (int i = 0; i < 8; ++i) {
    TOctreeNode*& C = Node->Child[size_t(i)];
    if (C == nullptr) continue;
    Node->RedSum += C->RedSum;
    Node->GreenSum += C->GreenSum;
    Node->BlueSum += C->BlueSum;
    Node->PixelCount += C->PixelCount;
    ++Children;
  }
  for (int i = 7; i >= 0; --i) FreeOctree(Node->Child[size_t(i)]);
  Node->IsLeaf = true;
  // The children leaves become one leaf: 3 children of a count of 10 leave 8.
  FLeafCount = FLeafCount - Children + 1;
}

void TColorQuantizer::GetColorTable(TRGBQuadArray& RGBQuadArray) const {
  int32_t Index = 0;
  CollectPalette(FTree, RGBQuadArray, Index);
}

void TColorQuantizer::CollectPalette(const TOctreeNode* Node, TRGBQuadArray& RGBQuadArray, int32_t& Index) const {
  if (Node == nullptr) return;
  if (!Node->IsLeaf) {
    for (const TOctreeNode* C : Node->Child) CollectPalette(C, RGBQuadArray, Index);
    return;
  }
  // After each Add the leaf count is at most FMaxColors, which is at most 256, so Index stays
  // inside the array.
  tagRGBQUAD& E = RGBQuadArray[size_t(Index++)];
  E = tagRGBQUAD{0, 0, 0, 0};
  // A leaf with no pixels keeps the black entry just written, and the divisions below never divide
  // by zero.
  if (Node->PixelCount == 0) return;
  // The averages truncate: a red sum of 301 over 2 pixels gives 150.
  E.rgbRed = uint8_t(Node->RedSum / Node->PixelCount);
  E.rgbGreen = uint8_t(Node->GreenSum / Node->PixelCount);
  E.rgbBlue = uint8_t(Node->BlueSum / Node->PixelCount);
}

// ---- Look-ups ----------------------------------------------------------------------------------

TColorLookup::TColorLookup(const TRGBQuadArray&) {}

uint8_t TColorLookup::LookupIndex(uint8_t, uint8_t, uint8_t) { throw rtl::EAbstractError(); }

uint8_t TColorLookup::LookupColor(uint8_t, uint8_t, uint8_t, uint8_t&, uint8_t&, uint8_t&) {
  throw rtl::EAbstractError();
}

const std::array<std::array<int32_t, 256>, 256>& TFastColorLookup::SquareDelta() {
  // The 256 by 256 table is built on the first call only and then shared.
  static const auto Table = [] {
    std::array<std::array<int32_t, 256>, 256> T{};
    for (int i = 0; i < 256; ++i)
      for (int j = 0; j < 256; ++j) T[size_t(i)][size_t(j)] = (i - j) * (i - j);
    return T;
  }();
  return Table;
}

TFastColorLookup::TFastColorLookup(const TRGBQuadArray& Palette, int32_t Colors)
    : TColorLookup(Palette), FPaletteEntries(Palette), FInverseLookup(std::make_unique<TInverseLookup>()) {
  FInverseLookup->fill(-1);
  if (Colors < 1 || Colors > 256) throw EHalvenmoricException(msgInvalidColorCount);
  FColors = Colors;
  for (int32_t a = 0; a < FColors; ++a) {
    const tagRGBQUAD& E = FPaletteEntries[size_t(a)];
    int16_t& Slot = (*FInverseLookup)[size_t(Key(E.rgbRed, E.rgbGreen, E.rgbBlue))];
    // When entries repeat a colour or share a key, the lowest index keeps the slot.
    if (Slot == -1) Slot = int16_t(a);
  }
}

uint8_t TFastColorLookup::LookupIndex(uint8_t Red, uint8_t Green, uint8_t Blue) {
  int16_t& Slot = (*FInverseLookup)[size_t(Key(Red, Green, Blue))];
  // Any colour of the same key gets the stored index: Key(255, 0, 0) and Key(248, 7, 7) are both
  // 31, so both get the same answer.
  if (Slot != -1) return uint8_t(Slot);
  const auto& Sq = SquareDelta();
  // The start value is above the largest possible distance, 3 x 255 x 255 = 195075, so entry 0
  // always replaces it. The strict < keeps the lowest index on ties.
  int32_t Best = 0, BestDistance = 0x30000;
  for (int32_t a = 0; a < FColors; ++a) {
    const tagRGBQUAD& E = FPaletteEntries[size_t(a)];
    const int32_t d = Sq[E.rgbRed][Red] + Sq[E.rgbGreen][Green] + Sq[E.rgbBlue][Blue];
    if (d < BestDistance) {
      BestDistance = d;
      Best = a;
    }
  }
  // The nearest entry for this exact colour is stored for its whole key, so later look-ups of that
  // key skip the search.
  Slot = int16_t(Best);
  return uint8_t(Best);
}

uint8_t TFastColorLookup::LookupColor(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& r, uint8_t& G, uint8_t& B) {
  const uint8_t Index = LookupIndex(Red, Green, Blue);
  const tagRGBQUAD& E = FPaletteEntries[Index];
  r = E.rgbRed;
  G = E.rgbGreen;
  B = E.rgbBlue;
  return Index;
}
