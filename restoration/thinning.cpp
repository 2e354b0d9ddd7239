// Thinning of black shapes to one-pixel lines (layer peeling with labels, and Zhang-Suen), and
// the outline of black shapes.
#include <algorithm>
#include <array>
#include <cstdint>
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
class TPlane {
public:
  TPlane(int32_t W, int32_t H) : Width(W), Height(H), Values(size_t(W) * size_t(H), 0) {}
  int32_t& operator()(int32_t x, int32_t y) { return Values[size_t(y) * size_t(Width) + size_t(x)]; }
  int32_t operator()(int32_t x, int32_t y) const { return Values[size_t(y) * size_t(Width) + size_t(x)]; }
  bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < Width && y < Height; }

  const int32_t Width, Height;

private:
  std::vector<int32_t> Values;
};

// Neighbour values of (x, y); a neighbour outside the image takes the pixel's own value.
TRing LoadNeighbourValues(const TPlane& P, int32_t x, int32_t y) {
  TRing R;
  for (int n = 0; n < 8; ++n) {
    const int32_t nx = x + RingDx[n], ny = y + RingDy[n];
    R[size_t(n)] = P.Inside(nx, ny) ? P(nx, ny) : P(x, y);
  }
  return R;
}

// The 3 x 3 window as 0/1 flags; cells outside the image count as 0, as background.
TRing LoadWindowFlags(const TPlane& P, int32_t x, int32_t y) {
  TRing F;
  for (int n = 0; n < 8; ++n) {
    const int32_t nx = x + RingDx[n], ny = y + RingDy[n];
    F[size_t(n)] = P.Inside(nx, ny) && P(nx, ny) != 0 ? 1 : 0;
  }
  return F;
}
TRing LoadLabelWindowFlags(const TPlane& Label, int32_t x, int32_t y) { return LoadWindowFlags(Label, x, y); }
TRing LoadCodeWindowFlags(const TPlane& Code, int32_t x, int32_t y) { return LoadWindowFlags(Code, x, y); }

// Changes between zero and non-zero once around the ring.
int32_t CrossingNumber(const TRing& R) {
  int32_t Count = 0;
  for (size_t n = 0; n < 8; ++n) Count += (R[n] == 0) != (R[(n + 1) % 8] == 0);
  return Count;
}

// Every pixel of the window clipped to the image is set.
bool WindowAllSet(const TPlane& Level, int32_t x, int32_t y) {
  for (int32_t dy = -1; dy <= 1; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx)
      if (Level.Inside(x + dx, y + dy) && Level(x + dx, y + dy) == 0) return false;
  return true;
}

int32_t CountOpenCorners(const TRing& F) {
  return F[nbN] * F[nbW] * (1 - F[nbNW]) + F[nbN] * F[nbE] * (1 - F[nbNE]) + F[nbS] * F[nbE] * (1 - F[nbSE]) +
         F[nbS] * F[nbW] * (1 - F[nbSW]);
}

bool IsLocalMaximum(const TPlane& Code, int32_t x, int32_t y) {
  const TRing R = LoadNeighbourValues(Code, x, y);
  return std::all_of(R.begin(), R.end(), [&](int32_t v) { return Code(x, y) >= v; });
}

bool HasOneNeighbour(const TRing& F) { return std::count(F.begin(), F.end(), 1) == 1; }

int32_t EdgeFlags(const TRing& F) { return F[nbN] + F[nbE] + F[nbS] + F[nbW]; }

// A pixel on the boundary whose removal keeps its neighbours joined.
bool Deletable(const TPlane& Level, int32_t x, int32_t y) {
  const TRing R = LoadNeighbourValues(Level, x, y);
  return CrossingNumber(R) == 2 && int64_t(R[nbN]) * R[nbW] * R[nbS] * R[nbE] == 0;
}

// Visits every pixel in raster order, or from the bottom-right backwards.
template <class Fn>
void Raster(const TPlane& P, bool Backward, Fn&& Visit) {
  if (!Backward) {
    for (int32_t y = 0; y < P.Height; ++y)
      for (int32_t x = 0; x < P.Width; ++x) Visit(x, y);
  } else {
    for (int32_t y = P.Height - 1; y >= 0; --y)
      for (int32_t x = P.Width - 1; x >= 0; --x) Visit(x, y);
  }
}

struct TThinWork {
  TThinWork(int32_t W, int32_t H) : Level(W, H), Label(W, H), Code(W, H) {}
  TPlane Level, Label, Code;
  int32_t Round = 1;  // the level counter
  int32_t Limit = 4;
};

bool MarkInteriorLevel(TThinWork& K) {
  bool Rose = false;
  Raster(K.Level, false, [&](int32_t x, int32_t y) {
    if (K.Level(x, y) == 0) return;
    if (WindowAllSet(K.Level, x, y)) {
      K.Level(x, y) = K.Limit + 1;
      Rose = true;
    } else if (K.Label(x, y) == 0) {
      K.Label(x, y) = K.Round;
    }
  });
  return Rose;
}

// Each pixel of level 1 .. Top takes the greatest of its level and the given neighbours' levels
// minus 1; a neighbour outside the image adds nothing.
void PropagateLevels(TThinWork& K, bool Backward, int32_t Top, std::initializer_list<TNeighbour> From) {
  Raster(K.Level, Backward, [&](int32_t x, int32_t y) {
    int32_t& L = K.Level(x, y);
    if (L < 1 || L > Top) return;
    for (TNeighbour n : From) {
      const int32_t nx = x + RingDx[n], ny = y + RingDy[n];
      if (K.Level.Inside(nx, ny)) L = std::max(L, K.Level(nx, ny) - 1);
    }
  });
}
void PropagateLevelsForward(TThinWork& K) { PropagateLevels(K, false, K.Limit, {nbNW, nbN, nbNE, nbW}); }
void PropagateLevelsBackward(TThinWork& K) { PropagateLevels(K, true, K.Limit - 1, {nbE, nbSE, nbS, nbSW}); }

// Returns how many pixels it cleared.
int64_t PeelLevelStep(TThinWork& K) {
  int64_t Cleared = 0;
  auto Clear = [&](int32_t x, int32_t y) {
    K.Level(x, y) = 0;
    K.Label(x, y) = 0;
    ++Cleared;
  };
  Raster(K.Level, false, [&](int32_t x, int32_t y) {
    const int32_t L = K.Level(x, y);
    if (L >= 2 && L <= K.Limit && Deletable(K.Level, x, y)) Clear(x, y);
  });
  Raster(K.Level, true, [&](int32_t x, int32_t y) {
    const int32_t L = K.Level(x, y);
    if (L <= 1) return;
    if (L <= K.Limit && Deletable(K.Level, x, y)) Clear(x, y);
    else K.Level(x, y) = 1;
  });
  return Cleared;
}

void WriteNeighbourCodes(TThinWork& K) {
  Raster(K.Level, false, [&](int32_t x, int32_t y) {
    if (K.Level(x, y) == 0) return;
    const TRing R = LoadNeighbourValues(K.Level, x, y);
    K.Code(x, y) = 1 + 2 * (R[nbN] + R[nbW]) + R[nbE] + R[nbS];
  });
}

void PruneCodePixels(TThinWork& K) {
  WriteNeighbourCodes(K);
  Raster(K.Code, false, [&](int32_t x, int32_t y) {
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
    if (Clear) K.Code(x, y) = K.Label(x, y) = 0;
  });
}

void RemoveCornerPixels(TThinWork& K) {
  Raster(K.Label, false, [&](int32_t x, int32_t y) {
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

// Gives Labels a new pf16bit image holding the plane.
void WriteLabels(TDIB& Labels, const TPlane& Label, int32_t XRes, int32_t YRes) {
  Labels.New(Label.Width, Label.Height, pf16bit, XRes, YRes);
  for (int32_t y = 0; y < Label.Height; ++y)
    for (int32_t x = 0; x < Label.Width; ++x) Labels.SetPixelValue(x, y, chk::narrow<uint16_t>(Label(x, y)));
}

// ---- Zhang-Suen thinning ---------------------------------------------------------------------

// The eight neighbours N, NE, E, SE, S, SW, W, NW as 1 for black.
using TZhangSuenRing = std::array<int32_t, 8>;
enum { zsN, zsNE, zsE, zsSE, zsS, zsSW, zsW, zsNW };

TZhangSuenRing LoadZhangSuenNeighbours(const TDIB& Padded, int32_t x, int32_t y, int32_t Black) {
  static constexpr int32_t Dx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  static constexpr int32_t Dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
  TZhangSuenRing R;
  for (int n = 0; n < 8; ++n) R[size_t(n)] = Padded.GetPixelValue(x + Dx[n], y + Dy[n]) == Black ? 1 : 0;
  return R;
}

int32_t CountBlackNeighbours(const TZhangSuenRing& R) { return R[0] + R[1] + R[2] + R[3] + R[4] + R[5] + R[6] + R[7]; }

int32_t CountZeroOneTransitions(const TZhangSuenRing& R) {
  int32_t Count = 0;
  for (size_t n = 0; n < 8; ++n) Count += R[n] == 0 && R[(n + 1) % 8] == 1;
  return Count;
}

// Marks every inner pixel of the padded image that the sub-iteration deletes.
void ThinMarkPass(const TDIB& Padded, TDIB& Mark, bool FirstPass) {
  const int32_t Black = Padded.GetBlackValue();
  const int32_t W = int32_t(Padded.Width()) - 2, H = int32_t(Padded.Height()) - 2;
  for (int32_t y = 1; y <= H; ++y)
    for (int32_t x = 1; x <= W; ++x) {
      const TZhangSuenRing R = LoadZhangSuenNeighbours(Padded, x, y, Black);
      const int32_t B = CountBlackNeighbours(R);
      bool Marked = B >= 2 && B <= 6 && CountZeroOneTransitions(R) == 1;
      if (FirstPass) Marked = Marked && R[zsN] * R[zsE] * R[zsS] == 0 && R[zsE] * R[zsS] * R[zsW] == 0;
      else Marked = Marked && R[zsN] * R[zsE] * R[zsW] == 0 && R[zsN] * R[zsS] * R[zsW] == 0;
      Mark.SetPixelValue(x, y, Marked ? 1 : 0);
    }
}

void ThinMarkFirstPass(const TDIB& Padded, TDIB& Mark) { ThinMarkPass(Padded, Mark, true); }
void ThinMarkSecondPass(const TDIB& Padded, TDIB& Mark) { ThinMarkPass(Padded, Mark, false); }

// Whitens the marked black inner pixels; returns how many changed.
int64_t ThinDeleteMarked(TDIB& Padded, const TDIB& Mark) {
  const int32_t White = Padded.GetWhiteValue();
  const int32_t W = int32_t(Padded.Width()) - 2, H = int32_t(Padded.Height()) - 2;
  int64_t Changed = 0;
  for (int32_t y = 1; y <= H; ++y)
    for (int32_t x = 1; x <= W; ++x)
      if (Mark.GetPixelValue(x, y) == 1 && Padded.GetPixelValue(x, y) != White) {
        Padded.SetPixelValue(x, y, White);
        ++Changed;
      }
  return Changed;
}

// Clean-up table: row NW·8 + W·4 + SW·2 + S, column SE·8 + E·4 + NE·2 + N; '1' whitens the centre.
constexpr const char* CleanUpTable[16] = {
    "0001011100001111", "0000101110001111", "0000000000000000", "1000111110001111",
    "0101000100000101", "1001001011011010", "1101010100000101", "1101101011011010",
    "0101010100000101", "0000010100000101", "0000000000000000", "0000010100000101",
    "1101010100000101", "1101101011011010", "1101010100000101", "1101101011011010",
};

}  // namespace

// ---- Operations of TDIB ----------------------------------------------------------------------

void RestorationOps::ThinCHR(TDIB* Labels) {
  TDIB& Img = self();
  const int32_t W = int32_t(chk::last(Img.Width())) + 1;
  const int32_t H = int32_t(chk::last(Img.Height())) + 1;
  const int32_t White = Img.GetWhiteValue(), Black = Img.GetBlackValue();
  TThinWork K(W, H);
  bool AnyWhite = false;
  Raster(K.Level, false, [&](int32_t x, int32_t y) {
    K.Level(x, y) = Img.GetPixelValue(x, y) != White ? 1 : 0;
    AnyWhite = AnyWhite || K.Level(x, y) == 0;
  });

  if (!AnyWhite) {
    // With no background every pixel would rise in every round for ever: the whole image is
    // one shape of depth 1.
    Raster(K.Label, false, [&](int32_t x, int32_t y) { K.Label(x, y) = 1; });
  } else {
    for (;; ++K.Round) {
      if (K.Round > 1) K.Limit = 2;
      if (!MarkInteriorLevel(K)) break;
      PropagateLevelsForward(K);
      PropagateLevelsBackward(K);
      // From the second round on the rounds are alike: one that peels nothing would repeat
      // for ever.
      if (PeelLevelStep(K) == 0 && K.Round > 1) break;
      chk::narrow<uint16_t>(K.Round + 1);
    }
    PruneCodePixels(K);
    RemoveCornerPixels(K);
  }

  Raster(K.Label, false, [&](int32_t x, int32_t y) { Img.SetPixelValue(x, y, K.Label(x, y) >= 1 ? Black : White); });
  if (Labels) WriteLabels(*Labels, K.Label, Img.XResolution(), Img.YResolution());
}

void RestorationOps::Thin(bool Retain8Connection) {
  TDIB& Img = self();
  if (Img.Width() == 0 || Img.Height() == 0) return;
  Img.RequireFormat(pf1bit);
  const int32_t W = int32_t(Img.Width()), H = int32_t(Img.Height());
  const int32_t Black = Img.GetBlackValue(), White = Img.GetWhiteValue();

  TDIB Padded, Mark;
  Padded.New(W + 2, H + 2, pf1bit, Img.XResolution(), Img.YResolution());
  Padded.BlankAll();
  Mark.New(W + 2, H + 2, pf1bit, Img.XResolution(), Img.YResolution());
  Mark.BlankAll();
  const int32_t PadBlack = Padded.GetBlackValue();
  // The black pixels are carried over as the padded image's black, whatever the palette.
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      if (Img.GetPixelValue(x, y) == Black) Padded.SetPixelValue(x + 1, y + 1, PadBlack);

  for (;;) {
    ThinMarkFirstPass(Padded, Mark);
    const int64_t D1 = ThinDeleteMarked(Padded, Mark);
    ThinMarkSecondPass(Padded, Mark);
    const int64_t D2 = ThinDeleteMarked(Padded, Mark);
    if (D1 + D2 == 0) break;
  }
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) Img.SetPixelValue(x, y, Padded.GetPixelValue(x + 1, y + 1) == PadBlack ? Black : White);

  if (!Retain8Connection) return;
  for (int32_t y = 1; y <= H - 2; ++y)
    for (int32_t x = 1; x <= W - 2; ++x) {
      if (Img.GetPixelValue(x, y) != Black) continue;
      auto B = [&](int32_t dx, int32_t dy) { return Img.GetPixelValue(x + dx, y + dy) == Black ? 1 : 0; };
      const int Row = B(-1, -1) * 8 + B(-1, 0) * 4 + B(-1, 1) * 2 + B(0, 1);
      const int Column = B(1, 1) * 8 + B(1, 0) * 4 + B(1, -1) * 2 + B(0, -1);
      if (CleanUpTable[Row][Column] == '1') Img.SetPixelValue(x, y, White);
    }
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
