// Box means, minimum/maximum/mid-range area filters, running filters and integral images.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/checked.h"
#include "rtl/fpu.h"
#include "tone/box_mean_rows.h"
#include "tone/local_levels.h"
#include "tone/messages.h"
#include "tone/read_apart.h"

namespace {

// Round(Sum / Count), half to even; exact, so it equals the quotient rounded in extended precision.
inline uint8_t RoundedMean(int64_t Sum, int64_t Count) {
  int64_t Q = Sum / Count;
  const int64_t R2 = 2 * (Sum - Q * Count);
  if (R2 > Count || (R2 == Count && (Q & 1) != 0)) ++Q;
  return uint8_t(Q);
}

// Means of the whole window looked up by sum: most windows are whole, and a division per pixel
// costs more than the rest of the mean.
class MeanTable {
public:
  explicit MeanTable(int64_t Count) : FCount(Count) {
    if (Count <= 4096) {
      FTable.resize(size_t(255 * Count + 1));
      for (int64_t S = 0; S <= 255 * Count; ++S) FTable[size_t(S)] = RoundedMean(S, Count);
    }
  }
  uint8_t Mean(int64_t Sum, int64_t Count) const {
    return Count == FCount && !FTable.empty() ? FTable[size_t(Sum)] : RoundedMean(Sum, Count);
  }

private:
  int64_t FCount;
  std::vector<uint8_t> FTable;
};

void CheckTarget(const TDIB& Source, const TDIB& Target) {
  if (Target.Empty()) throw EHalvenmoricException(msgSameSize);
  if (Target.PixelFormat() != Source.PixelFormat()) throw EHalvenmoricException(msgSameBitCount);
  if (Target.Width() < Source.Width() || Target.Height() < Source.Height())
    throw EHalvenmoricException(msgSameSize);
}

int32_t BoxHalf(int32_t Size) { return std::max(1, chk::add(Size, 1) / 2); }

// Sums of the clipped (2h + 1) by (2v + 1) window of every pixel of one channel (Stride bytes a
// pixel, channel at Offset), by running column sums down the image and prefix sums along the row.
// The columns whose window lies inside the row take no clipping.
template <int Stride, class ColumnSum, class Emit>
void BoxSumsOf(const TDIB& Src, int Offset, int32_t h, int32_t v, Emit&& Out) {
  const int32_t W = int32_t(Src.Width()), H = int32_t(Src.Height());
  std::vector<ColumnSum> Col(size_t(W), 0);
  std::vector<int64_t> Prefix(size_t(W) + 1, 0);
  int32_t Top = 0, Bottom = -1;  // rows held in Col
  const int32_t InnerFrom = std::min(h, W), InnerTo = std::max(InnerFrom, W - h);
  for (int32_t y = 0; y < H; ++y) {
    const int32_t y0 = std::max(0, y - v), y1 = std::min(y + v, H - 1);
    while (Bottom < y1) {
      ++Bottom;
      const uint8_t* Row = Src.ScanLine(Bottom) + Offset;
      for (int32_t x = 0; x < W; ++x) Col[size_t(x)] += Row[size_t(x) * Stride];
    }
    while (Top < y0) {
      const uint8_t* Row = Src.ScanLine(Top) + Offset;
      for (int32_t x = 0; x < W; ++x) Col[size_t(x)] -= Row[size_t(x) * Stride];
      ++Top;
    }
    int64_t Run = 0;
    for (int32_t x = 0; x < W; ++x) Prefix[size_t(x) + 1] = Run += Col[size_t(x)];
    const int64_t Rows = y1 - y0 + 1;
    auto Clipped = [&](int32_t x) {
      const int32_t x0 = std::max(0, x - h), x1 = std::min(x + h, W - 1);
      Out(x, y, Prefix[size_t(x1) + 1] - Prefix[size_t(x0)], Rows * (x1 - x0 + 1));
    };
    for (int32_t x = 0; x < InnerFrom; ++x) Clipped(x);
    const int64_t Count = Rows * (2 * int64_t(h) + 1);
    for (int32_t x = InnerFrom; x < InnerTo; ++x) Out(x, y, Prefix[size_t(x + h) + 1] - Prefix[size_t(x - h)], Count);
    for (int32_t x = InnerTo; x < W; ++x) Clipped(x);
  }
}

// A column sum holds at most a byte a row of the image: 32 bits suffice, and take twice the
// columns a step, below eight million rows.
template <int Stride, class Emit>
void BoxSums(const TDIB& Src, int Offset, int32_t h, int32_t v, Emit&& Out) {
  if (Src.Height() < 8000000u)
    BoxSumsOf<Stride, int32_t>(Src, Offset, h, v, Out);
  else
    BoxSumsOf<Stride, int64_t>(Src, Offset, h, v, Out);
}

}  // namespace

// ---- Box means a row at a time ----------------------------------------------------------------

namespace {

// The most pixels a window may hold for the single-precision division of RoundedMeans.
constexpr int64_t MaxFastCount = ((int64_t(1) << 24) - 1) / 511;

__attribute__((target_clones("avx2", "default"))) void AddRow(int32_t* __restrict Col,
                                                              const uint8_t* __restrict Row, int32_t N) {
  for (int32_t x = 0; x < N; ++x) Col[x] += Row[x];
}

__attribute__((target_clones("avx2", "default"))) void SubtractRow(int32_t* __restrict Col,
                                                                   const uint8_t* __restrict Row, int32_t N) {
  for (int32_t x = 0; x < N; ++x) Col[x] -= Row[x];
}

// Sum[i] = Col[i] + ... + Col[i + Span - 1] for i < N: narrow windows by whole-row additions,
// which vectorise, wide ones by a running sum.
__attribute__((target_clones("avx2", "default"))) void WindowSums(const int32_t* __restrict Col, int32_t Span,
                                                                  int32_t N, int32_t* __restrict Sum) {
  if (Span <= 17) {
    for (int32_t i = 0; i < N; ++i) Sum[i] = Col[i];
    for (int32_t k = 1; k < Span; ++k)
      for (int32_t i = 0; i < N; ++i) Sum[i] += Col[i + k];
    return;
  }
  int32_t S = 0;
  for (int32_t k = 0; k < Span; ++k) S += Col[k];
  Sum[0] = S;
  for (int32_t i = 1; i < N; ++i) Sum[i] = S += Col[i + Span - 1] - Col[i - 1];
}

// The rounded mean of Sum over an odd Count below 8192, Half = Count / 2, Inverse = 1 / Count.
// An odd count has no ties: the mean is the floor of (Sum + Half + 1/2) / Count, a half at least
// 1 / (2 Count) from a whole number, and the single-precision quotient (at most 256) is nearer
// than that.
inline uint8_t OddMean(int32_t Sum, int32_t Half, float Inverse) {
  return uint8_t(int32_t((float(Sum + Half) + 0.5f) * Inverse));
}

template <int Span>
inline void NarrowMeansOf(const int32_t* __restrict Col, int32_t N, int32_t Half, float Inverse, uint8_t* __restrict Out) {
  for (int32_t i = 0; i < N; ++i) {
    int32_t S = 0;
    for (int32_t k = 0; k < Span; ++k) S += Col[i + k];
    Out[i] = OddMean(S, Half, Inverse);
  }
}

// Means of windows of 3 to 9 columns (the common sizes) and an odd count below 8192, the sums
// kept in registers; false for any other window.
__attribute__((target_clones("avx2", "default"))) bool NarrowMeans(const int32_t* __restrict Col, int32_t Span,
                                                                   int32_t N, int32_t Count, uint8_t* __restrict Out) {
  if (Count % 2 == 0 || Count >= 8192) return false;
  const int32_t Half = Count / 2;
  const float Inverse = 1.0f / float(Count);
  switch (Span) {
    case 3: NarrowMeansOf<3>(Col, N, Half, Inverse, Out); return true;
    case 5: NarrowMeansOf<5>(Col, N, Half, Inverse, Out); return true;
    case 7: NarrowMeansOf<7>(Col, N, Half, Inverse, Out); return true;
    case 9: NarrowMeansOf<9>(Col, N, Half, Inverse, Out); return true;
    default: return false;
  }
}

// Out[i] = Sum[i] / Count rounded half to even, as RoundedMean: OddMean for an odd count below
// 8192, else the quotient of 2 Sum + Count by 2 Count, less one on an exact tie with an odd
// quotient; below 2^24 its single-precision estimate is off by less than 2^-14, so one step
// corrects it.
__attribute__((target_clones("avx2", "default"))) void RoundedMeans(const int32_t* __restrict Sum, int32_t N,
                                                                    int32_t Count, uint8_t* __restrict Out) {
  if (Count % 2 == 1 && Count < 8192) {
    const int32_t Half = Count / 2;
    const float Inverse = 1.0f / float(Count);
    for (int32_t i = 0; i < N; ++i) Out[i] = OddMean(Sum[i], Half, Inverse);
    return;
  }
  const int32_t D = 2 * Count;
  const float Inverse = 1.0f / float(D);
  for (int32_t i = 0; i < N; ++i) {
    const int32_t X = 2 * Sum[i] + Count;
    int32_t Q = int32_t(float(X) * Inverse);
    int32_t R = X - Q * D;
    Q = R < 0 ? Q - 1 : R >= D ? Q + 1 : Q;
    R = X - Q * D;
    Out[i] = uint8_t(R == 0 ? Q & ~1 : Q);
  }
}

__attribute__((target_clones("avx2", "default"))) void AddRow16(uint16_t* __restrict Col,
                                                                const uint8_t* __restrict Row, int32_t N) {
  for (int32_t x = 0; x < N; ++x) Col[x] = uint16_t(Col[x] + Row[x]);
}

__attribute__((target_clones("avx2", "default"))) void SubtractRow16(uint16_t* __restrict Col,
                                                                     const uint8_t* __restrict Row, int32_t N) {
  for (int32_t x = 0; x < N; ++x) Col[x] = uint16_t(Col[x] - Row[x]);
}

// A multiplier below 2^16 and a shift with (x * Magic >> 16) >> Shift = x / D for every x up to
// Most, if there are any: with k = 16 + Shift and Magic = ceil(2^k / D), Magic = (2^k + e) / D
// for an e below D, and x * Magic / 2^k = x / D + x e / (D 2^k) keeps the floor of x / D while
// x e < 2^k.
bool DivisorOf16(uint32_t D, uint32_t Most, uint16_t& Magic, uint16_t& Shift) {
  for (uint32_t s = 16; s-- > 0;) {
    const uint64_t Power = uint64_t(1) << (16 + s), M = (Power + D - 1) / D;
    if (M > 65535 || uint64_t(Most) * (M * D - Power) >= Power) continue;
    Magic = uint16_t(M);
    Shift = uint16_t(s);
    return true;
  }
  return false;
}

// The rounded mean of an odd count's window is the floor of (Sum + Count / 2) / Count: no sum
// lies half way. Half = Count / 2.
template <int Span>
inline void Means16Of(const uint16_t* __restrict Col, int32_t N, uint16_t Half, uint16_t Magic, uint16_t Shift,
                      uint8_t* __restrict Out) {
  for (int32_t i = 0; i < N; ++i) {
    uint16_t S = Half;
    for (int32_t k = 0; k < Span; ++k) S = uint16_t(S + Col[i + k]);
    Out[i] = uint8_t(uint16_t((uint32_t(S) * Magic) >> 16) >> Shift);
  }
}

// Means of the whole windows of N columns from 16-bit column sums, as Means16Of; Sum holds N.
__attribute__((target_clones("avx2", "default"))) void Means16(const uint16_t* __restrict Col, int32_t Span,
                                                               int32_t N, uint16_t Half, uint16_t Magic,
                                                               uint16_t Shift, uint16_t* __restrict Sum,
                                                               uint8_t* __restrict Out) {
  switch (Span) {
    case 3: Means16Of<3>(Col, N, Half, Magic, Shift, Out); return;
    case 5: Means16Of<5>(Col, N, Half, Magic, Shift, Out); return;
    case 7: Means16Of<7>(Col, N, Half, Magic, Shift, Out); return;
    case 9: Means16Of<9>(Col, N, Half, Magic, Shift, Out); return;
    default: break;
  }
  for (int32_t i = 0; i < N; ++i) Sum[i] = uint16_t(Half + Col[i]);
  for (int32_t k = 1; k < Span; ++k)
    for (int32_t i = 0; i < N; ++i) Sum[i] = uint16_t(Sum[i] + Col[i + k]);
  for (int32_t i = 0; i < N; ++i) Out[i] = uint8_t(uint16_t((uint32_t(Sum[i]) * Magic) >> 16) >> Shift);
}

// The columns whose window the row clips, at either end, by running sums.
template <class T>
void ClippedMeans(const T* Col, int32_t W, int32_t h, int64_t Rows, int32_t InnerFrom, int32_t InnerTo,
                  uint8_t* Out) {
  int64_t S = 0;
  for (int32_t x = 0, Next = 0; x < InnerFrom; ++x) {
    const int32_t x1 = std::min(x + h, W - 1);
    while (Next <= x1) S += Col[Next++];
    Out[x] = RoundedMean(S, Rows * (x1 + 1));
  }
  S = 0;
  for (int32_t x = W - 1, First = W; x >= InnerTo; --x) {
    const int32_t x0 = std::max(0, x - h);
    while (First > x0) S += Col[--First];
    Out[x] = RoundedMean(S, Rows * (W - x0));
  }
}

}  // namespace

bool TBoxMeanRows::Fits(int32_t HSize, int32_t VSize) {
  return (2 * int64_t(BoxHalf(HSize)) + 1) * (2 * int64_t(BoxHalf(VSize)) + 1) <= MaxFastCount;
}

TBoxMeanRows::TBoxMeanRows(const TDIB& Src, int32_t HSize, int32_t VSize, bool KeepRows)
    : FSrc(Src), FW(int32_t(Src.Width())), FH(int32_t(Src.Height())), Fh(BoxHalf(HSize)), Fv(BoxHalf(VSize)),
      FKeep(KeepRows), FCol(size_t(FW)), FSum(size_t(FW)) {
  if (FKeep) FKept.resize(size_t(FW) * (size_t(Fv) + 1));
  const int64_t Count = (2 * int64_t(Fh) + 1) * (2 * int64_t(Fv) + 1);
  // The rows the image clips take the sums in 32 bits after all: most must be whole.
  F16 = Count <= 255 && FH > 4 * Fv && DivisorOf16(uint32_t(Count), uint32_t(255 * Count + Count / 2), FMagic, FShift);
  if (F16) {
    FCol16.resize(size_t(FW));
    FSum16.resize(size_t(FW));
  }
}

const uint8_t* TBoxMeanRows::Original(int32_t y) const {
  return FKeep && y < FY ? FKept.data() + size_t(y % (Fv + 1)) * size_t(FW) : FSrc.ScanLine(y);
}

void TBoxMeanRows::Next(uint8_t* Out) {
  const int32_t y = FY, W = FW, h = Fh;
  const int32_t y0 = std::max(0, y - Fv), y1 = std::min(y + Fv, FH - 1);
  if (F16) {
    while (FBottom < y1) AddRow16(FCol16.data(), Original(++FBottom), W);
    for (; FTop < y0; ++FTop) SubtractRow16(FCol16.data(), Original(FTop), W);
  } else {
    while (FBottom < y1) AddRow(FCol.data(), Original(++FBottom), W);
    for (; FTop < y0; ++FTop) SubtractRow(FCol.data(), Original(FTop), W);
  }
  const int64_t Rows = y1 - y0 + 1;
  // Columns whose window lies inside the row, then the clipped ones at either end.
  const int32_t InnerFrom = std::min(h, W), InnerTo = std::max(InnerFrom, W - h);
  const int32_t Count = int32_t(Rows * (2 * h + 1));
  if (F16 && Rows == 2 * Fv + 1) {
    if (InnerTo > InnerFrom)
      Means16(FCol16.data(), 2 * h + 1, InnerTo - InnerFrom, uint16_t(Count / 2), FMagic, FShift, FSum16.data(),
              Out + InnerFrom);
    ClippedMeans(FCol16.data(), W, h, Rows, InnerFrom, InnerTo, Out);
  } else {
    if (F16) std::copy(FCol16.begin(), FCol16.end(), FCol.begin());
    const int32_t* Col = FCol.data();
    if (InnerTo > InnerFrom && !NarrowMeans(Col, 2 * h + 1, InnerTo - InnerFrom, Count, Out + InnerFrom)) {
      WindowSums(Col, 2 * h + 1, InnerTo - InnerFrom, FSum.data());
      RoundedMeans(FSum.data(), InnerTo - InnerFrom, Count, Out + InnerFrom);
    }
    ClippedMeans(Col, W, h, Rows, InnerFrom, InnerTo, Out);
  }
  if (FKeep) std::memcpy(FKept.data() + size_t(y % (Fv + 1)) * size_t(W), FSrc.ScanLine(y), size_t(W));
  if (FBottom + 1 < FH) PrefetchRow(FSrc, FBottom + 1);  // the row the next call adds
  ++FY;
}

// ---- Box means ---------------------------------------------------------------------------------

void FilterOps::CalcMeanArea8Bit(TDIB& Target, int32_t HSize, int32_t VSize) const {
  const TDIB& Src = self();
  Src.RequireImage();
  chk::last(Src.Width());
  chk::last(Src.Height());
  CheckTarget(Src, Target);
  if (Src.PixelFormat() == pf1bit || Src.PixelFormat() == pf4bit) throw EHalvenmoricException(msgRequires8Bit);
  const int32_t h = BoxHalf(HSize), v = BoxHalf(VSize);
  std::unique_ptr<TDIB> Copy;
  const TDIB& In = ReadApart(Src, &Target, Copy);
  rtl::FpuScope Guard;
  if (TBoxMeanRows::Fits(HSize, VSize)) {
    TBoxMeanRows Means(In, HSize, VSize, false);
    for (int32_t y = 0; y < int32_t(In.Height()); ++y) Means.Next(Target.ScanLine(y));
  } else {
    const MeanTable Full(int64_t(2 * h + 1) * (2 * v + 1));
    BoxSums<1>(In, 0, h, v, [&](int32_t x, int32_t y, int64_t Sum, int64_t Count) {
      Target.ScanLine(y)[x] = Full.Mean(Sum, Count);
    });
  }
  Guard.Check();
}

void FilterOps::CalcMeanArea24Bit(TDIB& Target, int32_t HSize, int32_t VSize) const {
  const TDIB& Src = self();
  Src.RequireFormat(pf24bit);
  chk::last(Src.Width());
  chk::last(Src.Height());
  CheckTarget(Src, Target);
  const int32_t h = BoxHalf(HSize), v = BoxHalf(VSize);
  std::unique_ptr<TDIB> Copy;
  const TDIB& In = ReadApart(Src, &Target, Copy);
  rtl::FpuScope Guard;
  const MeanTable Full(int64_t(2 * h + 1) * (2 * v + 1));
  for (int Channel = 0; Channel < 3; ++Channel)
    BoxSums<3>(In, Channel, h, v, [&](int32_t x, int32_t y, int64_t Sum, int64_t Count) {
      Target.ScanLine(y)[3 * size_t(x) + Channel] = Full.Mean(Sum, Count);
    });
  Guard.Check();
}

// ---- Minimum, maximum and mid-range ------------------------------------------------------------

namespace {

enum class AreaKind { Min, Max, MinMax };

void AreaFilter(const TDIB& Src, TDIB& Target, int32_t W, int32_t H, AreaKind Kind) {
  Src.RequireImage();
  const int32_t Width = int32_t(chk::last(Src.Width())) + 1;
  const int32_t Height = int32_t(chk::last(Src.Height())) + 1;
  CheckTarget(Src, Target);
  const int32_t a = W / 2, b = H / 2;
  const TPixelFormat F = Src.PixelFormat();
  const bool Bytes8 = F == pf8bit;
  const bool Channels24 = !Bytes8 && Kind == AreaKind::Min;
  if (Kind == AreaKind::Min && F != pf8bit && F != pf24bit && F != pf32bit)
    throw EHalvenmoricException(F == pf1bit || F == pf4bit ? msgRequires8Bit : msgRequires24Bit);
  const int Stride = Bytes8 ? 1 : F == pf32bit ? 4 : 3;
  // The fourth byte of a 32-bit pixel is no colour: it is neither weighed nor changed.
  const int32_t ColourBits = F == pf32bit ? 0x00FFFFFF : -1;
  std::unique_ptr<TDIB> Copy;
  const TDIB& In = ReadApart(Src, &Target, Copy);
  for (int32_t x = 0; x < Width; ++x) {
    const int32_t x0 = std::max(0, x - a), x1 = std::min(Width - 1, x + a);
    for (int32_t y = 0; y < Height; ++y) {
      const int32_t y0 = std::max(0, y - b), y1 = std::min(Height - 1, y + b);
      if (Bytes8 || Channels24) {
        int Lo = 255, Hi = 0;
        for (int32_t k = x0; k <= x1; ++k)
          for (int32_t l = y0; l <= y1; ++l) {
            const uint8_t* P = In.ScanLine(l) + size_t(Stride) * size_t(k);
            for (int c = 0; c < (Bytes8 ? 1 : 3); ++c) {
              if (P[c] < Lo) Lo = P[c];
              if (P[c] > Hi) Hi = P[c];
            }
          }
        uint8_t Value = Kind == AreaKind::Min ? uint8_t(Lo) : Kind == AreaKind::Max ? uint8_t(Hi) : uint8_t((Lo + Hi) >> 1);
        if (Bytes8) {
          Target.ScanLine(y)[x] = Value;
        } else {
          uint8_t* Q = Target.ScanLine(y) + size_t(Stride) * size_t(x);
          Q[0] = Q[1] = Q[2] = Value;
        }
      } else {
        int64_t Lo = INT32_MAX, Hi = 0;
        for (int32_t k = x0; k <= x1; ++k)
          for (int32_t l = y0; l <= y1; ++l) {
            const int64_t V = int32_t(In.GetPixelValue(k, l) & ColourBits);
            if (V < Lo) Lo = V;
            if (V > Hi) Hi = V;
          }
        const int64_t Value = Kind == AreaKind::Max ? Hi : (Lo + Hi) / 2;
        Target.SetPixelValue(x, y, int32_t(Value) | (Target.GetPixelValue(x, y) & ~ColourBits));
      }
    }
  }
}

}  // namespace

void FilterOps::MinAreaFilter(TDIB& Target, int32_t W, int32_t H) const {
  AreaFilter(self(), Target, W, H, AreaKind::Min);
}
void FilterOps::MaxAreaFilter(TDIB& Target, int32_t W, int32_t H) const {
  AreaFilter(self(), Target, W, H, AreaKind::Max);
}
void FilterOps::MinMaxAreaFilter(TDIB& Target, int32_t W, int32_t H) const {
  AreaFilter(self(), Target, W, H, AreaKind::MinMax);
}

// ---- Running minimum and maximum ---------------------------------------------------------------

namespace {

// One running pass over N values: the extreme of each window of 2 Half + 1 values, rescanned
// only when the value that leaves was the extreme. The first window's result fills outputs
// 0 .. Half + Shift, window i - 2 Half .. i lands at i - Half + Shift, the last result fills
// the rest.
void RunningPass(const uint8_t* In, int32_t N, int32_t Half, int32_t Shift, bool Minimum, uint8_t* Out) {
  auto Better = [Minimum](int A, int B) { return Minimum ? A < B : A > B; };
  const int Start = Minimum ? 255 : 0;
  const int32_t Full = 2 * Half + 1;
  int m = Start;
  for (int32_t i = 0; i < Full; ++i)
    if (Better(In[i], m)) m = In[i];
  for (int32_t i = 0; i <= Half + Shift && i < N; ++i) Out[i] = uint8_t(m);
  int32_t Next = Half + Shift + 1;
  for (int32_t i = Full; i < N; ++i) {
    const int32_t Leaving = i - Full;
    if (Better(In[i], m)) {
      m = In[i];
    } else if (In[Leaving] == m) {
      m = Start;
      for (int32_t k = Leaving + 1; k <= i; ++k)
        if (Better(In[k], m)) m = In[k];
    }
    Out[i - Half + Shift] = uint8_t(m);
    Next = i - Half + Shift + 1;
  }
  for (int32_t i = Next; i < N; ++i) Out[i] = uint8_t(m);
}

}  // namespace

void FilterOps::RunningFilter(TDIB& Target, int32_t W, int32_t H, bool Minimum) const {
  const TDIB& Src = self();
  Src.RequireFormat(pf8bit);
  CheckTarget(Src, Target);
  const int32_t Width = int32_t(Src.Width()), Height = int32_t(Src.Height());
  // The first window is filled whole, so the image must hold one.
  if (Width < 3 || Height < 3) throw EHalvenmoricException(msgImageTooSmall);
  if (W <= 1) W = 2;
  if (W >= Width) W = Width - 1;
  if (H <= 1) H = 2;
  if (H >= Height) H = Height - 1;
  const int32_t hw = W / 2, hh = H / 2;
  std::unique_ptr<TDIB> Copy;
  const TDIB& Source = ReadApart(Src, &Target, Copy);

  // Rows: the result lands one column right of the window's centre.
  for (int32_t y = 0; y < Height; ++y) RunningPass(Source.ScanLine(y), Width, hw, 1, Minimum, Target.ScanLine(y));
  // Columns, reading column x and writing column x - 1: undoes the row shift.
  std::vector<uint8_t> In(static_cast<size_t>(Height)), Out(static_cast<size_t>(Height));
  for (int32_t x = 1; x < Width; ++x) {
    for (int32_t y = 0; y < Height; ++y) In[size_t(y)] = Target.ScanLine(y)[x];
    RunningPass(In.data(), Height, hh, 0, Minimum, Out.data());
    for (int32_t y = 0; y < Height; ++y) Target.ScanLine(y)[x - 1] = Out[size_t(y)];
  }
  for (int32_t y = 0; y < Height; ++y) Target.ScanLine(y)[Width - 1] = Target.ScanLine(y)[Width - 2];
}

void FilterOps::RunningMinFilter(TDIB& Target, int32_t W, int32_t H) const { RunningFilter(Target, W, H, true); }
void FilterOps::RunningMaxFilter(TDIB& Target, int32_t W, int32_t H) const { RunningFilter(Target, W, H, false); }

// ---- Public area operations --------------------------------------------------------------------

std::unique_ptr<TDIB> FilterOps::GetMedArea(int32_t W, int32_t H) const {
  auto Result = self().Duplicate();
  if (self().PixelFormat() == pf24bit)
    CalcMeanArea24Bit(*Result, W, H);
  else
    CalcMeanArea8Bit(*Result, W, H);
  return Result;
}

std::unique_ptr<TDIB> FilterOps::GetMinArea(int32_t W, int32_t H) const {
  auto Result = self().Duplicate();
  MinAreaFilter(*Result, W, H);
  return Result;
}

std::unique_ptr<TDIB> FilterOps::GetMaxArea(int32_t W, int32_t H) const {
  auto Result = self().Duplicate();
  MaxAreaFilter(*Result, W, H);
  return Result;
}

std::unique_ptr<TDIB> FilterOps::GetMinMaxArea(int32_t W, int32_t H) const {
  auto Result = self().Duplicate();
  MinMaxAreaFilter(*Result, W, H);
  return Result;
}

// ---- Integral image ----------------------------------------------------------------------------

std::unique_ptr<TDIB> FilterOps::GetIntegralImage() const {
  const TDIB& Src = self();
  Src.RequireImage();
  const int32_t W = int32_t(chk::last(Src.Width())) + 1;
  const int32_t H = int32_t(chk::last(Src.Height())) + 1;
  const uint32_t Black = uint32_t(Src.GetBlackValue());
  auto Result = std::make_unique<TDIB>();
  Result->New(W, H, pf32bit, Src.XResolution(), Src.YResolution());
  const uint32_t* Above = nullptr;
  for (int32_t y = 0; y < H; ++y) {
    auto* Row = reinterpret_cast<uint32_t*>(Result->ScanLine(y));
    uint32_t Count = 0;
    for (int32_t x = 0; x < W; ++x) {
      if (uint32_t(Src.GetPixelValue(x, y)) == Black) ++Count;
      Row[x] = Count + (Above ? Above[x] : 0);
    }
    Above = Row;
  }
  return Result;
}

int32_t FilterOps::CountPixelsAsIntegralImage(const TRect& Area) const {
  const TDIB& I = self();
  I.RequireFormat(pf32bit);
  const int32_t L = Area.Left, T = Area.Top, R = Area.Right, B = Area.Bottom;
  if (L > R || T > B || L < 0 || T < 0 || L >= int32_t(I.Width()) || T >= int32_t(I.Height()) ||
      R >= int32_t(I.Width()) || B >= int32_t(I.Height()))
    throw EHalvenmoricException(msgInvalidRect);
  auto At = [&I](int32_t x, int32_t y) { return int64_t(uint32_t(I.GetPixelValue(x, y))); };
  int64_t N = At(R, B);
  if (L >= 1 && T >= 1)
    N += At(L - 1, T - 1) - At(L - 1, B) - At(R, T - 1);
  else if (T >= 1)
    N -= At(R, T - 1);
  else if (L >= 1)
    N -= At(L - 1, B);
  return int32_t(N);
}
