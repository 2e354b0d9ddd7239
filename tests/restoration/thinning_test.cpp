#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image/dibunit.h"
#include "image/expect_message.h"
#include "image/messages.h"
#include "restoration/restoration_fixtures.h"
#include "rtl/checked.h"

namespace {

// The picture as strings, '#' for black.
std::vector<std::string> Picture(const TDIB& D) {
  std::vector<std::string> Rows;
  for (int32_t y = 0; y < int32_t(D.Height()); ++y) {
    std::string Row;
    for (int32_t x = 0; x < int32_t(D.Width()); ++x) Row += D.GetPixelValue(x, y) == D.GetBlackValue() ? '#' : '.';
    Rows.push_back(Row);
  }
  return Rows;
}

// A black box of the given size inside a white margin of Margin pixels.
std::vector<std::string> Box(int W, int H, int Margin) {
  std::vector<std::string> Rows;
  for (int y = 0; y < H + 2 * Margin; ++y) {
    std::string Row;
    for (int x = 0; x < W + 2 * Margin; ++x)
      Row += x >= Margin && x < W + Margin && y >= Margin && y < H + Margin ? '#' : '.';
    Rows.push_back(Row);
  }
  return Rows;
}

std::unique_ptr<TDIB> MonoOf(const std::vector<std::string>& Rows) {
  auto D = std::make_unique<TDIB>();
  D->New(int32_t(Rows[0].size()), int32_t(Rows.size()), pf1bit, 200, 200);
  D->BlankAll();
  for (size_t y = 0; y < Rows.size(); ++y)
    for (size_t x = 0; x < Rows[y].size(); ++x)
      if (Rows[y][x] == '#') D->SetPixelValue(int32_t(x), int32_t(y), D->GetBlackValue());
  return D;
}

// One pixel wide: no 2 x 2 block is all black.
bool OnePixelWide(const std::vector<std::string>& P) {
  for (size_t y = 0; y + 1 < P.size(); ++y)
    for (size_t x = 0; x + 1 < P[y].size(); ++x)
      if (P[y][x] == '#' && P[y][x + 1] == '#' && P[y + 1][x] == '#' && P[y + 1][x + 1] == '#') return false;
  return true;
}

// Number of 8-connected black components.
int Components(std::vector<std::string> P) {
  int Count = 0;
  for (size_t y = 0; y < P.size(); ++y)
    for (size_t x = 0; x < P[y].size(); ++x) {
      if (P[y][x] != '#') continue;
      ++Count;
      std::vector<std::pair<int, int>> Stack{{int(x), int(y)}};
      P[y][x] = '.';
      while (!Stack.empty()) {
        auto [cx, cy] = Stack.back();
        Stack.pop_back();
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = cx + dx, ny = cy + dy;
            if (ny < 0 || nx < 0 || ny >= int(P.size()) || nx >= int(P[0].size()) || P[ny][nx] != '#') continue;
            P[ny][nx] = '.';
            Stack.push_back({nx, ny});
          }
      }
    }
  return Count;
}

bool Within(const std::vector<std::string>& Inner, const std::vector<std::string>& Outer) {
  for (size_t y = 0; y < Inner.size(); ++y)
    for (size_t x = 0; x < Inner[y].size(); ++x)
      if (Inner[y][x] == '#' && Outer[y][x] != '#') return false;
  return true;
}

void ExpectSkeleton(const std::vector<std::string>& Result, const std::vector<std::string>& Shape) {
  EXPECT_TRUE(OnePixelWide(Result));
  EXPECT_TRUE(Within(Result, Shape));
  EXPECT_EQ(Components(Result), Components(Shape));
}

// A plus sign of strokes 4 pixels thick.
const std::vector<std::string> ThickPlus = {
    "....................", "........####........", "........####........", "........####........",
    "........####........", "........####........", "........####........", ".##################.",
    ".##################.", ".##################.", ".##################.", "........####........",
    "........####........", "........####........", "........####........", "........####........",
    "........####........", "....................",
};

// ---- The plain forms, pixel by pixel and round by round over the whole image ----------------

namespace plain {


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


void ThinCHR(TDIB& Img, TDIB* Labels) {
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

void Thin(TDIB& Img, bool Retain8Connection) {
  if (Img.Width() == 0 || Img.Height() == 0) return;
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

}  // namespace plain

// A random W x H picture in black and white: noise, blobs, thick strokes, a block, or all mixed
// with white holes; every kind reaches the edge rows and columns.
std::unique_ptr<TDIB> RandomShapes(int32_t W, int32_t H, int Kind, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  auto Pick = [&](int32_t Lo, int32_t Hi) { return std::uniform_int_distribution<int32_t>(Lo, Hi)(Rng); };
  std::vector<std::string> Rows(size_t(H), std::string(size_t(W), '.'));
  auto Put = [&](int32_t x, int32_t y, char c) {
    if (x >= 0 && y >= 0 && x < W && y < H) Rows[size_t(y)][size_t(x)] = c;
  };
  auto Disc = [&](int32_t cx, int32_t cy, int32_t r, char c) {
    for (int32_t y = cy - r; y <= cy + r; ++y)
      for (int32_t x = cx - r; x <= cx + r; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r + r) Put(x, y, c);
  };
  auto Stroke = [&](char c) {
    const int32_t x0 = Pick(-2, W + 1), y0 = Pick(-2, H + 1), x1 = Pick(-2, W + 1), y1 = Pick(-2, H + 1);
    const int32_t Half = Pick(0, 4), Steps = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
    for (int32_t i = 0; i <= Steps; ++i)
      for (int32_t d = -Half; d <= Half; ++d) {
        const int32_t x = x0 + (x1 - x0) * i / Steps, y = y0 + (y1 - y0) * i / Steps;
        Put(x + (std::abs(x1 - x0) < std::abs(y1 - y0) ? d : 0), y + (std::abs(x1 - x0) < std::abs(y1 - y0) ? 0 : d), c);
      }
  };
  const int32_t MaxR = std::max(1, std::min(W, H) / 3);
  switch (Kind) {
    case 0: {
      const int32_t Percent = Pick(20, 80);
      for (auto& Row : Rows)
        for (char& c : Row) c = Pick(0, 99) < Percent ? '#' : '.';
      break;
    }
    case 1:
      for (int i = Pick(1, 6); i > 0; --i) Disc(Pick(-1, W), Pick(-1, H), Pick(0, MaxR), '#');
      break;
    case 2:
      for (int i = Pick(1, 5); i > 0; --i) Stroke('#');
      break;
    case 3: {
      const int32_t m = Pick(0, 2);
      for (int32_t y = m; y < H - m; ++y)
        for (int32_t x = m; x < W - m; ++x) Put(x, y, '#');
      break;
    }
    default:
      for (int i = Pick(1, 4); i > 0; --i) Disc(Pick(-1, W), Pick(-1, H), Pick(1, MaxR + 2), '#');
      for (int i = Pick(0, 3); i > 0; --i) Stroke('#');
      for (int i = Pick(0, 4); i > 0; --i) Disc(Pick(0, W - 1), Pick(0, H - 1), Pick(0, 2), '.');
      for (int i = Pick(0, W * H / 20); i > 0; --i) Put(Pick(0, W - 1), Pick(0, H - 1), '#');
      break;
  }
  return MonoOf(Rows);
}

// Every size the cases run on: odd widths around the byte and word sizes, one row or column.
const int32_t CaseWidths[] = {1, 2, 3, 7, 8, 9, 31, 33, 64, 65, 97};
const int32_t CaseHeights[] = {1, 2, 3, 5, 17, 40};

void ExpectThinCHRAsPlain(const TDIB& Source) {
  auto Fast = Source.Duplicate(), Plain = Source.Duplicate();
  TDIB FastLabels, PlainLabels;
  Fast->ThinCHR(&FastLabels);
  plain::ThinCHR(*Plain, &PlainLabels);
  EXPECT_EQ(RawPixels(*Fast), RawPixels(*Plain));
  EXPECT_EQ(RawPixels(FastLabels), RawPixels(PlainLabels));
}

}  // namespace

TEST(Thin, MatchesThePlainFormOnRandomShapes) {
  uint32_t Seed = 1;
  for (int32_t W : CaseWidths)
    for (int32_t H : CaseHeights)
      for (int Kind = 0; Kind < 5; ++Kind)
        for (bool Inverted : {false, true}) {
          SCOPED_TRACE(::testing::Message() << W << " x " << H << " kind " << Kind << " seed " << Seed);
          const auto Source = RandomShapes(W, H, Kind, Seed++);
          if (Inverted) Source->InvertPaletteAnPixels();
          for (bool Retain : {false, true}) {
            auto Fast = Source->Duplicate(), Plain = Source->Duplicate();
            Fast->Thin(Retain);
            plain::Thin(*Plain, Retain);
            ASSERT_EQ(RawPixels(*Fast), RawPixels(*Plain)) << "Retain8Connection " << Retain;
          }
        }
}

TEST(Thin, MatchesThePlainFormOnLargeBlocksAndPaddingBits) {
  // A solid block peels one ring a round; the unused bits at the end of each row are kept.
  for (const auto& [W, H, Margin] : {std::array<int, 3>{61, 47, 2}, {40, 40, 0}, {70, 9, 1}}) {
    auto Source = MonoOf(Box(W, H, Margin));
    for (int32_t y = 0; y < int32_t(Source->Height()); ++y) Source->ScanLine(y)[Source->UsedBytesPerLine() - 1] |= 1;
    auto Fast = Source->Duplicate(), Plain = Source->Duplicate();
    Fast->Thin(true);
    plain::Thin(*Plain, true);
    EXPECT_EQ(RawPixels(*Fast), RawPixels(*Plain));
    for (int32_t y = 0; y < int32_t(Fast->Height()); ++y)
      EXPECT_EQ(Fast->ScanLine(y)[Fast->UsedBytesPerLine() - 1] & 1, Plain->ScanLine(y)[Plain->UsedBytesPerLine() - 1] & 1);
  }
}

TEST(ThinCHR, MatchesThePlainFormOnRandomShapes) {
  uint32_t Seed = 1000;
  for (int32_t W : CaseWidths)
    for (int32_t H : CaseHeights)
      for (int Kind = 0; Kind < 5; ++Kind) {
        SCOPED_TRACE(::testing::Message() << W << " x " << H << " kind " << Kind << " seed " << Seed);
        const auto Source = RandomShapes(W, H, Kind, Seed++);
        if (Seed % 2) Source->InvertPaletteAnPixels();
        ExpectThinCHRAsPlain(*Source);
        if (HasFailure()) return;
      }
}

TEST(ThinCHR, MatchesThePlainFormOverManyRounds) {
  // The deep pixels rise round after round while the boundary is peeled: blocks, and thick
  // shapes of every kind up to 89 x 66.
  for (const auto& [W, H, Margin] : {std::array<int, 3>{61, 47, 2}, {70, 9, 1}, {33, 65, 0}}) {
    auto Source = MonoOf(Box(W, H, Margin));
    Source->SetPixelValue(W / 2, H / 2 + Margin, Source->GetWhiteValue());
    ExpectThinCHRAsPlain(*Source);
  }
  for (uint32_t Seed = 1; Seed < 400 && !HasFailure(); ++Seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << Seed);
    ExpectThinCHRAsPlain(*RandomShapes(int32_t(40 + Seed % 50), int32_t(30 + Seed % 37), int(Seed % 5), Seed));
  }
  // A 3 x 3 block whose ring pixels all carry spurs: its centre rises in every round while
  // nothing next to it can go, so the rounds stop with a risen pixel.
  ExpectThinCHRAsPlain(*MonoOf({"...........", "...........", "..#..#..#..", "...#.#.#...", "....###....",
                                "..#######..", "....###....", "...#.#.#...", "..#..#..#..", "...........",
                                "..........."}));
}

TEST(ThinCHR, MatchesThePlainFormInOtherFormats) {
  // Every value but white is foreground; an 8-bit and a 16-bit picture of grey shapes.
  uint32_t Seed = 5000;
  for (TPixelFormat Format : {pf8bit, pf16bit})
    for (int32_t W : {1, 7, 33, 50})
      for (int Kind = 0; Kind < 5; ++Kind) {
        SCOPED_TRACE(::testing::Message() << "format " << Format << " width " << W << " kind " << Kind);
        const auto Shape = RandomShapes(W, 23, Kind, Seed++);
        auto Source = std::make_unique<TDIB>();
        Source->New(W, 23, Format, 200, 200);
        const int32_t White = Source->GetWhiteValue();
        std::mt19937 Rng(Seed);
        for (int32_t y = 0; y < 23; ++y)
          for (int32_t x = 0; x < W; ++x)
            Source->SetPixelValue(x, y, Shape->GetPixelValue(x, y) == Shape->GetBlackValue() ? int32_t(Rng() % 200) : White);
        ExpectThinCHRAsPlain(*Source);
        if (HasFailure()) return;
      }
}

TEST(Thin, ZhangSuenKeepsLonePixelsAndThinLines) {
  const std::vector<std::string> Shape = {".......", ".#.....", ".......", "..####.", "......."};
  auto D = MonoOf(Shape);
  D->Thin(false);
  EXPECT_EQ(Picture(*D), Shape);
}

TEST(Thin, ThickStrokesBecomeOnePixelSkeletons) {
  for (const auto& Shape : {Box(16, 5, 2), Box(5, 16, 2), ThickPlus}) {
    auto D = MonoOf(Shape);
    D->Thin(false);
    ExpectSkeleton(Picture(*D), Shape);
  }
}

TEST(Thin, BorderPixelsAreJudgedWithWhiteOutside) {
  // A bar three rows thick along the top border thins like one inside the image.
  const std::vector<std::string> Shape = {"##########", "##########", "##########", "..........", ".........."};
  auto D = MonoOf(Shape);
  D->Thin(false);
  const auto P = Picture(*D);
  ExpectSkeleton(P, Shape);
  EXPECT_EQ(P[0], "..........");
}

TEST(Thin, CleanUpJoinsDiagonallyAndSeesEarlierWhitenings) {
  // The corner pixel with black N and E is whitened; its neighbours then stand diagonally and
  // stay; the last row and column are never touched.
  auto D = MonoOf({"#.....", ".#....", ".##...", "...#..", "....#."});
  D->Thin(true);
  EXPECT_EQ(Picture(*D), (std::vector<std::string>{"#.....", ".#....", "..#...", "...#..", "....#."}));
  // A pixel whose only black neighbour is SW stays.
  auto E = MonoOf({"......", "...#..", "..#...", "......"});
  E->Thin(true);
  EXPECT_EQ(Picture(*E), (std::vector<std::string>{"......", "...#..", "..#...", "......"}));
}

TEST(Thin, BlackIsThinnedWhateverItsPaletteIndex) {
  auto D = MonoOf(Box(12, 5, 2));
  D->InvertPaletteAnPixels();
  ASSERT_EQ(D->GetBlackValue(), 1);
  D->Thin(false);
  ExpectSkeleton(Picture(*D), Box(12, 5, 2));
}

TEST(Thin, AThickLBecomesItsZhangSuenSkeletonAndTheCleanUpJoinsItsCorner) {
  // Worked by hand through the two sub-iterations: the strokes shrink from their ends and the
  // bend is left 4-connected; the clean-up removes the bend pixel (black N and E only).
  const std::vector<std::string> Shape = {
      "............", ".###........", ".###........", ".###........", ".###........",
      ".###........", ".#########..", ".#########..", ".#########..", "............",
  };
  std::vector<std::string> Skeleton = {
      "............", "............", "..#.........", "..#.........", "..#.........",
      "..#.........", "..#.........", "..######....", "............", "............",
  };
  auto D = MonoOf(Shape);
  D->Thin(false);
  EXPECT_EQ(Picture(*D), Skeleton);
  Skeleton[7] = "...#####....";
  auto E = MonoOf(Shape);
  E->Thin(true);
  EXPECT_EQ(Picture(*E), Skeleton);
  // A bar three pixels thick keeps two pixels of its middle row.
  auto Bar = MonoOf(Box(5, 3, 1));
  Bar->Thin(false);
  EXPECT_EQ(Picture(*Bar), (std::vector<std::string>{".......", ".......", "..##...", ".......", "......."}));
}

TEST(Thin, OtherFormatsAreRefusedUnchanged) {
  auto D = Gray8({{0, 0, 255}, {0, 0, 255}});
  ExpectHalvenmoric([&] { D->Thin(false); }, msgRequires1Bit);
  EXPECT_EQ(Rows8(*D), (std::vector<std::vector<int>>{{0, 0, 255}, {0, 0, 255}}));
  TDIB Empty;
  EXPECT_NO_THROW(Empty.Thin(true));
}

TEST(ThinCHR, ThickStrokesBecomeOnePixelSkeletons) {
  for (const auto& Shape : {Box(16, 5, 2), Box(5, 16, 2), Box(9, 9, 1), ThickPlus}) {
    auto D = MonoOf(Shape);
    D->ThinCHR(nullptr);
    const auto P = Picture(*D);
    ExpectSkeleton(P, Shape);
  }
}

TEST(ThinCHR, PruningDropsTheBendOfAnOpenCorner) {
  // No pixel has a full window, so only the pruning and the corner removal act. The bend
  // (code 3) crosses 4 with one open corner and two 4-neighbours: cleared, which leaves the
  // arm's end a lone neighbour of the stroke's end, kept as an end point.
  const std::vector<std::string> Shape = {".......", "....##.", "....#..", "....#..", "......."};
  auto D = MonoOf(Shape);
  D->ThinCHR(nullptr);
  EXPECT_EQ(Picture(*D), (std::vector<std::string>{".......", ".....#.", "....#..", "....#..", "......."}));
}

TEST(ThinCHR, CornerRemovalCutsPerpendicularJoinsUnlessADiagonalWouldBeCutOff) {
  struct TCase {
    std::vector<std::string> Shape, Skeleton;
  };
  const TCase Cases[] = {
      // The bend of a thin L, with E and S set: removed.
      {{".....", ".##..", ".#...", "....."}, {".....", "..#..", ".#...", "....."}},
      // The same bend with NW set: kept, or NW would be cut off.
      {{"......", ".#....", "..##..", "..#...", "......"}, {"......", ".#....", "..##..", "..#...", "......"}},
      // A bend with W and N set, at the end of a stroke: removed.
      {{".......", "...#...", "...#...", ".###...", "......."}, {".......", "...#...", "...#...", ".##....", "......."}},
      // A bend with N and E set on a diagonal whose tail the pruning took: removed.
      {{".......", "..#....", "...#...", "...##..", "....#..", "......."},
       {".......", "..#....", "...#...", "....#..", ".......", "......."}},
      // A 3 x 3 block with a tail peels to a stair whose W and S joining pixel goes.
      {{"..........", "......###.", "......###.", "......###.", "........#.", "........#.",
        "........#.", ".........."},
       {"..........", "..........", "..........", ".......#..", "........#.", "........#.",
        "........#.", ".........."}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(&Case - Cases);
    auto D = MonoOf(Case.Shape);
    D->ThinCHR(nullptr);
    EXPECT_EQ(Picture(*D), Case.Skeleton);
  }
}

TEST(ThinCHR, LabelsHoldTheDepthOfEverySkeletonPixel) {
  auto D = MonoOf(ThickPlus);
  auto Labels = Gray8({{1, 2}});
  D->ThinCHR(Labels.get());
  ASSERT_EQ(Labels->PixelFormat(), pf16bit);
  ASSERT_EQ(Labels->Width(), D->Width());
  ASSERT_EQ(Labels->Height(), D->Height());
  int MaxLabel = 0;
  for (int32_t y = 0; y < int32_t(D->Height()); ++y)
    for (int32_t x = 0; x < int32_t(D->Width()); ++x) {
      EXPECT_EQ(Labels->GetPixelValue(x, y) != 0, D->GetPixelValue(x, y) == D->GetBlackValue());
      MaxLabel = std::max(MaxLabel, Labels->GetPixelValue(x, y));
    }
  // Strokes four pixels thick lie two peeling rounds deep.
  EXPECT_EQ(MaxLabel, 2);
}

TEST(ThinCHR, ThinLinesRunNoRoundAndKeepDepthOne) {
  const std::vector<std::string> Shape = {"........", ".######.", "........", "..#.....", "...#....", "....#..."};
  auto D = MonoOf(Shape);
  TDIB Labels;
  D->ThinCHR(&Labels);
  EXPECT_EQ(Picture(*D), Shape);
  for (int32_t y = 0; y < int32_t(D->Height()); ++y)
    for (int32_t x = 0; x < int32_t(D->Width()); ++x)
      EXPECT_EQ(Labels.GetPixelValue(x, y), Shape[size_t(y)][size_t(x)] == '#' ? 1 : 0);
}

TEST(ThinCHR, StrokesTouchingTheBorderKeepTheirSkeleton) {
  // Window cells outside the image count as background: a line along the top row and a bar
  // running from the top to the bottom row both keep a skeleton reaching the border.
  const std::vector<std::string> Shape = {
      "##############", "..............", ".....###......", ".....###......", ".....###......",
      ".....###......", ".....###......", ".....###......",
  };
  auto D = MonoOf(Shape);
  D->ThinCHR(nullptr);
  const auto P = Picture(*D);
  ExpectSkeleton(P, Shape);
  EXPECT_EQ(P[0], Shape[0]);
  EXPECT_NE(P[7].find('#'), std::string::npos);
}

TEST(ThinCHR, AnImageWithoutWhiteBecomesAllBlack) {
  // Grey 100 everywhere: no pixel is exactly white, so every pixel is foreground of depth 1.
  auto D = Gray8({{100, 100, 100, 100}, {100, 100, 100, 100}, {100, 100, 100, 100}});
  TDIB Labels;
  D->ThinCHR(&Labels);
  EXPECT_EQ(Rows8(*D), (std::vector<std::vector<int>>(3, std::vector<int>(4, 0))));
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Labels.GetPixelValue(x, y), 1);
}

TEST(ThinCHR, WritesOnlyBlackAndWhite) {
  auto D = Gray8({{255, 255, 255, 255, 255}, {255, 30, 200, 90, 255}, {255, 255, 255, 255, 255}});
  D->ThinCHR(nullptr);
  EXPECT_EQ(Rows8(*D), (std::vector<std::vector<int>>{
                           {255, 255, 255, 255, 255}, {255, 0, 0, 0, 255}, {255, 255, 255, 255, 255}}));
}

TEST(ThinCHR, EmptyImageRaisesTheOverflowError) {
  TDIB Empty;
  EXPECT_THROW(Empty.ThinCHR(nullptr), rtl::EIntOverflow);
  EXPECT_THROW(Empty.Outline(false), rtl::EIntOverflow);
}

TEST(Outline, KeepsTheRingOfABoxAndTheBorderPixels) {
  const std::vector<std::string> Ring = {".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......."};
  for (bool NoStrong : {false, true}) {
    auto D = MonoOf(Box(5, 4, 1));
    D->Outline(NoStrong);
    EXPECT_EQ(Picture(*D), Ring);
    auto Full = MonoOf(Box(4, 3, 0));
    Full->Outline(NoStrong);
    EXPECT_EQ(Picture(*Full), (std::vector<std::string>{"####", "#..#", "####"}));
  }
}

TEST(Outline, DiagonalWhiteCountsOnlyWithoutNoStrong) {
  const std::vector<std::string> Shape = {"#####", "#####", "###.#", "#####", "#####"};
  auto D = MonoOf(Shape);
  D->Outline(false);
  EXPECT_EQ(Picture(*D), (std::vector<std::string>{"#####", "#.###", "#.#.#", "#.###", "#####"}));
  auto E = MonoOf(Shape);
  E->Outline(true);
  EXPECT_EQ(Picture(*E), (std::vector<std::string>{"#####", "#..##", "#.#.#", "#..##", "#####"}));
}
