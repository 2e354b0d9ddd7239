// Scaling by nearest neighbour or box average, resampling to new resolutions, free rotation.
// Scale and Rotate run under the floating-point guard; their products are formed in extended
// precision (long double), the box averages' sums in double, and rounded half to even, so
// results match pixel for pixel.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>
#include <vector>

#include "image/dibunit.h"
#include "image/messages.h"
#include "image/pixel_blocks.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"
#include "rtl/fpu.h"
#include "rtl/rounding.h"

namespace {

using Ext = long double;

// Round half to even under the guard's rounding to nearest; rtl::Round keeps the caller's
// environment intact, which costs more than the whole average of a pixel.
int64_t RoundNearest(Ext x) { return std::llrintl(x); }

// W / N: an extended quotient kept in a double.
double Ratio(uint32_t W, int32_t N) { return double(Ext(W) / Ext(N)); }

// Source index Round(i x r), kept inside the source: an enlargement by more than two would
// otherwise round the last indices up to the first column or row past the source.
uint32_t Nearest(uint32_t i, double r, uint32_t Count) {
  const int64_t V = RoundNearest(Ext(i) * Ext(r));
  return uint32_t(std::clamp<int64_t>(V, 0, int64_t(Count) - 1));
}

// First and last source index of the box of new index i.
void Box(uint32_t i, double r, Ext Offset, uint32_t Count, uint32_t& First, uint32_t& Last) {
  First = uint32_t(rtl::Trunc(Ext(i) * Ext(r)));
  const int64_t L = rtl::Trunc(Ext(i + 1) * Ext(r) + Offset);
  Last = L >= int64_t(Count) ? Count - 1 : uint32_t(std::max<int64_t>(L, First));
}

// Channel fields of a packed raw value that are averaged separately: bytes of 24- and 32-bit
// pixels, the 5-bit fields and the top bit of 16-bit words; the index of palette formats.
struct Field {
  int Shift;
  uint32_t Mask;
};

std::vector<Field> FieldsOf(TPixelFormat Format) {
  switch (Format) {
    case pf24bit: return {{0, 0xFF}, {8, 0xFF}, {16, 0xFF}};
    case pf32bit: return {{0, 0xFF}, {8, 0xFF}, {16, 0xFF}, {24, 0xFF}};
    case pf15bit:
    case pf16bit: return {{0, 31}, {5, 31}, {10, 31}, {15, 1}};
    default: return {{0, 0xFFFFFFFF}};
  }
}

void ScaleNearest(TDIB& Me, int32_t NewWidth, int32_t NewHeight) {
  const uint32_t W = Me.Width(), H = Me.Height();
  const uint32_t NW = uint32_t(NewWidth), NH = uint32_t(NewHeight);
  if (NW < W) {
    const double r = Ratio(W, NewWidth);
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < NW; ++x)
        Me.SetPixelValue(int32_t(x), int32_t(y), Me.GetPixelValue(int32_t(Nearest(x, r, W)), int32_t(y)));
  }
  if (NH < H) {
    const double r = Ratio(H, NewHeight);
    for (uint32_t y = 0; y < NH; ++y) {
      const uint32_t From = Nearest(y, r, H);
      if (From != y) std::memcpy(Me.ScanLine(int32_t(y)), Me.ScanLine(int32_t(From)), Me.BytesPerLine());
    }
  }
  Me.Resize(NewWidth, NewHeight, 0);
  if (NW > W) {
    const double r = Ratio(W, NewWidth);
    for (uint32_t y = 0; y < Me.Height(); ++y)
      for (uint32_t x = NW; x-- > 0;)
        Me.SetPixelValue(int32_t(x), int32_t(y), Me.GetPixelValue(int32_t(Nearest(x, r, W)), int32_t(y)));
  }
  if (NH > H) {
    const double r = Ratio(H, NewHeight);
    for (uint32_t y = NH; y-- > 0;) {
      const uint32_t From = Nearest(y, r, H);
      if (From != y) std::memcpy(Me.ScanLine(int32_t(y)), Me.ScanLine(int32_t(From)), Me.BytesPerLine());
    }
  }
}

// The box average of one channel is Round(S / n) for the integer sum S of its n samples: the
// double sum of the shares v / n lies far closer to S / n than the distance of S / n from the
// next half, 1 / (2n), as long as n stays small. Only an exact half needs the shares themselves,
// and then only when n is no power of two (shares and sums are exact otherwise).
constexpr uint32_t ExactBoxLimit = 1u << 15;

// Round(S / n) half to even, or -1 when the sum of the shares must decide.
int32_t BoxRound(uint32_t S, uint32_t n) {
  const uint32_t q = S / n, r2 = 2 * (S % n);
  if (r2 < n) return int32_t(q);
  if (r2 > n) return int32_t(q + 1);
  if ((n & (n - 1)) == 0) return int32_t(q + (q & 1));
  return -1;
}

// BoxRound for every sum of n samples of at most 255, one table for each small box size met:
// a division per channel would cost more than the rest of the average.
class BoxRounds {
public:
  // Null for sizes without a table.
  const int16_t* Table(uint32_t n) {
    if (n > 64) return nullptr;
    if (n >= FTables.size()) FTables.resize(n + 1);
    std::vector<int16_t>& T = FTables[n];
    if (T.empty()) {
      T.resize(255 * size_t(n) + 1);
      for (uint32_t k = 0; k < T.size(); ++k) T[k] = int16_t(BoxRound(k, n));
    }
    return T.data();
  }

private:
  std::vector<std::vector<int16_t>> FTables;
};

// The averages of one row of boxes from the running sums of its column sums (K channels a
// column, Prefix[x] the columns before x; unsigned differences are exact below 2^32), -1 where
// the shares must decide; Tables holds each box's BoxRounds table or null. True when every
// average is decided.
template <size_t K>
bool AverageRow(const uint32_t* Prefix, const uint32_t* X0, const uint32_t* X1, uint32_t NW, uint32_t Rows,
                const int16_t* const* Tables, int32_t* Out) {
  int32_t Least = 0;
  for (uint32_t i = 0; i < NW; ++i, Out += K) {
    const uint32_t a = X0[i], b = X1[i];
    const uint32_t Count = (b - a + 1) * Rows;
    if (Count > ExactBoxLimit) {
      for (size_t c = 0; c < K; ++c) Out[c] = -1;
      Least = -1;
      continue;
    }
    const int16_t* Table = Tables[i];
    for (size_t c = 0; c < K; ++c) {
      const uint32_t S = Prefix[size_t(b + 1) * K + c] - Prefix[size_t(a) * K + c];
      Out[c] = Table ? Table[S] : BoxRound(S, Count);
      Least = std::min(Least, Out[c]);
    }
  }
  return Least == 0;
}

// Raw values of row Y of a 4-, 15-, 16- or 32-bit image, the way GetPixelValue gives them.
void RawRow(const TDIB& D, uint32_t Y, uint32_t* Out) {
  const uint32_t W = D.Width();
  const uint8_t* Row = D.ScanLine(int32_t(Y));
  switch (D.PixelFormat()) {
    case pf4bit:
      for (uint32_t x = 0; x < W; ++x) Out[x] = (x & 1) == 0 ? uint32_t(Row[x >> 1] >> 4) : uint32_t(Row[x >> 1] & 15);
      break;
    default:
      for (uint32_t x = 0; x < W; ++x) Out[x] = uint32_t(D.GetPixelValue(int32_t(x), int32_t(Y)));
  }
}

// Calls Fn with the channel count K (1, 3 or 4) as a constant.
template <class Fn>
void WithChannels(size_t K, Fn&& F) {
  switch (K) {
    case 1: F(std::integral_constant<size_t, 1>{}); break;
    case 3: F(std::integral_constant<size_t, 3>{}); break;
    default: F(std::integral_constant<size_t, 4>{}); break;
  }
}

// Prefix[(x + 1) K + c] = the sum of Value(k) over the channel-c entries k of columns 0 .. x; the
// running sums stay in registers.
template <size_t K, class ValueOf>
void RunningSums(uint32_t W, ValueOf Value, uint32_t* Prefix) {
  uint32_t Run[K] = {};
  for (uint32_t x = 0; x < W; ++x)
    for (size_t c = 0; c < K; ++c) {
      Run[c] += Value(size_t(x) * K + c);
      Prefix[size_t(x + 1) * K + c] = Run[c];
    }
}

// Acc[k] += Row[k] for the Count values of a row.
template <class T>
void AddRow(uint32_t* __restrict Acc, const T* __restrict Row, size_t Count) {
  for (size_t k = 0; k < Count; ++k) Acc[k] += Row[k];
}

// Acc[x] += bit x of a 1-bit row of W pixels.
void AddBits(uint32_t* Acc, const uint8_t* Row, uint32_t W) {
  uint32_t x = 0;
  for (; x + 8 <= W; x += 8) {
    const uint32_t B = Row[x >> 3];
    for (uint32_t b = 0; b < 8; ++b) Acc[x + b] += (B >> (7 - b)) & 1u;
  }
  for (; x < W; ++x) Acc[x] += (Row[x >> 3] >> (7 - (x & 7))) & 1u;
}

// Bit i of a 1-bit row set for a value other than 0, whole bytes at once; the bits past N in
// the last byte stay.
void PutBits(uint8_t* Row, const int32_t* Values, uint32_t N) {
  uint32_t i = 0;
  for (; i + 8 <= N; i += 8) {
    uint32_t B = 0;
    for (uint32_t b = 0; b < 8; ++b) B |= uint32_t(Values[i + b] != 0) << (7 - b);
    Row[i >> 3] = uint8_t(B);
  }
  for (; i < N; ++i) {
    const uint8_t Mask = uint8_t(0x80u >> (i & 7));
    Row[i >> 3] = Values[i] != 0 ? uint8_t(Row[i >> 3] | Mask) : uint8_t(Row[i >> 3] & ~Mask);
  }
}

// The double sum of the shares v / n over a box, in the order the box rule adds them: on an
// exact half of a box whose size is no power of two, the shares' rounding decides the result.
template <class Sample>
double ShareSum(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, uint32_t n, Sample Value) {
  double Sum = 0;
  for (uint32_t y = y0; y <= y1; ++y)
    for (uint32_t x = x0; x <= x1; ++x) Sum += double(Value(x, y)) / double(n);
  return Sum;
}

// The box averages of Source at NewWidth x NewHeight written to the top-left pixels of Me,
// which may be Source itself when nothing grows: box (i, j) reads only source pixels at or
// right of and below (i, j), so the new pixels can replace the old ones in ascending order.
void BoxAverages(const TDIB* Source, TDIB& Me, int32_t NewWidth, int32_t NewHeight) {
  const uint32_t W = Source->Width(), H = Source->Height();
  const uint32_t NW = uint32_t(NewWidth), NH = uint32_t(NewHeight);

  const double rx = Ratio(W, NewWidth), ry = Ratio(H, NewHeight);
  const Ext ox = NW > W ? 0.5L : -1.0L;
  const Ext oy = NH > H ? 0.5L : -1.0L;
  std::vector<uint32_t> X0(NW), X1(NW);
  for (uint32_t i = 0; i < NW; ++i) Box(i, rx, ox, W, X0[i], X1[i]);

  const TPixelFormat Format = Source->PixelFormat();
  // Grey and colour rows hold one byte a channel, in the order of the fields.
  const bool Bytes = Format == pf24bit || Format == pf8bit;
  // Channels of other formats hold at most 8 bits, which the exact integer path relies on.
  const bool Narrow = Format >= pf1bit && Format <= pf32bit;
  const std::vector<Field> Fields = FieldsOf(Format);
  const size_t K = Fields.size();
  std::vector<uint32_t> Raw(Bytes ? 0 : W), Acc(size_t(W) * K), Prefix(size_t(W + 1) * K);
  std::vector<int32_t> Averages(size_t(NW) * K);
  BoxRounds Rounds;
  // Each box's rounding table, for every box height met: heights alternate when the ratio is
  // not whole.
  std::vector<std::vector<const int16_t*>> TablesOfRows;
  for (uint32_t j = 0; j < NH; ++j) {
    uint32_t y0, y1;
    Box(j, ry, oy, H, y0, y1);
    const uint32_t Rows = y1 - y0 + 1;
    // Column sums of every channel over the box rows; the rows of one box fit 32 bits by the limit.
    if (Narrow && Rows <= ExactBoxLimit) {
      if (Bytes && Rows <= 2) {
        // The usual halving: the two rows' bytes straight into the running sums.
        const uint8_t* R0 = Source->ScanLine(int32_t(y0));
        const uint8_t* R1 = Source->ScanLine(int32_t(y1));
        const uint32_t Second = Rows == 2 ? 1 : 0;
        WithChannels(K, [&](auto Kc) {
          RunningSums<Kc()>(W, [&](size_t k) { return uint32_t(R0[k]) + (R1[k] & (0u - Second)); }, Prefix.data());
        });
      } else {
        std::fill(Acc.begin(), Acc.end(), 0u);
        for (uint32_t y = y0; y <= y1; ++y) {
          if (Bytes) {
            AddRow(Acc.data(), Source->ScanLine(int32_t(y)), Acc.size());
            continue;
          }
          if (Format == pf1bit) {
            AddBits(Acc.data(), Source->ScanLine(int32_t(y)), W);
            continue;
          }
          RawRow(*Source, y, Raw.data());
          if (K == 1) {
            AddRow(Acc.data(), Raw.data(), Acc.size());
            continue;
          }
          for (size_t c = 0; c < K; ++c)
            for (uint32_t x = 0; x < W; ++x) Acc[size_t(x) * K + c] += (Raw[x] >> Fields[c].Shift) & Fields[c].Mask;
        }
        WithChannels(K, [&](auto Kc) { RunningSums<Kc()>(W, [&](size_t k) { return Acc[k]; }, Prefix.data()); });
      }
      if (Rows >= TablesOfRows.size()) TablesOfRows.resize(Rows + 1);
      std::vector<const int16_t*>& Tables = TablesOfRows[Rows];
      if (Tables.empty()) {
        Tables.resize(NW);
        for (uint32_t i = 0; i < NW; ++i) {
          const uint32_t Count = (X1[i] - X0[i] + 1) * Rows;
          Tables[i] = Count <= ExactBoxLimit ? Rounds.Table(Count) : nullptr;
        }
      }
      bool Decided = false;
      WithChannels(K, [&](auto Kc) {
        Decided = AverageRow<Kc()>(Prefix.data(), X0.data(), X1.data(), NW, Rows, Tables.data(), Averages.data());
      });
      if (Decided && Bytes) {
        uint8_t* Target = Me.ScanLine(int32_t(j));
        for (size_t k = 0; k < Averages.size(); ++k) Target[k] = uint8_t(Averages[k]);
        continue;
      }
      if (Decided && Format == pf1bit) {
        PutBits(Me.ScanLine(int32_t(j)), Averages.data(), NW);
        continue;
      }
    } else {
      std::fill(Averages.begin(), Averages.end(), -1);
    }
    uint8_t* Target = Me.ScanLine(int32_t(j));
    for (uint32_t i = 0; i < NW; ++i) {
      const uint32_t a = X0[i], b = X1[i];
      uint32_t Value = 0;
      for (size_t c = 0; c < K; ++c) {
        int64_t V = Averages[size_t(i) * K + c];
        if (V < 0) {
          const uint32_t Count = (b - a + 1) * Rows;
          const double Sum = Bytes ? ShareSum(a, b, y0, y1, Count,
                                              [&](uint32_t x, uint32_t y) { return Source->ScanLine(int32_t(y))[K * x + c]; })
                                   : ShareSum(a, b, y0, y1, Count, [&](uint32_t x, uint32_t y) {
                                       return (uint32_t(Source->GetPixelValue(int32_t(x), int32_t(y))) >> Fields[c].Shift) &
                                              Fields[c].Mask;
                                     });
          V = std::min<int64_t>(Fields[c].Mask, RoundNearest(Sum));
        }
        if (Bytes)
          Target[K * i + c] = uint8_t(V);
        else
          Value |= uint32_t(V) << Fields[c].Shift;
      }
      if (Format == pf1bit) {
        const uint8_t Mask = uint8_t(0x80u >> (i & 7));
        Target[i >> 3] = Value != 0 ? uint8_t(Target[i >> 3] | Mask) : uint8_t(Target[i >> 3] & ~Mask);
      } else if (!Bytes) {
        Me.SetPixelValue(int32_t(i), int32_t(j), int32_t(Value));
      }
    }
  }
}

void ScaleBoxes(TDIB& Me, int32_t NewWidth, int32_t NewHeight) {
  if (uint32_t(NewWidth) <= Me.Width() && uint32_t(NewHeight) <= Me.Height()) {
    BoxAverages(&Me, Me, NewWidth, NewHeight);
    Me.Resize(NewWidth, NewHeight, 0);
    return;
  }
  const auto Copy = Me.Duplicate();
  Me.Resize(NewWidth, NewHeight, 0);
  BoxAverages(Copy.get(), Me, NewWidth, NewHeight);
}

}  // namespace

void GeometryOps::Scale(int32_t NewWidth, int32_t NewHeight, bool Interpolate) {
  TDIB& Me = self();
  Me.RequireImage();
  rtl::FpuGuarded([&] {
    if (NewWidth > 0 && NewHeight > 0 && uint32_t(NewWidth) == Me.Width() && uint32_t(NewHeight) == Me.Height())
      return;
    // The ratio W / 0 divides by zero under the guard.
    if (NewWidth == 0 || NewHeight == 0) throw rtl::EZeroDivide();
    CanvasBlockSize(NewWidth, NewHeight);  // refuses a size no block holds before any pixel moves
    if (Interpolate)
      ScaleBoxes(Me, NewWidth, NewHeight);
    else
      ScaleNearest(Me, NewWidth, NewHeight);
  });
}

std::unique_ptr<TDIB> GeometryOps::ScaledCopy(int32_t NewWidth, int32_t NewHeight) const {
  const TDIB& Me = self();
  Me.RequireImage();
  const uint32_t W = Me.Width(), H = Me.Height();
  const size_t Prefix = size_t(Me.FInfoHeader->biSize) + 4 * size_t(Me.FColors);
  const bool Shrinks = NewWidth > 0 && NewHeight > 0 && uint32_t(NewWidth) <= W && uint32_t(NewHeight) <= H &&
                       (uint32_t(NewWidth) != W || uint32_t(NewHeight) != H);
  if (!Shrinks || Me.FBits != Me.FPointer + Prefix || Me.FPixelFormat == pf15bit) {
    auto Copy = Me.Duplicate();
    Copy->Scale(NewWidth, NewHeight, true);
    return Copy;
  }
  // What the in-place scale of a duplicate leaves: header and palette, each kept row's first
  // bytes up to the new row size (its padding keeps the source's bytes there), the block size
  // of the shrunk canvas; then the new pixels over them.
  const size_t Block = CanvasBlockSize(NewWidth, NewHeight);
  const size_t NewStride = (Block - Prefix) / uint32_t(NewHeight);
  auto Result = NewImageInBlock(Block, [&](uint8_t* P) {
    std::memcpy(P, Me.FPointer, Prefix);
    auto* Hdr = reinterpret_cast<BITMAPINFOHEADER*>(P);
    Hdr->biWidth = NewWidth;
    Hdr->biHeight = NewHeight;
    Hdr->biSizeImage = uint32_t(NewStride * uint32_t(NewHeight));
    for (uint32_t j = 0; j < uint32_t(NewHeight); ++j)
      std::memcpy(P + Prefix + size_t(uint32_t(NewHeight) - 1 - j) * NewStride, Me.ScanLine(int32_t(j)), NewStride);
  });
  rtl::FpuGuarded([&] { BoxAverages(&Me, *Result, NewWidth, NewHeight); });
  return Result;
}

void GeometryOps::Resample(int32_t NewXResolution, int32_t NewYResolution, bool Interpolate) {
  TDIB& Me = self();
  Me.RequireImage();
  const int32_t Dx = Me.XResolution(), Dy = Me.YResolution();
  if (Dx == 0 || Dy == 0) throw rtl::EZeroDivide();
  const int64_t NewHeight = rtl::Round(Ext(chk::mul<int64_t>(Me.Height(), NewYResolution)) / Ext(Dy));
  const int64_t NewWidth = rtl::Round(Ext(chk::mul<int64_t>(Me.Width(), NewXResolution)) / Ext(Dx));
  Scale(chk::narrow<int32_t>(NewWidth), chk::narrow<int32_t>(NewHeight), Interpolate);
  Me.SetXResolution(NewXResolution);
  Me.SetYResolution(NewYResolution);
}

void GeometryOps::Rotate(double DegAngle, bool CanResize, int32_t BackgroundColor) {
  TDIB& Me = self();
  Me.RequireImage();
  rtl::FpuGuarded([&] {
    const int32_t W = int32_t(Me.Width()), H = int32_t(Me.Height());
    const double Theta = double(Ext(DegAngle) * std::numbers::pi_v<Ext> / 180.0L);
    const double s = double(std::sin(Ext(Theta))), c = double(std::cos(Ext(Theta)));
    const int32_t cx = W / 2, cy = H / 2;

    int64_t NewW = W, NewH = H;
    if (CanResize) {
      const int32_t Corners[4][2] = {{0, 0}, {0, H - 1}, {W - 1, H - 1}, {W - 1, 0}};
      int64_t MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
      for (int k = 0; k < 4; ++k) {
        const Ext dx = Ext(Corners[k][0] - cx), dy = Ext(Corners[k][1] - cy);
        const int64_t X = rtl::Round(dx * c - dy * s + cx);
        const int64_t Y = rtl::Round(dx * s + dy * c + cy);
        if (k == 0 || X < MinX) MinX = X;
        if (k == 0 || X > MaxX) MaxX = X;
        if (k == 0 || Y < MinY) MinY = Y;
        if (k == 0 || Y > MaxY) MaxY = Y;
      }
      NewW = MaxX - MinX + 1;
      NewH = MaxY - MinY + 1;
    }
    const int32_t ncx = int32_t(NewW / 2), ncy = int32_t(NewH / 2);
    TDIB Temp;
    Temp.New(chk::narrow<int32_t>(NewW), chk::narrow<int32_t>(NewH), Me.PixelFormat(), Me.XResolution(),
             Me.YResolution());

    const double s2 = double(std::sin(Ext(-Theta))), c2 = double(std::cos(Ext(-Theta)));
    std::vector<double> ColumnCos(static_cast<size_t>(NewW)), ColumnSin(static_cast<size_t>(NewW));
    for (int32_t x = 0; x < NewW; ++x) {
      ColumnCos[size_t(x)] = double(Ext(x - ncx) * c2);
      ColumnSin[size_t(x)] = double(Ext(x - ncx) * s2);
    }
    for (int32_t y = 0; y < NewH; ++y) {
      const double A = double(-Ext(y - ncy) * s2 + ncx + (cx - ncx));
      const double B = double(Ext(y - ncy) * c2 + ncy + (cy - ncy));
      for (int32_t x = 0; x < NewW; ++x) {
        const int64_t sx = RoundNearest(Ext(ColumnCos[size_t(x)]) + A);
        const int64_t sy = RoundNearest(Ext(ColumnSin[size_t(x)]) + B);
        const bool Inside = sx >= 0 && sx < W && sy >= 0 && sy < H;
        Temp.SetPixelValue(x, y, Inside ? Me.GetPixelValue(int32_t(sx), int32_t(sy)) : BackgroundColor);
      }
    }
    Resize(int32_t(NewW), int32_t(NewH), 0);
    CopyPixelArea(Temp);
  });
}
