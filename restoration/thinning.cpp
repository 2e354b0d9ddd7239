// Thinning of black shapes to one-pixel lines (layer peeling with labels, and Zhang-Suen), and
// the outline of black shapes.
//
// Both thinnings keep their rules and their order of removal but only visit the pixels that can
// still change: the layer peeling, after its first round, the boundary pixels next to risen ones
// and the risen pixels next to cleared ones; the Zhang-Suen passes the black pixels whose
// neighbourhood changed since they were last judged.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "image/dibunit.h"
#include "rtl/checked.h"

namespace {

// ---- Layer thinning ------------------------------------------------------------------------

// The eight neighbours in ring order, starting at the top-left.
enum TNeighbour { nbNW, nbN, nbNE, nbE, nbSE, nbS, nbSW, nbW };
constexpr int32_t RingDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int32_t RingDy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

using TRing = std::array<int32_t, 8>;

// A work image of the thinning: one value per pixel, row by row.
template <class T>
class TPlane {
public:
  TPlane(int32_t W, int32_t H) : Width(W), Height(H), Values(size_t(W) * size_t(H), 0) {}
  T& operator()(int32_t x, int32_t y) { return Values[Index(x, y)]; }
  T operator()(int32_t x, int32_t y) const { return Values[Index(x, y)]; }
  const T* At(int32_t x, int32_t y) const { return &Values[Index(x, y)]; }
  bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < Width && y < Height; }
  // The whole 3 x 3 window lies inside.
  bool Inner(int32_t x, int32_t y) const { return x > 0 && y > 0 && x < Width - 1 && y < Height - 1; }

  const int32_t Width, Height;

private:
  size_t Index(int32_t x, int32_t y) const { return size_t(y) * size_t(Width) + size_t(x); }
  std::vector<T> Values;
};

using TLevelPlane = TPlane<uint8_t>;    // 0 .. Limit + 1
using TLabelPlane = TPlane<uint16_t>;   // the round counter, kept below 65536
using TCodePlane = TPlane<uint8_t>;     // 1 .. 7

// The ring read straight from the plane, for a pixel whose window lies inside.
template <class T>
TRing InnerRing(const TPlane<T>& P, int32_t x, int32_t y) {
  const T* C = P.At(x, y);
  const ptrdiff_t S = P.Width;
  return {C[-S - 1], C[-S], C[-S + 1], C[1], C[S + 1], C[S], C[S - 1], C[-1]};
}

// Neighbour values of (x, y); a neighbour outside the image takes the pixel's own value.
template <class T>
TRing LoadNeighbourValues(const TPlane<T>& P, int32_t x, int32_t y) {
  if (P.Inner(x, y)) return InnerRing(P, x, y);
  TRing R;
  for (int n = 0; n < 8; ++n) {
    const int32_t nx = x + RingDx[n], ny = y + RingDy[n];
    R[size_t(n)] = P.Inside(nx, ny) ? P(nx, ny) : P(x, y);
  }
  return R;
}

// The 3 x 3 window as 0/1 flags; cells outside the image count as 0, as background.
template <class T>
TRing LoadWindowFlags(const TPlane<T>& P, int32_t x, int32_t y) {
  TRing F;
  if (P.Inner(x, y)) {
    F = InnerRing(P, x, y);
    for (int32_t& v : F) v = v != 0;
    return F;
  }
  for (int n = 0; n < 8; ++n) {
    const int32_t nx = x + RingDx[n], ny = y + RingDy[n];
    F[size_t(n)] = P.Inside(nx, ny) && P(nx, ny) != 0 ? 1 : 0;
  }
  return F;
}
TRing LoadLabelWindowFlags(const TLabelPlane& Label, int32_t x, int32_t y) { return LoadWindowFlags(Label, x, y); }
TRing LoadCodeWindowFlags(const TCodePlane& Code, int32_t x, int32_t y) { return LoadWindowFlags(Code, x, y); }

// Changes between zero and non-zero once around the ring.
int32_t CrossingNumber(const TRing& R) {
  int32_t Count = 0;
  for (size_t n = 0; n < 8; ++n) Count += (R[n] == 0) != (R[(n + 1) % 8] == 0);
  return Count;
}

// Every pixel of the window clipped to the image is set.
bool WindowAllSet(const TLevelPlane& Level, int32_t x, int32_t y) {
  if (Level.Inner(x, y)) {
    const TRing R = InnerRing(Level, x, y);
    return std::none_of(R.begin(), R.end(), [](int32_t v) { return v == 0; });
  }
  for (int32_t dy = -1; dy <= 1; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx)
      if (Level.Inside(x + dx, y + dy) && Level(x + dx, y + dy) == 0) return false;
  return true;
}

int32_t CountOpenCorners(const TRing& F) {
  return F[nbN] * F[nbW] * (1 - F[nbNW]) + F[nbN] * F[nbE] * (1 - F[nbNE]) + F[nbS] * F[nbE] * (1 - F[nbSE]) +
         F[nbS] * F[nbW] * (1 - F[nbSW]);
}

bool IsLocalMaximum(const TCodePlane& Code, int32_t x, int32_t y) {
  const TRing R = LoadNeighbourValues(Code, x, y);
  return std::all_of(R.begin(), R.end(), [&](int32_t v) { return Code(x, y) >= v; });
}

bool HasOneNeighbour(const TRing& F) { return std::count(F.begin(), F.end(), 1) == 1; }

int32_t EdgeFlags(const TRing& F) { return F[nbN] + F[nbE] + F[nbS] + F[nbW]; }

// A pixel on the boundary whose removal keeps its neighbours joined.
bool Deletable(const TLevelPlane& Level, int32_t x, int32_t y) {
  const TRing R = LoadNeighbourValues(Level, x, y);
  return CrossingNumber(R) == 2 && R[nbN] * R[nbW] * R[nbS] * R[nbE] == 0;
}

struct TPixel {
  int32_t x, y;
};

struct TThinWork {
  TThinWork(int32_t W, int32_t H)
      : Level(W, H), Label(W, H), Code(W, H), ZoneLo(size_t(H), INT32_MAX), ZoneHi(size_t(H), -1) {}
  TLevelPlane Level;
  TLabelPlane Label;
  TCodePlane Code;
  int32_t Round = 1;  // the level counter
  int32_t Limit = 4;
  // A pixel rises only while its whole window is set, and pixels are only ever cleared, so every
  // round's risen pixels are among the first round's; and one that rose last round stays risen
  // unless a pixel of its window was cleared. Risen pixels keep their raised level from round to
  // round (only its being non-zero is read between rounds) and are counted.
  std::vector<TPixel> FirstRisen;
  int64_t RisenCount = 0;
  std::vector<TPixel> Cleared;  // by the last peeling
  // From the second round on, the pixels that are set, have not risen and touch a risen pixel,
  // in raster order: the only ones whose level can pass 1, so the only ones the propagation and
  // the peeling can change. In the first round, which reaches further, a zone of rows and columns
  // within Limit - 1 of a risen pixel serves instead.
  std::vector<TPixel> Band;
  std::vector<int32_t> ZoneLo, ZoneHi;
  int32_t ZoneTop = 0, ZoneBottom = -1;

  uint8_t RisenLevel() const { return uint8_t(Limit + 1); }
};

// Eight levels from x on are all 0.
inline bool EightClear(const uint8_t* Row, int32_t x) {
  uint64_t Word;
  std::memcpy(&Word, Row + x, 8);
  return Word == 0;
}

// Visits the set pixels of columns Lo .. Hi of row y, forward or backward, passing over empty
// stretches a word at a time.
template <class Fn>
void ForEachSetInRow(const TLevelPlane& Level, int32_t y, int32_t Lo, int32_t Hi, bool Backward, Fn&& Visit) {
  const uint8_t* Row = Level.At(0, y);
  if (!Backward) {
    for (int32_t x = Lo; x <= Hi;) {
      if (x + 7 <= Hi && EightClear(Row, x)) {
        x += 8;
        continue;
      }
      if (Row[x] != 0) Visit(x, y);
      ++x;
    }
  } else {
    for (int32_t x = Hi; x >= Lo;) {
      if (x - 7 >= Lo && EightClear(Row, x - 7)) {
        x -= 8;
        continue;
      }
      if (Row[x] != 0) Visit(x, y);
      --x;
    }
  }
}

// Visits the set pixels of the level image in raster order.
template <class Fn>
void ForEachSet(const TLevelPlane& Level, Fn&& Visit) {
  for (int32_t y = 0; y < Level.Height; ++y) ForEachSetInRow(Level, y, 0, Level.Width - 1, false, Visit);
}

// Visits the set pixels that the round's propagation and peeling can change, in raster order or
// from the bottom-right backwards; those passes leave pixels of level 0 alone.
template <class Fn>
void ZoneRaster(const TThinWork& K, bool Backward, Fn&& Visit) {
  if (K.Round > 1) {
    auto Each = [&](const TPixel& P) {
      if (K.Level(P.x, P.y) != 0) Visit(P.x, P.y);
    };
    if (!Backward) std::for_each(K.Band.begin(), K.Band.end(), Each);
    else std::for_each(K.Band.rbegin(), K.Band.rend(), Each);
  } else if (!Backward) {
    for (int32_t y = K.ZoneTop; y <= K.ZoneBottom; ++y)
      ForEachSetInRow(K.Level, y, K.ZoneLo[size_t(y)], K.ZoneHi[size_t(y)], false, Visit);
  } else {
    for (int32_t y = K.ZoneBottom; y >= K.ZoneTop; --y)
      ForEachSetInRow(K.Level, y, K.ZoneLo[size_t(y)], K.ZoneHi[size_t(y)], true, Visit);
  }
}

// Calls Visit for each neighbour of (x, y) inside the image.
template <class Fn>
void ForEachNeighbour(const TLevelPlane& Level, int32_t x, int32_t y, Fn&& Visit) {
  for (int n = 0; n < 8; ++n) {
    const int32_t nx = x + RingDx[n], ny = y + RingDy[n];
    if (Level.Inside(nx, ny)) Visit(nx, ny);
  }
}

bool TouchesRisen(const TThinWork& K, int32_t x, int32_t y) {
  if (K.Level.Inner(x, y)) {
    const TRing R = InnerRing(K.Level, x, y);
    return std::find(R.begin(), R.end(), K.RisenLevel()) != R.end();
  }
  bool Touches = false;
  ForEachNeighbour(K.Level, x, y, [&](int32_t nx, int32_t ny) { Touches = Touches || K.Level(nx, ny) == K.RisenLevel(); });
  return Touches;
}

// The first round judges every set pixel: it rises when its window is all set, otherwise it is
// on the boundary and gets its label. A rising leaves every window as set as it was, so the
// pixels can be judged in any order.
bool MarkFirstInteriorLevel(TThinWork& K) {
  ForEachSet(K.Level, [&](int32_t x, int32_t y) {
    if (WindowAllSet(K.Level, x, y)) {
      K.Level(x, y) = K.RisenLevel();
      K.FirstRisen.push_back({x, y});
    } else {
      K.Label(x, y) = uint16_t(K.Round);
    }
  });
  K.RisenCount = int64_t(K.FirstRisen.size());
  return K.RisenCount > 0;
}

// Later rounds: the risen pixels next to a cleared one fall to the boundary and get their label;
// the others rise again. Returns them in Fallen.
bool MarkInteriorLevel(TThinWork& K, uint8_t LastRisenLevel, std::vector<TPixel>& Fallen) {
  if (K.Round == 1) return MarkFirstInteriorLevel(K);
  Fallen.clear();
  for (const TPixel& C : K.Cleared)
    ForEachNeighbour(K.Level, C.x, C.y, [&](int32_t x, int32_t y) {
      if (K.Level(x, y) != LastRisenLevel) return;
      K.Level(x, y) = 1;
      K.Label(x, y) = uint16_t(K.Round);
      Fallen.push_back({x, y});
    });
  K.RisenCount -= int64_t(Fallen.size());
  if (LastRisenLevel != K.RisenLevel())
    for (const TPixel& P : K.FirstRisen)
      if (K.Level(P.x, P.y) == LastRisenLevel) K.Level(P.x, P.y) = K.RisenLevel();
  return K.RisenCount > 0;
}

// Levels back to 1 for the pixels that rose in the last round.
void SettleRisen(TThinWork& K) {
  for (const TPixel& P : K.FirstRisen)
    if (K.Level(P.x, P.y) > 1) K.Level(P.x, P.y) = 1;
}

// The band of a later round: of the last band and the pixels that fell this round, those still
// set next to a risen pixel. A pixel that touches no risen pixel never will again.
void MarkBand(TThinWork& K, const std::vector<TPixel>& Fallen) {
  std::vector<TPixel> Band;
  auto Keep = [&](const TPixel& P) {
    if (K.Level(P.x, P.y) != 0 && TouchesRisen(K, P.x, P.y)) Band.push_back(P);
  };
  std::for_each(K.Band.begin(), K.Band.end(), Keep);
  std::for_each(Fallen.begin(), Fallen.end(), Keep);
  std::sort(Band.begin(), Band.end(), [](const TPixel& a, const TPixel& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  K.Band = std::move(Band);
}

// The zone of the first round.
void MarkZone(TThinWork& K) {
  const int32_t d = K.Limit - 1, W = K.Level.Width, H = K.Level.Height;
  K.ZoneTop = H;
  K.ZoneBottom = -1;
  for (const TPixel& P : K.FirstRisen) {
    const int32_t Top = std::max(P.y - d, 0), Bottom = std::min(P.y + d, H - 1);
    const int32_t Lo = std::max(P.x - d, 0), Hi = std::min(P.x + d, W - 1);
    for (int32_t y = Top; y <= Bottom; ++y) {
      K.ZoneLo[size_t(y)] = std::min(K.ZoneLo[size_t(y)], Lo);
      K.ZoneHi[size_t(y)] = std::max(K.ZoneHi[size_t(y)], Hi);
    }
    K.ZoneTop = std::min(K.ZoneTop, Top);
    K.ZoneBottom = std::max(K.ZoneBottom, Bottom);
  }
  // The first band, for the second round.
  K.Band.clear();
  ZoneRaster(K, false, [&](int32_t x, int32_t y) {
    if (K.Level(x, y) == 1 && TouchesRisen(K, x, y)) K.Band.push_back({x, y});
  });
}

// Each pixel of level 1 .. Top takes the greatest of its level and the given neighbours' levels
// minus 1; a neighbour outside the image adds nothing.
void PropagateLevels(TThinWork& K, bool Backward, int32_t Top, const std::array<TNeighbour, 4>& From) {
  std::array<ptrdiff_t, 4> Offset;
  for (size_t i = 0; i < 4; ++i) Offset[i] = ptrdiff_t(RingDy[From[i]]) * K.Level.Width + RingDx[From[i]];
  ZoneRaster(K, Backward, [&](int32_t x, int32_t y) {
    uint8_t& L = K.Level(x, y);
    if (L < 1 || L > Top) return;
    int32_t Max = L;
    if (K.Level.Inner(x, y)) {
      for (ptrdiff_t o : Offset) Max = std::max(Max, (&L)[o] - 1);
    } else {
      for (TNeighbour n : From) {
        const int32_t nx = x + RingDx[n], ny = y + RingDy[n];
        if (K.Level.Inside(nx, ny)) Max = std::max(Max, K.Level(nx, ny) - 1);
      }
    }
    L = uint8_t(Max);
  });
}
void PropagateLevelsForward(TThinWork& K) { PropagateLevels(K, false, K.Limit, {nbNW, nbN, nbNE, nbW}); }
void PropagateLevelsBackward(TThinWork& K) { PropagateLevels(K, true, K.Limit - 1, {nbE, nbSE, nbS, nbSW}); }

// Returns how many pixels it cleared. The risen pixels keep their level (see TThinWork).
int64_t PeelLevelStep(TThinWork& K) {
  K.Cleared.clear();
  auto Clear = [&](int32_t x, int32_t y) {
    K.Level(x, y) = 0;
    K.Label(x, y) = 0;
    K.Cleared.push_back({x, y});
  };
  ZoneRaster(K, false, [&](int32_t x, int32_t y) {
    const int32_t L = K.Level(x, y);
    if (L >= 2 && L <= K.Limit && Deletable(K.Level, x, y)) Clear(x, y);
  });
  ZoneRaster(K, true, [&](int32_t x, int32_t y) {
    const int32_t L = K.Level(x, y);
    if (L <= 1 || L > K.Limit) return;
    if (Deletable(K.Level, x, y)) Clear(x, y);
    else K.Level(x, y) = 1;
  });
  return int64_t(K.Cleared.size());
}

void WriteNeighbourCodes(TThinWork& K) {
  ForEachSet(K.Level, [&](int32_t x, int32_t y) {
    const TRing R = LoadNeighbourValues(K.Level, x, y);
    K.Code(x, y) = uint8_t(1 + 2 * (R[nbN] + R[nbW]) + R[nbE] + R[nbS]);
  });
}

// Codes and labels are only ever non-zero where the level is, so the set pixels are the ones
// to visit.
void PruneCodePixels(TThinWork& K) {
  WriteNeighbourCodes(K);
  ForEachSet(K.Level, [&](int32_t x, int32_t y) {
    if (K.Code(x, y) == 0 || IsLocalMaximum(K.Code, x, y)) return;
    const TRing F = LoadCodeWindowFlags(K.Code, x, y);
    const int32_t Edges = EdgeFlags(F);
    if (Edges == 4) return;
    bool Clear = false;
    switch (CrossingNumber(LoadNeighbourValues(K.Code, x, y))) {
      case 2: Clear = !HasOneNeighbour(F); break;
      case 4: Clear = CountOpenCorners(F) == 1 && Edges < 3; break;
      case 6: Clear = Edges == 3; break;
      default: break;
    }
    if (Clear) K.Code(x, y) = 0, K.Label(x, y) = 0;
  });
}

void RemoveCornerPixels(TThinWork& K) {
  ForEachSet(K.Level, [&](int32_t x, int32_t y) {
    if (K.Label(x, y) == 0) return;
    const TRing R = LoadNeighbourValues(K.Label, x, y);
    if (R[nbN] != 0 && R[nbW] != 0 && R[nbS] != 0 && R[nbE] != 0) return;
    const TRing F = LoadLabelWindowFlags(K.Label, x, y);
    const int32_t N = F[nbN], E = F[nbE], S = F[nbS], W = F[nbW];
    if (E * S * (N + W - F[nbNW] + 1) > 0 || W * S * (N + E - F[nbNE] + 1) > 0 ||
        W * N * (E + S - F[nbSE] + 1) > 0 || N * E * (W + S - F[nbSW] + 1) > 0)
      K.Label(x, y) = 0;
  });
}

// Gives Labels a new pf16bit image holding the plane (New leaves it zero).
void WriteLabels(TDIB& Labels, const TLabelPlane& Label, int32_t XRes, int32_t YRes) {
  Labels.New(Label.Width, Label.Height, pf16bit, XRes, YRes);
  for (int32_t y = 0; y < Label.Height; ++y)
    for (int32_t x = 0; x < Label.Width; ++x)
      if (Label(x, y) != 0) Labels.SetPixelValue(x, y, Label(x, y));
}

// Writes a 1-bit row from one value per pixel (non-zero: black), keeping the bits past the width.
template <class T>
void PackRow(uint8_t* Dst, const T* Black, int32_t W, int32_t BlackValue, int32_t WhiteValue) {
  const uint8_t BlackFill = BlackValue != 0 ? 0xFF : 0, WhiteFill = WhiteValue != 0 ? 0xFF : 0;
  for (int32_t x0 = 0; x0 < W; x0 += 8) {
    const int32_t n = std::min(8, W - x0);
    uint8_t Mask = 0;
    T Eight[8] = {};
    std::memcpy(Eight, Black + x0, sizeof(T) * size_t(n));
    uint64_t Any[sizeof(Eight) / 8];
    std::memcpy(Any, Eight, sizeof(Eight));
    if (std::any_of(std::begin(Any), std::end(Any), [](uint64_t v) { return v != 0; }))
      for (int32_t k = 0; k < n; ++k) Mask = uint8_t(Mask | (Eight[k] != 0 ? 0x80 >> k : 0));
    const uint8_t Used = uint8_t(0xFF00 >> n);
    const uint8_t Bits = uint8_t((Mask & BlackFill) | (~Mask & WhiteFill));
    uint8_t& D = Dst[x0 >> 3];
    D = uint8_t((D & ~Used) | (Bits & Used));
  }
}

// One byte per pixel from a 1-bit row: 1 where the raw bit is Value. Bytes past the width may
// be written up to the next multiple of 8.
void UnpackRow(const uint8_t* Src, uint8_t* Dst, int32_t W, int32_t Value) {
  static const auto Spread = [] {
    std::array<uint64_t, 256> T{};
    for (uint32_t b = 0; b < 256; ++b)
      for (int k = 0; k < 8; ++k) T[b] |= uint64_t((b >> (7 - k)) & 1u) << (8 * k);
    return T;
  }();
  const uint8_t Flip = Value != 0 ? 0 : 0xFF;
  for (int32_t x0 = 0; x0 < W; x0 += 8) {
    const uint64_t Bytes = Spread[uint8_t(Src[x0 >> 3] ^ Flip)];
    std::memcpy(Dst + x0, &Bytes, size_t(std::min(8, W - x0)));
  }
}

// Sets the level image from Self: 1 where the pixel is not exactly white; says whether any is.
bool ReadForeground(const TDIB& Img, TLevelPlane& Level, int32_t White) {
  bool AnyWhite = false;
  for (int32_t y = 0; y < Level.Height; ++y) {
    uint8_t* Row = &Level(0, y);
    const uint8_t* Src = Img.ScanLine(y);
    const int32_t W = Level.Width;
    if (Img.PixelFormat() == pf1bit) {
      UnpackRow(Src, Row, W, White != 0 ? 0 : 1);
    } else if (Img.PixelFormat() == pf8bit) {
      for (int32_t x = 0; x < W; ++x) Row[x] = Src[x] != White;
    } else {
      for (int32_t x = 0; x < W; ++x) Row[x] = Img.GetPixelValue(x, y) != White;
    }
    AnyWhite = AnyWhite || std::find(Row, Row + W, 0) != Row + W;
  }
  return AnyWhite;
}

// Writes Self back: black where the label is set, white elsewhere.
void WriteSkeleton(TDIB& Img, const TLabelPlane& Label, int32_t Black, int32_t White) {
  for (int32_t y = 0; y < Label.Height; ++y) {
    uint8_t* Dst = Img.ScanLine(y);
    const uint16_t* Row = Label.At(0, y);
    if (Img.PixelFormat() == pf1bit) {
      PackRow(Dst, Row, Label.Width, Black, White);
    } else if (Img.PixelFormat() == pf8bit) {
      for (int32_t x = 0; x < Label.Width; ++x) Dst[x] = uint8_t(Row[x] != 0 ? Black : White);
    } else {
      for (int32_t x = 0; x < Label.Width; ++x) Img.SetPixelValue(x, y, Row[x] != 0 ? Black : White);
    }
  }
}

// ---- Zhang-Suen thinning ---------------------------------------------------------------------

// A neighbourhood as eight bits, 1 for black: N, NE, E, SE, S, SW, W, NW from the low bit on.
enum { zsN, zsNE, zsE, zsSE, zsS, zsSW, zsW, zsNW };

constexpr int32_t Neighbour(uint32_t Ring, int n) { return int32_t((Ring >> n) & 1u); }

constexpr int32_t CountBlackNeighbours(uint32_t Ring) { return std::popcount(Ring & 0xFFu); }

constexpr int32_t CountZeroOneTransitions(uint32_t Ring) {
  int32_t Count = 0;
  for (int n = 0; n < 8; ++n) Count += Neighbour(Ring, n) == 0 && Neighbour(Ring, (n + 1) % 8) == 1;
  return Count;
}

// The centre pixel's own colour is not part of the test.
constexpr bool ThinMarks(uint32_t Ring, bool FirstPass) {
  const int32_t B = CountBlackNeighbours(Ring);
  if (B < 2 || B > 6 || CountZeroOneTransitions(Ring) != 1) return false;
  const int32_t N = Neighbour(Ring, zsN), E = Neighbour(Ring, zsE), S = Neighbour(Ring, zsS), W = Neighbour(Ring, zsW);
  return FirstPass ? N * E * S == 0 && E * S * W == 0 : N * E * W == 0 && N * S * W == 0;
}

// Clean-up table: row NW·8 + W·4 + SW·2 + S, column SE·8 + E·4 + NE·2 + N; '1' whitens the centre.
constexpr const char* CleanUpTable[16] = {
    "0001011100001111", "0000101110001111", "0000000000000000", "1000111110001111",
    "0101000100000101", "1001001011011010", "1101010100000101", "1101101011011010",
    "0101010100000101", "0000010100000101", "0000000000000000", "0000010100000101",
    "1101010100000101", "1101101011011010", "1101010100000101", "1101101011011010",
};

constexpr bool CleanUpWhitens(uint32_t Ring) {
  const int32_t Row = Neighbour(Ring, zsNW) * 8 + Neighbour(Ring, zsW) * 4 + Neighbour(Ring, zsSW) * 2 + Neighbour(Ring, zsS);
  const int32_t Column = Neighbour(Ring, zsSE) * 8 + Neighbour(Ring, zsE) * 4 + Neighbour(Ring, zsNE) * 2 + Neighbour(Ring, zsN);
  return CleanUpTable[Row][Column] == '1';
}

// The three rules looked up by neighbourhood.
struct TRingTables {
  std::array<bool, 256> FirstPass{}, SecondPass{}, CleanUp{};
};
constexpr TRingTables MakeRingTables() {
  TRingTables T;
  for (uint32_t r = 0; r < 256; ++r) {
    T.FirstPass[r] = ThinMarks(r, true);
    T.SecondPass[r] = ThinMarks(r, false);
    T.CleanUp[r] = CleanUpWhitens(r);
  }
  return T;
}
constexpr TRingTables RingTables = MakeRingTables();

// The picture as one byte per pixel, 1 for black, inside a white frame one pixel wide; with the
// black pixels still to be judged by each sub-iteration.
class TZhangSuenWork {
public:
  TZhangSuenWork(int32_t W, int32_t H)
      : Width(W), Height(H), Stride(ptrdiff_t(W) + 2), Px(size_t(Stride) * (size_t(H) + 2), 0), Flags(Px.size(), 0) {}

  uint8_t* Row(int32_t PaddedY) { return &Px[size_t(PaddedY) * size_t(Stride)]; }

  uint32_t Ring(size_t i) const {
    const uint8_t* C = &Px[i];
    const ptrdiff_t S = Stride;
    return uint32_t(C[-S]) | uint32_t(C[-S + 1]) << 1 | uint32_t(C[1]) << 2 | uint32_t(C[S + 1]) << 3 |
           uint32_t(C[S]) << 4 | uint32_t(C[S - 1]) << 5 | uint32_t(C[-1]) << 6 | uint32_t(C[-S - 1]) << 7;
  }

  // A black pixel deleted by neither sub-iteration stays until a neighbour goes, so the first
  // to judge are the black pixels that touch white.
  void FindBorder() {
    for (int32_t y = 1; y <= Height; ++y) {
      const size_t Base = size_t(y) * size_t(Stride);
      for (int32_t x = 1; x <= Width; ++x)
        if (Px[Base + size_t(x)] != 0 && Ring(Base + size_t(x)) != 0xFF) Enlist(Base + size_t(x));
    }
  }

  // One sub-iteration: marks from the picture as it stands, then deletes; returns how many.
  size_t SubIteration(uint8_t Pass, const std::array<bool, 256>& Marks) {
    Deleted.clear();
    for (size_t i : Active) {
      if ((Flags[i] & Pass) == 0) continue;
      if (Marks[Ring(i)]) Deleted.push_back(i);
      else Flags[i] = uint8_t(Flags[i] & ~Pass);
    }
    for (size_t i : Deleted) {
      Px[i] = 0;
      Flags[i] = 0;
    }
    const ptrdiff_t S = Stride;
    const ptrdiff_t Around[8] = {-S - 1, -S, -S + 1, -1, 1, S - 1, S, S + 1};
    for (size_t i : Deleted)
      for (ptrdiff_t o : Around) {
        const size_t j = size_t(ptrdiff_t(i) + o);
        if (Px[j] != 0) Enlist(j);
      }
    size_t Kept = 0;
    for (size_t i : Active) {
      if ((Flags[i] & BothPasses) != 0) Active[Kept++] = i;
      else Flags[i] = 0;
    }
    Active.resize(Kept);
    return Deleted.size();
  }

  // The clean-up pass in raster order, each pixel seeing the whitenings before it; the outermost
  // rows and columns of the picture stay.
  void CleanUp() {
    for (int32_t y = 2; y <= Height - 1; ++y) {
      const size_t Base = size_t(y) * size_t(Stride);
      for (int32_t x = 2; x <= Width - 1; ++x)
        if (Px[Base + size_t(x)] != 0 && RingTables.CleanUp[Ring(Base + size_t(x))]) Px[Base + size_t(x)] = 0;
    }
  }

  const int32_t Width, Height;
  const ptrdiff_t Stride;

private:
  static constexpr uint8_t FirstPass = 1, SecondPass = 2, BothPasses = 3, Listed = 4;

  void Enlist(size_t i) {
    if ((Flags[i] & Listed) == 0) Active.push_back(i);
    Flags[i] = BothPasses | Listed;
  }

  std::vector<uint8_t> Px;
  std::vector<uint8_t> Flags;  // the passes still to judge the pixel, and whether it is listed
  std::vector<size_t> Active, Deleted;

public:
  size_t FirstSubIteration() { return SubIteration(FirstPass, RingTables.FirstPass); }
  size_t SecondSubIteration() { return SubIteration(SecondPass, RingTables.SecondPass); }
};

}  // namespace

// ---- Operations of TDIB ----------------------------------------------------------------------

void RestorationOps::ThinCHR(TDIB* Labels) {
  TDIB& Img = self();
  const int32_t W = int32_t(chk::last(Img.Width())) + 1;
  const int32_t H = int32_t(chk::last(Img.Height())) + 1;
  const int32_t White = Img.GetWhiteValue(), Black = Img.GetBlackValue();
  TThinWork K(W, H);
  const bool AnyWhite = ReadForeground(Img, K.Level, White);

  if (!AnyWhite) {
    // With no background every pixel would rise in every round for ever: the whole image is
    // one shape of depth 1.
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) K.Label(x, y) = 1;
  } else {
    std::vector<TPixel> Fallen;
    for (;; ++K.Round) {
      const uint8_t LastRisenLevel = K.RisenLevel();
      if (K.Round > 1) K.Limit = 2;
      if (!MarkInteriorLevel(K, LastRisenLevel, Fallen)) break;
      if (K.Round == 1) MarkZone(K);
      else MarkBand(K, Fallen);
      PropagateLevelsForward(K);
      PropagateLevelsBackward(K);
      // From the second round on the rounds are alike: one that peels nothing would repeat
      // for ever.
      if (PeelLevelStep(K) == 0 && K.Round > 1) {
        SettleRisen(K);
        break;
      }
      chk::narrow<uint16_t>(K.Round + 1);
    }
    PruneCodePixels(K);
    RemoveCornerPixels(K);
  }

  WriteSkeleton(Img, K.Label, Black, White);
  if (Labels) WriteLabels(*Labels, K.Label, Img.XResolution(), Img.YResolution());
}

void RestorationOps::Thin(bool Retain8Connection) {
  TDIB& Img = self();
  if (Img.Width() == 0 || Img.Height() == 0) return;
  Img.RequireFormat(pf1bit);
  const int32_t W = int32_t(Img.Width()), H = int32_t(Img.Height());
  const int32_t Black = Img.GetBlackValue(), White = Img.GetWhiteValue();

  TZhangSuenWork Z(W, H);
  // The black pixels are carried over whatever the palette.
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* Src = Img.ScanLine(y);
    uint8_t* Dst = Z.Row(y + 1) + 1;
    UnpackRow(Src, Dst, W, Black);
  }
  Z.FindBorder();
  for (;;) {
    const size_t D1 = Z.FirstSubIteration();
    const size_t D2 = Z.SecondSubIteration();
    if (D1 + D2 == 0) break;
  }
  if (Retain8Connection) Z.CleanUp();
  for (int32_t y = 0; y < H; ++y) PackRow(Img.ScanLine(y), Z.Row(y + 1) + 1, W, Black, White);
}

void RestorationOps::Outline(bool NoStrong) {
  TDIB& Img = self();
  const int32_t W1 = int32_t(chk::last(Img.Width())), H1 = int32_t(chk::last(Img.Height()));
  const std::unique_ptr<TDIB> Copy = Img.Duplicate();
  const int32_t Black = Copy->GetBlackValue(), White = Copy->GetWhiteValue();
  Img.BlankAll();
  for (int32_t y = 0; y <= H1; ++y)
    for (int32_t x = 0; x <= W1; ++x) {
      if (Copy->GetPixelValue(x, y) != Black) continue;
      bool Keep = x == 0 || y == 0 || x == W1 || y == H1;
      for (int n = 0; n < 8 && !Keep; ++n) {
        const bool Diagonal = RingDx[n] != 0 && RingDy[n] != 0;
        if (Diagonal && NoStrong) continue;
        Keep = Copy->GetPixelValue(x + RingDx[n], y + RingDy[n]) == White;
      }
      if (Keep) Img.SetPixelValue(x, y, Black);
    }
}
