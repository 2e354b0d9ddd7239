// Connected components: region growers over a visited mask, seeds taken column by column.
#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "analysis/messages.h"
#include "analysis/region_growing.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/rounding.h"

using namespace regions;

namespace {

// The pixels of one raw value of a 1-bit image not yet taken, in bands of 64 rows: a band
// holds one word for each column, side by side, so the pixels near a point share a few cache
// lines. Row Y is bit Y % 64 of band Y / 64 + 1; an empty band above and below and an empty
// column on each side let the 3 by 3 window of any pixel be read without edge tests.
class TUntaken {
public:
  TUntaken(const TDIB& D, uint32_t T)
      : FStride(size_t(D.Width()) + 2), FBands(size_t(D.Height()) / 64 + 3), FBits(FStride * FBands, 0) {
    const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
    const uint8_t Flip = T != 0 ? 0x00 : 0xFF;
    const int32_t RowBytes = (W + 7) / 8;
    const int32_t WholeBytes = W / 8;
    // Rows past the last read as bytes without the value.
    const std::vector<uint8_t> Blank(size_t(RowBytes), Flip);
    // Eight rows at a time: the rows' bytes, turned so each byte holds a column top row first,
    // go into the columns' words; blocks without the value are passed by.
    for (int32_t Y0 = 0; Y0 < H; Y0 += 8) {
      const uint8_t* Rows[8];
      const int32_t N = std::min(8, H - Y0);
      for (int32_t R = 0; R < 8; ++R) Rows[R] = R < N ? D.ScanLine(Y0 + R) : Blank.data();
      uint64_t* Band = Word(0, Y0);
      const int32_t Shift = Y0 & 63;
      int32_t J = 0;
      for (; J + 16 <= WholeBytes; J += 16) TurnSixteen(Rows, J, Flip, reinterpret_cast<uint8_t*>(Band + 8 * J) + Shift / 8);
      // The bytes left, and the last byte's columns past the width, eight columns at a time.
      for (; J < RowBytes; ++J) {
        uint64_t V = 0;
        for (int32_t R = 0; R < 8; ++R) V |= uint64_t(uint8_t(Rows[R][J] ^ Flip)) << (8 * R);
        if (V == 0) continue;
        V = Transposed(V);
        for (int32_t B = 0; B < 8; ++B) {
          const int32_t X = 8 * J + 7 - B;
          const uint64_t Column = (V >> (8 * B)) & 0xFF;
          if (Column != 0 && X < W) Band[X] |= Column << Shift;
        }
      }
    }
  }
  // The word of column X that holds row Y.
  uint64_t* Word(int32_t X, int32_t Y) { return &FBits[(size_t(Y) / 64 + 1) * FStride + size_t(X + 1)]; }
  size_t Stride() const { return FStride; }
  // Takes the pixels of the 3 by 3 window of (X, Y) and returns them, rows Y - 1 .. Y + 1 of
  // column X - 1 as bits 0 .. 2, of column X as bits 3 .. 5 and of column X + 1 as bits 6 .. 8.
  uint32_t TakeWindow(int32_t X, int32_t Y) {
    const uint32_t B = uint32_t(Y) + 63, S = B & 63;
    uint64_t* C = &FBits[(B >> 6) * FStride + size_t(X)];
    uint64_t L = C[0] >> S, M = C[1] >> S, R = C[2] >> S;
    // The whole window is cleared: bits already clear stay so, and the stores need not wait
    // for the window's bits.
    const uint64_t Window = uint64_t(7) << S;
    C[0] &= ~Window;
    C[1] &= ~Window;
    C[2] &= ~Window;
    if (S > 61) {  // the window passes the band's end
      uint64_t* Below = C + FStride;
      L |= Below[0] << (64 - S);
      M |= Below[1] << (64 - S);
      R |= Below[2] << (64 - S);
      const uint64_t Rest = uint64_t(7) >> (64 - S);
      Below[0] &= ~Rest;
      Below[1] &= ~Rest;
      Below[2] &= ~Rest;
    }
    L &= 7;
    M &= 7;
    R &= 7;
    return uint32_t(L | M << 3 | R << 6);
  }

private:
  // The eight rows' bytes J .. J + 15 turned into the 128 columns' bytes, column X's byte at
  // Out[8 * (X - 8 * J)]: the bytes are interleaved so that a vector holds two bytes' columns,
  // rows 0 .. 7 each, and the top bits of its bytes are then gathered eight times, shifting
  // them up by one in between. Blocks without the value leave the words as they are.
  static void TurnSixteen(const uint8_t* const Rows[8], int32_t J, uint8_t Flip, uint8_t* Out) {
    static_assert(std::endian::native == std::endian::little, "a column's row bytes lie in its word in order");
    const __m128i F = _mm_set1_epi8(char(Flip));
    __m128i R[8];
    __m128i Any = _mm_setzero_si128();
    for (int32_t I = 0; I < 8; ++I) {
      R[I] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Rows[I] + J)), F);
      Any = _mm_or_si128(Any, R[I]);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(Any, _mm_setzero_si128())) == 0xFFFF) return;
    __m128i A[8], B[8];
    for (int32_t I = 0; I < 4; ++I) {
      A[2 * I] = _mm_unpacklo_epi8(R[2 * I], R[2 * I + 1]);      // bytes 0 .. 7, two rows
      A[2 * I + 1] = _mm_unpackhi_epi8(R[2 * I], R[2 * I + 1]);  // bytes 8 .. 15
    }
    for (int32_t H = 0; H < 2; ++H)  // rows 0 .. 3, then 4 .. 7
      for (int32_t I = 0; I < 2; ++I) {
        B[4 * H + 2 * I] = _mm_unpacklo_epi16(A[4 * H + I], A[4 * H + 2 + I]);
        B[4 * H + 2 * I + 1] = _mm_unpackhi_epi16(A[4 * H + I], A[4 * H + 2 + I]);
      }
    for (int32_t Q = 0; Q < 4; ++Q) {  // bytes 4Q .. 4Q + 3
      const __m128i Pairs[2] = {_mm_unpacklo_epi32(B[Q], B[4 + Q]), _mm_unpackhi_epi32(B[Q], B[4 + Q])};
      for (int32_t P = 0; P < 2; ++P) {
        __m128i V = Pairs[P];
        uint8_t* Column = Out + 64 * (4 * Q + 2 * P);
        for (int32_t C = 0; C < 8; ++C, V = _mm_add_epi8(V, V)) {
          const uint32_t Bits = uint32_t(_mm_movemask_epi8(V));
          Column[8 * C] = uint8_t(Bits);
          Column[64 + 8 * C] = uint8_t(Bits >> 8);
        }
      }
    }
  }
  // The 8 by 8 bit matrix of byte R = row R, bit 7 - C = column C, turned so that byte 7 - C
  // holds column C with row R in bit R.
  static uint64_t Transposed(uint64_t X) {
    uint64_t T = (X ^ (X >> 7)) & 0x00AA00AA00AA00AAull;
    X ^= T ^ (T << 7);
    T = (X ^ (X >> 14)) & 0x0000CCCC0000CCCCull;
    X ^= T ^ (T << 14);
    T = (X ^ (X >> 28)) & 0x00000000F0F0F0F0ull;
    return X ^ T ^ (T << 28);
  }

  size_t FStride, FBands;
  std::vector<uint64_t> FBits;
};

// The pixels a window holds, in the order the window is read (column times three plus row):
// for each of the 512 windows their count and where the first two lie from the window's centre,
// as a step added to a point packed X low, Y high.
struct TWindowOrder {
  uint8_t Count[512];
  uint64_t Step[512][2];
  constexpr TWindowOrder() : Count{}, Step{} {
    for (uint32_t M = 0; M < 512; ++M)
      for (uint32_t B = 0; B < 9; ++B)
        if ((M >> B) & 1) {
          if (Count[M] < 2) Step[M][Count[M]] = StepOf(B);
          ++Count[M];
        }
  }
  static constexpr uint64_t StepOf(uint32_t B) {
    return (uint64_t(int64_t(B % 3) - 1) << 32) + uint64_t(int64_t(B / 3) - 1);
  }
};
constexpr TWindowOrder WindowOrder;

// A point packed X low, Y high, as the first eight bytes of a point item.
inline uint64_t Packed(int32_t X, int32_t Y) { return uint64_t(uint32_t(X)) | uint64_t(uint32_t(Y)) << 32; }

// A grown region: its points in the order they joined, and what the item needs of them.
struct TGrown {
  std::vector<TPointItem> Points;  // with room for a whole window past the last point
  size_t Count = 0;
  int64_t SumX = 0, SumY = 0;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Writes point item N as sixteen bytes: the point, the flag cleared and four bytes the next
// item overwrites.
inline void PutPoint(TPointItem* Items, size_t N, uint64_t Point) {
  const uint64_t Bytes[2] = {Point, 0};
  std::memcpy(reinterpret_cast<uint8_t*>(Items) + N * sizeof(TPointItem), Bytes, sizeof Bytes);
}

// Grows the 8-connected region of the seed in the order of the 3 by 3 windows: left column top
// down, then the middle and the right column, as GrowFull does. Most windows add at most two
// pixels; two are written whatever the count, so those pass without a branch.
void GrowUntaken(TUntaken& Pixels, TGrown& R, TPoint Seed) {
  static_assert(sizeof(TPointItem) == 12 && offsetof(TPointItem, Y) == 4 && offsetof(TPointItem, E) == 8);
  if (R.Points.size() < 16) R.Points.resize(1024);
  TPointItem* Out = R.Points.data();
  size_t Room = R.Points.size() - 10;
  size_t N = 1;
  PutPoint(Out, 0, Packed(Seed.X, Seed.Y));
  *Pixels.Word(Seed.X, Seed.Y) &= ~(uint64_t(1) << (Seed.Y & 63));
  int64_t SumX = 0, SumY = 0;
  int32_t Right = Seed.X, Top = Seed.Y, Bottom = Seed.Y;
  for (size_t I = 0; I < N; ++I) {
    uint64_t P;
    std::memcpy(&P, &Out[I], sizeof P);
    const int32_t X = int32_t(uint32_t(P)), Y = int32_t(uint32_t(P >> 32));
    SumX += X;
    SumY += Y;
    Right = std::max(Right, X);
    Top = std::min(Top, Y);
    Bottom = std::max(Bottom, Y);
    const uint32_t M = Pixels.TakeWindow(X, Y);
    const uint32_t Count = WindowOrder.Count[M];
    if (N > Room) {
      R.Points.resize(R.Points.size() * 2);
      Out = R.Points.data();
      Room = R.Points.size() - 10;
    }
    PutPoint(Out, N, P + WindowOrder.Step[M][0]);
    PutPoint(Out, N + 1, P + WindowOrder.Step[M][1]);
    if (Count > 2) {
      uint32_t Rest = M;
      Rest &= Rest - 1;
      Rest &= Rest - 1;
      for (size_t K = N + 2; Rest != 0; Rest &= Rest - 1, ++K)
        PutPoint(Out, K, P + TWindowOrder::StepOf(uint32_t(__builtin_ctz(Rest))));
    }
    N += Count;
  }
  R.Count = N;
  R.SumX = SumX;
  R.SumY = SumY;
  R.Left = Seed.X;  // no pixel of the region lies in a column the seed scan has passed
  R.Right = Right;
  R.Top = Top;
  R.Bottom = Bottom;
}

// The region becomes an item when it is big enough.
void AddRegion(const TRegion& Points, size_t MinPoints, int32_t WMin, int32_t HMin, TBlobList* ListaBlob) {
  if (Points.size() < MinPoints) return;
  auto Item = MakeItem(Points, 0);
  const TRect& R = Item->Rect;
  if (int64_t(R.Right) - R.Left + 1 < WMin || int64_t(R.Bottom) - R.Top + 1 < HMin) return;
  ListaBlob->AddBlob(Item.get(), false);
  Item.release();
}

// A grown region becomes an item when it is big enough; its rectangle, weight and centroid are
// the ones UpdateInfo would find in its points.
void AddGrown(const TGrown& R, size_t MinPoints, int32_t WMin, int32_t HMin, TBlobList* ListaBlob) {
  if (R.Count < MinPoints) return;
  if (int64_t(R.Right) - R.Left + 1 < WMin || int64_t(R.Bottom) - R.Top + 1 < HMin) return;
  auto Item = std::make_unique<TBlobItem>();
  Item->Points.AddMany(R.Points.data(), int32_t(R.Count));
  Item->Rect = TRect{R.Left, R.Top, R.Right, R.Bottom};
  Item->Wheight = int32_t(R.Count);
  Item->XCentroid = int32_t(rtl::RoundRatio(R.SumX, int64_t(R.Count)));
  Item->YCentroid = int32_t(rtl::RoundRatio(R.SumY, int64_t(R.Count)));
  ListaBlob->AddBlob(Item.get(), false);
  Item.release();
}

// Regions of one raw value of a 1-bit image, filtered by size. The seeds are the pixels of
// that value not yet taken, column by column, found 64 rows at a time.
void SegmentOneBit(const TDIB& D, bool Full, int32_t WMin, int32_t HMin, int32_t PMin,
                   TBlobList* ListaBlob, int32_t Color) {
  const uint32_t T = uint32_t(Color == -1 ? D.GetBlackValue() : Color);
  const int32_t W = int32_t(D.Width());
  const int32_t H = int32_t(D.Height());
  const size_t MinPoints = size_t(std::max(PMin, 0));
  if (T > 1) return;  // no bit has that value
  TRegion Points;
  if (Full) {
    TUntaken Pixels(D, T);
    TGrown Region;
    for (int32_t X = 0; X < W; ++X)
      for (int32_t Y0 = 0; Y0 < H; Y0 += 64) {
        const uint64_t* Seeds = Pixels.Word(X, Y0);
        while (*Seeds != 0) {
          GrowUntaken(Pixels, Region, TPoint{X, Y0 + __builtin_ctzll(*Seeds)});
          AddGrown(Region, MinPoints, WMin, HMin, ListaBlob);
        }
      }
    return;
  }
  const TColumnBits Value = BitsEqualTo(D, T);
  TVisited Mask(W, H);
  auto Joins = [&](int32_t X, int32_t Y) { return Value.Taken(X, Y); };
  const size_t Words = Mask.WordsPerColumn();
  for (int32_t X = 0; X < W; ++X)
    for (size_t K = 0; K < Words; ++K) {
      const size_t I = size_t(X) * Words + K;
      for (uint64_t Seeds = Value.WordAt(I) & ~Mask.WordAt(I); Seeds != 0;
           Seeds = Value.WordAt(I) & ~Mask.WordAt(I)) {
        GrowStrong(Mask, Points, TPoint{X, int32_t(K * 64) + __builtin_ctzll(Seeds)}, W, H, Joins);
        AddRegion(Points, MinPoints, WMin, HMin, ListaBlob);
      }
    }
}

}  // namespace

void SegmentationOps::SegmentBlob(TConnectionType ConnectionType, int32_t WMin, int32_t HMin,
                                  int32_t PMin, TBlobList* ListaBlob, int32_t Color) const {
  if (ConnectionType == ctFull)
    SegmentBlobFull(WMin, HMin, PMin, ListaBlob, Color);
  else if (ConnectionType == ctStrong)
    SegmentBlobStrong(WMin, HMin, PMin, ListaBlob, Color);
}

void SegmentationOps::SegmentBlobFull(int32_t WMin, int32_t HMin, int32_t PMin,
                                      TBlobList* ListaBlob, int32_t Color) const {
  self().RequireFormat(pf1bit);
  if (ListaBlob == nullptr) throw EHalvenmoricException(msgUnassignedBlobList);
  SegmentOneBit(self(), true, WMin, HMin, PMin, ListaBlob, Color);
}

void SegmentationOps::SegmentBlobStrong(int32_t WMin, int32_t HMin, int32_t PMin,
                                        TBlobList* ListaBlob, int32_t Color) const {
  self().RequireFormat(pf1bit);
  // Without a list the regions would be grown for nothing.
  if (ListaBlob == nullptr) return;
  SegmentOneBit(self(), false, WMin, HMin, PMin, ListaBlob, Color);
}

void SegmentationOps::SegmentColorBlobs(TBlobList* ListaBlob, const TRect& Area) const {
  const TDIB& D = self();
  if (ListaBlob == nullptr || D.Empty()) return;
  // The area is clipped to the image, so a careless caller cannot send the walk outside it.
  const TPoint Lo{std::max(Area.Left, 0), std::max(Area.Top, 0)};
  const TPoint Hi{std::min(Area.Right, int32_t(D.Width()) - 1),
                  std::min(Area.Bottom, int32_t(D.Height()) - 1)};
  TVisited Mask(int32_t(D.Width()), int32_t(D.Height()));
  TRegion Points;
  for (int32_t X = Lo.X; X <= Hi.X; ++X)
    for (int32_t Y = Lo.Y; Y <= Hi.Y; ++Y) {
      if (Mask.Taken(X, Y)) continue;
      const int32_t T = D.GetPixelValue(X, Y);
      GrowFull(Mask, Points, TPoint{X, Y}, Lo, Hi,
               [&](int32_t NX, int32_t NY) { return D.GetPixelValue(NX, NY) == T; });
      auto Item = MakeItem(Points, T);
      ListaBlob->AddBlob(Item.get(), false);
      Item.release();
    }
}

std::unique_ptr<TBlobItem> SegmentationOps::GetBlobFromPoint(int32_t X, int32_t Y,
                                                             const TRect& Area) const {
  const TDIB& D = self();
  D.RequireFormat(pf1bit);
  const int32_t W = int32_t(D.Width());
  const int32_t H = int32_t(D.Height());
  if (X < 0 || Y < 0 || X >= W || Y >= H) throw EHalvenmoricException(msgInvalidRect);
  const uint32_t T = Bit(D, X, Y);
  TVisited Mask(W, H);
  TRegion Points;
  GrowStrong(Mask, Points, TPoint{X, Y}, W, H, [&](int32_t NX, int32_t NY) {
    return NX >= Area.Left && NX < Area.Right && NY >= Area.Top && NY < Area.Bottom &&
           Bit(D, NX, NY) == T;
  });
  return MakeItem(Points, 0);
}

void SegmentationOps::SegmentBlobRecursive(TBlobList* ListaBlob, bool FullConnection) const {
  if (ListaBlob == nullptr) throw EHalvenmoricException(msgUnassignedBlobList);
  const TDIB& D = self();
  if (D.Empty()) return;
  const int32_t W = int32_t(D.Width());
  const int32_t H = int32_t(D.Height());
  const int32_t B = D.GetBlackValue();
  constexpr int32_t MaxSteps = 10000;
  static constexpr TPoint Step[8] = {{-1, 0},  {1, 0}, {0, -1}, {0, 1},
                                     {-1, -1}, {1, 1}, {1, -1}, {-1, 1}};
  const int32_t Directions = FullConnection ? 8 : 4;
  TVisited Mask(W, H);
  // The depth-first walk with its calls on an explicit stack: a frame is a pixel and the
  // next neighbour it will examine, so pixels are marked, listed and counted in the order
  // of the nested calls, and the step limit cuts the same pixels.
  struct TFrame {
    int32_t X, Y, Next;
  };
  std::vector<TFrame> Stack;
  int32_t Steps = 0;
  TRect Bounds;
  auto Enter = [&](int32_t X, int32_t Y) {
    if (++Steps > MaxSteps) return;
    Bounds = TRect{std::min(Bounds.Left, X), std::min(Bounds.Top, Y), std::max(Bounds.Right, X),
                   std::max(Bounds.Bottom, Y)};
    Stack.push_back(TFrame{X, Y, 0});
  };
  for (int32_t X = 0; X < W; ++X)
    for (int32_t Y = 0; Y < H; ++Y) {
      if (Mask.Taken(X, Y)) continue;
      Mask.Take(X, Y);
      if (D.GetPixelValue(X, Y) != B) continue;
      Steps = 0;
      Bounds = TRect{X, Y, X, Y};
      Enter(X, Y);
      while (!Stack.empty()) {
        TFrame& F = Stack.back();
        if (F.Next == Directions) {
          Stack.pop_back();
          continue;
        }
        const int32_t NX = F.X + Step[F.Next].X;
        const int32_t NY = F.Y + Step[F.Next].Y;
        ++F.Next;
        if (NX < 0 || NY < 0 || NX >= W || NY >= H || Mask.Taken(NX, NY)) continue;
        Mask.Take(NX, NY);
        if (D.GetPixelValue(NX, NY) == B) Enter(NX, NY);
      }
      ListaBlob->AddRect(Bounds, 0, 0, 0, 0, 0);
    }
}
