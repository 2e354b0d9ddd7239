// Thickening by a square, removal of one-pixel-wide wires and the 3 by 3 dilation and erosion
// of 1-bit images, all in place.
#include <cstdint>
#include <vector>

#include "image/dibunit.h"
#include "rtl/checked.h"
#include "tone/messages.h"

namespace {

// Out[i] := 1 when some In[j] with |i - j| <= Radius is 1; Count values Step apart.
void GrowLine(const uint8_t* In, uint8_t* Out, int32_t Count, ptrdiff_t Step, int64_t Radius) {
  int64_t Last = -Radius - 1;
  for (int32_t i = 0; i < Count; ++i) {
    if (In[i * Step]) Last = i;
    Out[i * Step] = i - Last <= Radius;
  }
  int64_t Next = int64_t(Count) + Radius;
  for (int32_t i = Count - 1; i >= 0; --i) {
    if (In[i * Step]) Next = i;
    if (Next - i <= Radius) Out[i * Step] = 1;
  }
}

// Sets every inner pixel that has a neighbour of another bit in the image as it was to Value;
// the outermost rows and columns stay.
void Ascent(TDIB& D, int32_t Value) {
  // Width - 2 and Height - 2 of an image too small for them overflow before anything changes.
  const int32_t LastX = int32_t(chk::sub(D.Width(), 2u)), LastY = int32_t(chk::sub(D.Height(), 2u));
  const auto Orig = D.Duplicate();
  for (int32_t y = 1; y <= LastY; ++y)
    for (int32_t x = 1; x <= LastX; ++x) {
      const int32_t v = Orig->GetPixelValue(x, y);
      bool Differs = false;
      for (int32_t dy = -1; dy <= 1 && !Differs; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
          if (Orig->GetPixelValue(x + dx, y + dy) != v) {
            Differs = true;
            break;
          }
      if (Differs) D.SetPixelValue(x, y, Value);
    }
}

}  // namespace

void FilterOps::Thick(int32_t Radius) {
  TDIB& D = self();
  // Raw values go through a two-valued picture, which only a 1-bit image is.
  D.RequireFormat(pf1bit);
  if (Radius < 0) throw EHalvenmoricException(msgInvalidRadius);
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  const int32_t b = D.GetBlackValue();
  // A pixel ends black when some black pixel lies within Radius in both directions: grown
  // along the rows, then along the columns.
  std::vector<uint8_t> Ink(size_t(W) * size_t(H)), Grown(Ink.size());
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) Ink[size_t(y) * size_t(W) + size_t(x)] = D.GetPixelValue(x, y) == b;
  for (int32_t y = 0; y < H; ++y) GrowLine(&Ink[size_t(y) * size_t(W)], &Grown[size_t(y) * size_t(W)], W, 1, Radius);
  for (int32_t x = 0; x < W; ++x) GrowLine(&Grown[size_t(x)], &Ink[size_t(x)], H, W, Radius);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) D.SetPixelValue(x, y, Ink[size_t(y) * size_t(W) + size_t(x)] ? b : 1 - b);
}

int32_t FilterOps::RemoveBlackWires(bool Horz, bool Vert) {
  TDIB& D = self();
  D.RequireImage();
  // Both ranges are formed first, so an image too small for one is left as it was.
  const int32_t LastX = Vert ? int32_t(chk::sub(D.Width(), 2u)) : 0;
  const int32_t LastY = Horz ? int32_t(chk::sub(D.Height(), 2u)) : 0;
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  const int32_t w = D.GetWhiteValue();
  const auto Orig = D.Duplicate();
  int32_t Count = 0;
  auto Whiten = [&](int32_t x, int32_t y) {
    D.SetPixelValue(x, y, w);
    Count = chk::add(Count, 1);
  };
  if (Vert)
    for (int32_t x = 1; x <= LastX; ++x)
      for (int32_t y = 0; y < H; ++y)
        if (Orig->GetPixelValue(x, y) != w && Orig->GetPixelValue(x - 1, y) == w && Orig->GetPixelValue(x + 1, y) == w)
          Whiten(x, y);
  if (Horz)
    for (int32_t y = 1; y <= LastY; ++y)
      for (int32_t x = 0; x < W; ++x)
        if (Orig->GetPixelValue(x, y) != w && Orig->GetPixelValue(x, y - 1) == w && Orig->GetPixelValue(x, y + 1) == w)
          Whiten(x, y);
  return Count;
}

void FilterOps::DilateAscent() {
  TDIB& D = self();
  if (D.Empty() || D.PixelFormat() != pf1bit) return;
  Ascent(D, D.GetBlackValue());
}

void FilterOps::ErodeAscent() {
  TDIB& D = self();
  if (D.Empty() || D.PixelFormat() != pf1bit) return;
  Ascent(D, D.GetWhiteValue());
}
