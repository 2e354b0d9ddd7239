// Rank filters in place: the median of 8-bit images (also restricted to the pixels of the
// centre's Otsu class), the colour median of 24-bit images and the majority filter.
//
// The median filters keep a ring of padded source rows, as many as the window is high, so the
// image can be rewritten row by row while the rows still needed stay unfiltered.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "image/dibunit.h"
#include "rtl/checked.h"
#include "tone/messages.h"

namespace {

// Counts of byte values with a coarse level of sixteen bins, so that the value of a rank is
// found in at most 32 steps whatever the window size.
class TRankHistogram {
public:
  void Clear() {
    FCoarse.fill(0);
    FFine.fill(0);
    FCount = 0;
  }
  void Add(uint8_t v) {
    ++FCoarse[v >> 4];
    ++FFine[v];
    ++FCount;
  }
  void Remove(uint8_t v) {
    --FCoarse[v >> 4];
    --FFine[v];
    --FCount;
  }
  int32_t Count() const { return FCount; }
  // The value at place Rank (from 0) of the counted values in ascending order; 0 <= Rank < Count.
  uint8_t Select(int32_t Rank) const {
    int32_t c = 0;
    while (Rank >= FCoarse[size_t(c)]) Rank -= FCoarse[size_t(c++)];
    int32_t v = c * 16;
    while (Rank >= FFine[size_t(v)]) Rank -= FFine[size_t(v++)];
    return uint8_t(v);
  }

private:
  std::array<int32_t, 16> FCoarse{};
  std::array<int32_t, 256> FFine{};
  int32_t FCount = 0;
};

// Window sizes after the adjustments of an operation; a size below 1 would index outside the
// ring, so it is refused before anything changes.
struct TWindow {
  int32_t HSize, VSize, hw, hh, n;
};

TWindow MakeWindow(int32_t HSize, int32_t VSize) {
  if (HSize < 1 || VSize < 1) throw EHalvenmoricException(msgInvalidFilterSize);
  return TWindow{HSize, VSize, HSize / 2, VSize / 2, chk::mul(HSize, VSize)};
}

int32_t RaiseEven(int32_t Size) { return Size % 2 == 0 ? chk::add(Size, 1) : Size; }

// The VSize source rows of the window of each output row, top first, each padded on both sides
// by hw copies of its edge pixel and followed by Slack spare bytes. A row above the image is
// row 0, one below it row Height - 1. Source(r) gives row r (Width pixels of Bpp bytes); it is
// read before output row r is written, so the image can be rewritten row by row.
class TWindowRows {
public:
  using TSource = std::function<const uint8_t*(int32_t Row)>;

  TWindowRows(const TWindow& Win, int32_t Width, int32_t Height, int32_t Bpp, int32_t Slack, TSource Source)
      : FWin(Win), FWidth(Width), FHeight(Height), FBpp(Bpp),
        FStride((size_t(Width) + 2 * size_t(Win.hw)) * size_t(Bpp) + size_t(Slack)),
        FData(FStride * size_t(Win.VSize)), FRows(size_t(Win.VSize)), FSource(std::move(Source)) {
    for (int32_t i = 0; i < Win.VSize; ++i) Push(i - Win.hh);
    Bind();
  }

  // The window rows of the current output row.
  const std::vector<const uint8_t*>& Rows() const { return FRows; }

  // On to the next output row: the oldest row is dropped and the one below the window loaded.
  void Next() {
    ++FY;
    if (FY >= FHeight) return;
    Push(FY - FWin.hh + FWin.VSize - 1);
    Bind();
  }

private:
  void Push(int32_t Row) {
    const uint8_t* S = FSource(std::clamp(Row, 0, FHeight - 1));
    uint8_t* D = FData.data() + size_t(FHead) * FStride;
    const size_t B = size_t(FBpp), Pad = size_t(FWin.hw), W = size_t(FWidth);
    std::memcpy(D + Pad * B, S, W * B);
    for (size_t i = 0; i < Pad; ++i) {
      std::memcpy(D + i * B, S, B);
      std::memcpy(D + (Pad + W + i) * B, S + (W - 1) * B, B);
    }
    FHead = (FHead + 1) % FWin.VSize;
  }
  void Bind() {
    for (int32_t i = 0; i < FWin.VSize; ++i)
      FRows[size_t(i)] = FData.data() + size_t((FHead + i) % FWin.VSize) * FStride;
  }

  TWindow FWin;
  int32_t FWidth, FHeight, FBpp;
  size_t FStride;
  std::vector<uint8_t> FData;
  std::vector<const uint8_t*> FRows;
  TSource FSource;
  int32_t FHead = 0, FY = 0;
};

// The image's own rows as the source of a window.
TWindowRows ImageRows(TDIB& D, const TWindow& Win, int32_t Bpp, int32_t Slack = 0) {
  return TWindowRows(Win, int32_t(D.Width()), int32_t(D.Height()), Bpp, Slack,
                     [&D](int32_t Row) -> const uint8_t* { return D.ScanLine(Row); });
}

// The rank of every output pixel, read from the ring through the histogram of its window.
void MedianFilter8bitCore(TDIB& D, const TWindow& Win, int32_t Rank) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  TWindowRows Window = ImageRows(D, Win, 1);
  TRankHistogram Hist;
  for (int32_t y = 0; y < H; ++y, Window.Next()) {
    const auto& Rows = Window.Rows();
    Hist.Clear();
    for (int32_t k = 0; k < Win.HSize; ++k)
      for (const uint8_t* R : Rows) Hist.Add(R[k]);
    uint8_t* Out = D.ScanLine(y);
    for (int32_t x = 0; x < W; ++x) {
      Out[x] = Hist.Select(Rank);
      if (x + 1 == W) break;
      for (const uint8_t* R : Rows) {
        Hist.Remove(R[x]);
        Hist.Add(R[x + Win.HSize]);
      }
    }
  }
}

// ---- Selection networks ----
//
// Small windows select their rank with a network of compare-exchanges run on 32 output pixels
// at once: the window's values lie in n vector slots, and each step puts the minimum of two
// slots into the first and the maximum into the second. The network is Batcher's odd-even
// merge sort of the next power of two; the wires beyond n hold 255, which never changes the
// value at a rank below n, so steps on them are resolved when the network is built, and steps
// that cannot reach the slot of the rank are dropped.

constexpr int32_t Lanes = 32;
constexpr int32_t MaxNetworkInputs = 64;

struct TExchange {
  uint8_t Low, High;
};

struct TSelectionNetwork {
  std::vector<TExchange> Steps;
  int32_t Result = -1;  // the slot that ends with the rank's value; -1: it is 255
};

TSelectionNetwork BuildSelectionNetwork(int32_t n, int32_t Rank) {
  int32_t N = 1;
  while (N < n) N *= 2;
  // Src[w]: the slot wire w reads, -1 for a wire that holds 255.
  std::vector<int32_t> Src(size_t(N), -1);
  for (int32_t w = 0; w < n; ++w) Src[size_t(w)] = w;
  std::vector<TExchange> All;
  auto Compare = [&](int32_t a, int32_t b) {
    const int32_t A = Src[size_t(a)], B = Src[size_t(b)];
    if (B < 0) return;  // the maximum is 255 already, the minimum stays
    if (A < 0) {
      std::swap(Src[size_t(a)], Src[size_t(b)]);
      return;
    }
    All.push_back(TExchange{uint8_t(A), uint8_t(B)});
  };
  for (int32_t p = 1; p < N; p *= 2)
    for (int32_t k = p; k >= 1; k /= 2)
      for (int32_t j = k % p; j + k < N; j += 2 * k)
        for (int32_t i = 0; i < std::min(k, N - j - k); ++i)
          if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) Compare(i + j, i + j + k);
  TSelectionNetwork Net;
  Net.Result = Src[size_t(Rank)];
  if (Net.Result < 0) return Net;
  std::vector<bool> Needed(size_t(n), false);
  Needed[size_t(Net.Result)] = true;
  for (auto It = All.rbegin(); It != All.rend(); ++It)
    if (Needed[It->Low] || Needed[It->High]) {
      Needed[It->Low] = Needed[It->High] = true;
      Net.Steps.push_back(*It);
    }
  std::reverse(Net.Steps.begin(), Net.Steps.end());
  return Net;
}

typedef uint8_t TLanes __attribute__((vector_size(Lanes)));

// One output row: Rows are the window's padded rows, each readable for Width + HSize - 1 + Lanes
// bytes.
__attribute__((target_clones("avx2", "default"))) void SelectRow(const uint8_t* const* Rows, int32_t HSize,
                                                                 int32_t VSize, const TExchange* Steps,
                                                                 int32_t StepCount, int32_t Result, uint8_t* Out,
                                                                 int32_t Width) {
  TLanes V[MaxNetworkInputs];
  for (int32_t x = 0; x < Width; x += Lanes) {
    int32_t s = 0;
    for (int32_t k = 0; k < HSize; ++k)
      for (int32_t i = 0; i < VSize; ++i) std::memcpy(&V[s++], Rows[i] + x + k, Lanes);
    for (int32_t t = 0; t < StepCount; ++t) {
      const TLanes a = V[Steps[t].Low], b = V[Steps[t].High];
      V[Steps[t].Low] = a < b ? a : b;
      V[Steps[t].High] = a < b ? b : a;
    }
    std::memcpy(Out + x, &V[Result], size_t(std::min(Lanes, Width - x)));
  }
}

// The rank of every output pixel through the selection network of the window.
void MedianFilter8bitNetwork(TDIB& D, const TWindow& Win, int32_t Rank) {
  const TSelectionNetwork Net = BuildSelectionNetwork(Win.n, Rank);
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  if (Net.Result < 0) {
    for (int32_t y = 0; y < H; ++y) std::memset(D.ScanLine(y), 255, size_t(W));
    return;
  }
  TWindowRows Window = ImageRows(D, Win, 1, Lanes);
  for (int32_t y = 0; y < H; ++y, Window.Next())
    SelectRow(Window.Rows().data(), Win.HSize, Win.VSize, Net.Steps.data(), int32_t(Net.Steps.size()),
              Net.Result, D.ScanLine(y), W);
}

// As above with one histogram per class of Mask (0 or 1 per pixel); a pixel changes only when
// more than 85 per cent of its window shares its class.
void MedianFilterSelective8bitCore(TDIB& D, const TDIB& Mask, const TWindow& Win, int32_t Rank) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  TWindowRows Window = ImageRows(D, Win, 1);
  // The mask's classes, 0 or 1 a byte, padded and clamped like the pixels.
  std::vector<uint8_t> ClassRow(static_cast<size_t>(W));
  TWindowRows Classes(Win, W, H, 1, 0, [&](int32_t Row) -> const uint8_t* {
    for (int32_t x = 0; x < W; ++x) ClassRow[size_t(x)] = uint8_t(Mask.GetPixelValue(x, Row));
    return ClassRow.data();
  });
  TRankHistogram Hist[2];
  for (int32_t y = 0; y < H; ++y, Window.Next(), Classes.Next()) {
    const auto& Rows = Window.Rows();
    const auto& Cls = Classes.Rows();
    Hist[0].Clear();
    Hist[1].Clear();
    for (int32_t k = 0; k < Win.HSize; ++k)
      for (int32_t i = 0; i < Win.VSize; ++i) Hist[Cls[size_t(i)][k]].Add(Rows[size_t(i)][k]);
    uint8_t* Out = D.ScanLine(y);
    for (int32_t x = 0; x < W; ++x) {
      const TRankHistogram& Same = Hist[Cls[size_t(Win.hh)][x + Win.hw]];
      const int32_t l = Same.Count();
      // l > 0.85 n, exactly.
      if (int64_t(l) * 20 > int64_t(Win.n) * 17) Out[x] = Same.Select(std::min(Rank, l / 2));
      if (x + 1 == W) break;
      for (int32_t i = 0; i < Win.VSize; ++i) {
        Hist[Cls[size_t(i)][x]].Remove(Rows[size_t(i)][x]);
        Hist[Cls[size_t(i)][x + Win.HSize]].Add(Rows[size_t(i)][x + Win.HSize]);
      }
    }
  }
}

// The window colour with the least sum of squared distances to all window colours, the first
// in window order (columns left to right, each top to bottom) on ties. With the window sums S
// and Q of the channels and of their squares, that sum for colour c is n|c|^2 - 2 c.S + Q,
// exactly, so each colour costs one pass instead of n.
void MedianFilter24bitCore(TDIB& D, const TWindow& Win, bool White) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  TWindowRows Window = ImageRows(D, Win, 3);
  const int64_t n = Win.n;
  for (int32_t y = 0; y < H; ++y, Window.Next()) {
    const auto& Rows = Window.Rows();
    uint8_t* Out = D.ScanLine(y);
    int64_t S[3] = {0, 0, 0}, Q = 0;
    auto Column = [&](int32_t k, int64_t Sign) {
      for (const uint8_t* R : Rows) {
        const uint8_t* P = R + 3 * size_t(k);
        for (int c = 0; c < 3; ++c) {
          S[c] += Sign * P[c];
          Q += Sign * P[c] * P[c];
        }
      }
    };
    for (int32_t k = 0; k < Win.HSize; ++k) Column(k, 1);
    for (int32_t x = 0; x < W; ++x) {
      uint8_t* O = Out + 3 * size_t(x);
      if (White) {
        O[0] = O[1] = O[2] = 255;
      } else {
        const uint8_t* Best = nullptr;
        int64_t BestD = 0;
        for (int32_t k = x; k < x + Win.HSize; ++k)
          for (const uint8_t* R : Rows) {
            const uint8_t* P = R + 3 * size_t(k);
            const int64_t Dist = n * (int64_t(P[0]) * P[0] + int64_t(P[1]) * P[1] + int64_t(P[2]) * P[2]) -
                                 2 * (P[0] * S[0] + P[1] * S[1] + P[2] * S[2]) + Q;
            if (Best == nullptr || Dist < BestD) {
              Best = P;
              BestD = Dist;
            }
          }
        std::memcpy(O, Best, 3);
      }
      if (x + 1 == W) break;
      Column(x, -1);
      Column(x + Win.HSize, 1);
    }
  }
}

// Bias limited to -(HSize div 2) .. HSize div 2.
int32_t LimitBias(int32_t Bias, int32_t hw) { return std::clamp(Bias, -hw, hw); }

}  // namespace

void FilterOps::MedianFilter(int32_t HSize, int32_t VSize, int32_t Bias) {
  TDIB& D = self();
  D.RequireImage();
  if (D.PixelFormat() == pf8bit) D.MedianFilter8bit(HSize, VSize, Bias);
  else if (D.PixelFormat() == pf24bit) D.MedianFilter24bit(HSize, VSize, Bias);
}

void FilterOps::MedianFilterSelective(int32_t HSize, int32_t VSize, int32_t Bias) {
  TDIB& D = self();
  D.RequireImage();
  if (D.PixelFormat() == pf8bit) D.MedianFilterSelective8bit(HSize, VSize, Bias);
  else if (D.PixelFormat() == pf24bit) D.MedianFilter24bit(HSize, VSize, Bias);
}

void FilterOps::MedianFilter8bit(int32_t HSize, int32_t VSize, int32_t Bias) {
  TDIB& D = self();
  D.RequireFormat(pf8bit);
  const TWindow Win = MakeWindow(RaiseEven(HSize), RaiseEven(VSize));
  const int32_t Rank = Win.n / 2 + LimitBias(Bias, Win.hw);
  if (Win.n <= MaxNetworkInputs) MedianFilter8bitNetwork(D, Win, Rank);
  else MedianFilter8bitCore(D, Win, Rank);
}

void FilterOps::MedianFilterSelective8bit(int32_t HSize, int32_t VSize, int32_t Bias) {
  TDIB& D = self();
  D.RequireFormat(pf8bit);
  const TWindow Win = MakeWindow(RaiseEven(HSize), RaiseEven(VSize));
  auto Mask = D.Duplicate();
  Mask->AutoThreshold(tmOtsu, 0, 255, true, 0, 255);
  MedianFilterSelective8bitCore(D, *Mask, Win, Win.n / 2 + LimitBias(Bias, Win.hw));
}

void FilterOps::MedianFilter24bit(int32_t HSize, int32_t VSize, int32_t Bias) {
  TDIB& D = self();
  D.RequireFormat(pf24bit);
  // An even VSize is kept: the window then reaches one row further up than down.
  const TWindow Win = MakeWindow(RaiseEven(HSize), VSize);
  // Bias only tells whether a colour is chosen at all: a rank below 0 writes white.
  MedianFilter24bitCore(D, Win, int64_t(Win.n / 2) + Bias < 0);
}

void FilterOps::MajorityFilter(int32_t HSize, int32_t VSize) {
  TDIB& D = self();
  D.RequireImage();
  if (HSize < 1) HSize = 3;
  if (VSize < 1) VSize = 3;
  const TWindow Win = MakeWindow(RaiseEven(HSize), RaiseEven(VSize));
  const int32_t half = Win.n / 2;
  const int32_t V = D.GetWhiteValue();
  auto C = D.Duplicate();
  if (C->PixelFormat() != pf1bit) C->SetPixelFormat(pf1bit);
  const int32_t b = C->GetBlackValue(), w = C->GetWhiteValue();
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  const int32_t OutsideSum = chk::mul(Win.HSize, w);

  // Ring of VSize rows of window-wide row sums; a row outside the image sums HSize x w.
  std::vector<int32_t> Sums(size_t(W) * size_t(Win.VSize));
  std::vector<int32_t> Prefix(size_t(W) + 1);
  int32_t Head = 0;
  auto Load = [&](int32_t Row) {
    int32_t* S = Sums.data() + size_t(Head) * size_t(W);
    Head = (Head + 1) % Win.VSize;
    if (Row < 0 || Row >= H) {
      std::fill(S, S + W, OutsideSum);
      return;
    }
    for (int32_t x = 0; x < W; ++x) Prefix[size_t(x) + 1] = Prefix[size_t(x)] + C->GetPixelValue(x, Row);
    for (int32_t x = 0; x < W; ++x)
      S[x] = Prefix[size_t(std::min(W - 1, x + Win.hw)) + 1] - Prefix[size_t(std::max(0, x - Win.hw))];
  };
  for (int32_t i = 0; i < Win.VSize; ++i) Load(i - Win.hh);
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      int64_t f = 0;
      for (int32_t i = 0; i < Win.VSize; ++i) f += Sums[size_t(i) * size_t(W) + size_t(x)];
      if ((b == 1 && f < half) || (b == 0 && f > half)) D.SetPixelValue(x, y, V);
    }
    Load(y + 1 + Win.hh);
  }
}
