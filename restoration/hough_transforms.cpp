// Line and circle Hough accumulators of TDIB.
#include "restoration/hough_transforms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "image/dibunit.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"

namespace {

constexpr uint32_t MaxVotes = 65535;

// cos and sin of whole degrees 0 .. Count - 1.
struct TTrigTable {
  std::vector<double> Cos, Sin;
  explicit TTrigTable(int Count) : Cos(size_t(Count)), Sin(size_t(Count)) {
    for (int i = 0; i < Count; ++i) {
      const double a = i * std::numbers::pi / 180.0;
      Cos[size_t(i)] = std::cos(a);
      Sin[size_t(i)] = std::sin(a);
    }
  }
};

// The residue of a degree in 0 .. 179, for any angle.
int32_t AngleResidue(int64_t Angle) { return int32_t(((Angle % 180) + 180) % 180); }

// Counts into a pf16bit image; a cell holds at most 65535 votes, further votes are lost rather
// than wrapping the count to 0.
void WriteVotes(TDIB& Acc, const std::vector<uint32_t>& Votes, int32_t Width, bool Transposed) {
  const int32_t W = int32_t(Acc.Width()), H = int32_t(Acc.Height());
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* Row = Acc.ScanLine(y);
    for (int32_t x = 0; x < W; ++x) {
      const size_t k = Transposed ? size_t(x) * size_t(H) + size_t(y) : size_t(y) * size_t(Width) + size_t(x);
      const uint32_t V = std::min(Votes[k], MaxVotes);
      Row[2 * x] = uint8_t(V);
      Row[2 * x + 1] = uint8_t(V >> 8);
    }
  }
}

bool IsBlackBit(const uint8_t* Row, int32_t x, int32_t Black) {
  return ((Row[x >> 3] >> (7 - (x & 7))) & 1) == Black;
}

// The votes of one centre for the current radius: every distinct consecutive circle point
// inside the image that is black.
void DrawCircleVotes(const TDIB& Src, int32_t Black, const int64_t* Dx, const int64_t* Dy, int32_t CX, int32_t CY,
                     uint32_t& Cell) {
  const int64_t W = Src.Width(), H = Src.Height();
  int64_t PrevX = int64_t(CX) + Dx[359], PrevY = int64_t(CY) + Dy[359];
  for (int i = 0; i < 360; ++i) {
    const int64_t px = int64_t(CX) + Dx[i], py = int64_t(CY) + Dy[i];
    if (px < 0 || px >= W || py < 0 || py >= H || (px == PrevX && py == PrevY)) continue;
    if (Cell < MaxVotes && Src.GetPixelValue(int32_t(px), int32_t(py)) == Black) ++Cell;
    PrevX = px;
    PrevY = py;
  }
}

}  // namespace

double PointDistance(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  const double dx = double(X2) - X1, dy = double(Y2) - Y1;
  return std::sqrt(dx * dx + dy * dy);
}

std::unique_ptr<TDIB> RestorationOps::HoughtTransform(int32_t StartAngle, int32_t EndAngle) const {
  const TDIB& Src = self();
  Src.RequireFormat(pf1bit);
  const int32_t W = int32_t(Src.Width()), H = int32_t(Src.Height());
  const int32_t D = int32_t(rtl::Trunc(std::sqrt(double(W) * W + double(H) * H) + 0.5));
  const int32_t Rows = chk::add(chk::mul(2, D), 1);
  auto Acc = std::make_unique<TDIB>();
  Acc->New(180, Rows, pf16bit, 0, 0);

  // Products t cos a and t sin a for every angle, so a vote costs one addition.
  const TTrigTable Trig(180);
  const size_t T = size_t(std::max(W, H));
  std::vector<double> CosT(180 * T), SinT(180 * T);
  for (size_t a = 0; a < 180; ++a)
    for (size_t t = 0; t < T; ++t) {
      CosT[a * T + t] = double(t) * Trig.Cos[a];
      SinT[a * T + t] = double(t) * Trig.Sin[a];
    }
  // How often each column is voted for: the angles of the range by their residue, so a
  // range of many turns costs no more than one.
  std::array<int64_t, 180> Times{};
  if (EndAngle >= StartAngle) {
    const int64_t Span = int64_t(EndAngle) - StartAngle + 1;
    for (int64_t k = 0; k < std::min<int64_t>(Span, 180); ++k)
      Times[size_t(AngleResidue(StartAngle + k))] = (Span - k + 179) / 180;
  }
  std::vector<int32_t> Columns;
  for (int32_t a = 0; a < 180; ++a)
    if (Times[size_t(a)] > 0) Columns.push_back(a);

  // One column of counts per angle, row = r + (height div 2) + 1.
  std::vector<uint32_t> Votes(180 * size_t(Rows), 0);
  const int32_t Offset = Rows / 2 + 1;
  const int32_t Black = Src.GetBlackValue();
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* Row = Src.ScanLine(y);
    for (int32_t x = 0; x < W; ++x) {
      if (!IsBlackBit(Row, x, Black)) continue;
      for (int32_t a : Columns) {
        const double Rho = CosT[size_t(a) * T + size_t(x)] + SinT[size_t(a) * T + size_t(y)];
        const int64_t r = Rho >= 0 ? int64_t(Rho + 0.5) : int64_t(Rho - 0.5);
        const int64_t R = r + Offset;
        if (R < 0 || R >= Rows) continue;
        uint32_t& Cell = Votes[size_t(a) * size_t(Rows) + size_t(R)];
        Cell = uint32_t(std::min<int64_t>(Cell + Times[size_t(a)], MaxVotes));
      }
    }
  }
  WriteVotes(*Acc, Votes, 180, true);
  return Acc;
}

std::unique_ptr<TDIB> RestorationOps::HoughtTransformCircle(int32_t MinRadius, int32_t MaxRadius,
                                                            int32_t CenterLimitLeft, int32_t CenterLimitTop,
                                                            int32_t CenterLimitRight,
                                                            int32_t CenterLimitBottom) const {
  const TDIB& Src = self();
  Src.RequireImage();
  const int32_t W = int32_t(Src.Width()), H = int32_t(Src.Height());
  auto Acc = std::make_unique<TDIB>();
  Acc->New(W, H, pf16bit, 0, 0);
  Acc->Header()->biXPelsPerMeter = Src.Header()->biXPelsPerMeter;
  Acc->Header()->biYPelsPerMeter = Src.Header()->biYPelsPerMeter;

  // Negative limits mean the border; centres beyond the image have no cell to vote into.
  const int32_t Left = std::max(CenterLimitLeft, 0);
  const int32_t Top = std::max(CenterLimitTop, 0);
  const int32_t Right = CenterLimitRight < 0 ? W - 1 : std::min(CenterLimitRight, W - 1);
  const int32_t Bottom = CenterLimitBottom < 0 ? H - 1 : std::min(CenterLimitBottom, H - 1);

  const TTrigTable Trig(360);
  const int32_t Black = Src.GetBlackValue();
  std::vector<uint32_t> Votes(size_t(W) * size_t(H), 0);
  int64_t Dx[360], Dy[360];
  // A circle point lies within a rounding (under a pixel) of its radius from a centre in the
  // image, so radii longer than the diagonal by more than that put every point outside it.
  const int64_t Reach = int64_t(std::ceil(std::hypot(double(W), double(H)))) + 1;
  for (int64_t r = std::max<int64_t>(MinRadius, -Reach); r <= std::min<int64_t>(MaxRadius, Reach); ++r) {
    for (int i = 0; i < 360; ++i) {
      Dx[i] = rtl::Round(double(r) * Trig.Cos[size_t(i)]);
      Dy[i] = rtl::Round(double(r) * Trig.Sin[size_t(i)]);
    }
    for (int32_t cy = Top; cy <= Bottom; ++cy)
      for (int32_t cx = Left; cx <= Right; ++cx)
        DrawCircleVotes(Src, Black, Dx, Dy, cx, cy, Votes[size_t(cy) * size_t(W) + size_t(cx)]);
  }
  WriteVotes(*Acc, Votes, W, false);
  return Acc;
}
