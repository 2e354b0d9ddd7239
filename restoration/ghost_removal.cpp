// Ghost removal: cleans a binary image of show-through and shading against the grey image it
// was made from.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "image/dibunit.h"
#include "image/messages.h"
#include "restoration/messages.h"
#include "restoration/region_walk.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"
#include "tone/filter_ops.h"
#include "tone/threshold_ops.h"

namespace {

// Original must be the 8-bit grey image of Self's size.
void RequireOriginal(const TDIB& Self, const TDIB& Original) {
  if (Original.Empty() || Original.PixelFormat() != pf8bit || Original.Width() != Self.Width() ||
      Original.Height() != Self.Height())
    throw EHalvenmoricException(msgImagesSizeDepthMismatch);
}

// IsEdge for a point known to lie inside the image.
bool EdgeAt(const TDIB& D, int32_t X, int32_t Y) {
  const int32_t W1 = int32_t(D.Width()) - 1, H1 = int32_t(D.Height()) - 1;
  // Pixels on the image border always count as outline pixels, whatever their neighbours hold.
  if (X == 0 || Y == 0 || X == W1 || Y == H1) return true;
  const int32_t V = D.GetPixelValue(X, Y);
  return D.GetPixelValue(X - 1, Y) != V || D.GetPixelValue(X + 1, Y) != V || D.GetPixelValue(X, Y - 1) != V ||
         D.GetPixelValue(X, Y + 1) != V;
}

// Holds the Sobel strength summed over the region's outline pixels with their count, and the
// original grey summed over all region pixels with their count.
struct TRegionStats {
  int64_t EdgeSum = 0;
  int64_t EdgeCount = 0;
  int64_t GreySum = 0;
  int64_t Count = 0;
};

// Walks the 4-connected region of the seed's colour through pixels not yet visited.
TRegionStats RemoveGhostRegion(const TDIB& Self, const TDIB& Original, const TDIB& Edges,
                               std::vector<uint8_t>& Visited, int32_t X, int32_t Y) {
  const int32_t Colour = Self.GetPixelValue(X, Y);
  TRegionStats S;
  WalkRegion4(
      Visited, int32_t(Self.Width()), int32_t(Self.Height()), X, Y,
      [&](int32_t x, int32_t y) { return Self.GetPixelValue(x, y) == Colour; },
      [&](int32_t x, int32_t y) {
        // Only outline pixels add to the edge sum, so the region is judged by how strong the grey
        // edge is along its boundary.
        if (EdgeAt(Self, x, y)) {
          S.EdgeSum += Edges.ScanLine(y)[x];
          ++S.EdgeCount;
        }
        S.GreySum += Original.ScanLine(y)[x];
        ++S.Count;
      });
  return S;
}

// Repaints the 4-connected pixels of the seed's colour that no fill has reached yet.
void RemoveGhostFill(TDIB& Self, std::vector<uint8_t>& FillWalk, int32_t X, int32_t Y, int32_t FillColour) {
  const int32_t Colour = Self.GetPixelValue(X, Y);
  WalkRegion4(
      FillWalk, int32_t(Self.Width()), int32_t(Self.Height()), X, Y,
      [&](int32_t x, int32_t y) { return Self.GetPixelValue(x, y) == Colour; },
      [&](int32_t x, int32_t y) { Self.SetPixelValue(x, y, FillColour != 0 ? 1 : 0); });
}

}  // namespace

bool RestorationOps::IsEdge(int32_t X, int32_t Y) const {
  const TDIB& D = self();
  D.RequireImage();
  // The coordinates are widened to 64 bits before being compared with the image size, so a
  // negative or oversized point is refused instead of read.
  if (X < 0 || Y < 0 || int64_t(X) >= int64_t(D.Width()) || int64_t(Y) >= int64_t(D.Height()))
    throw EHalvenmoricException(msgEdgePointOutside);
  return EdgeAt(D, X, Y);
}

void RestorationOps::RemoveGhost(TDIB& Original, int32_t Threshold, bool BlackGhost, bool WhiteGhost,
                                 bool Whighted) {
  TDIB& Img = self();
  Img.RequireImage();
  if (Img.PixelFormat() != pf1bit) throw EHalvenmoricException(msgImagesSizeDepthMismatch);
  RequireOriginal(Img, Original);
  const int32_t W = int32_t(Img.Width()), H = int32_t(Img.Height());

  // The Otsu level of the original grey image is used only in the weighted two-colour mode.
  const int32_t GreyLevel = CalcThresholdOtsu(Original.CalcHisto(0, 0, 0, 0, gcWeighed), 0);
  TDIB Smoothed, Edges;
  Smoothed.New(W, H, pf8bit, Original.XResolution(), Original.YResolution());
  Edges.New(W, H, pf8bit, Original.XResolution(), Original.YResolution());
  Original.CalcMeanArea8Bit(Smoothed, 3, 3);
  // The edge map is the Sobel strength of the grey image after a 3 x 3 mean, so single-pixel noise
  // weakens before edges are measured.
  Smoothed.Sobel(&Edges, nullptr, nullptr);
  if (Threshold < 0) Threshold = CalcThresholdOtsu(Edges.CalcHisto(0, 0, 0, 0, gcWeighed), 0);
  // With neither ghost colour requested, the edge maps are built but the image stays as it is.
  if (!BlackGhost && !WhiteGhost) return;

  const int32_t Black = Img.GetBlackValue(), White = Img.GetWhiteValue();
  const bool BothColours = BlackGhost && WhiteGhost;
  const int32_t Examined = BlackGhost ? Black : White;
  std::vector<uint8_t> Visited(size_t(W) * size_t(H), 0), FillWalk(size_t(W) * size_t(H), 0);
  for (int32_t x = 0; x < W; ++x)
    for (int32_t y = 0; y < H; ++y) {
      uint8_t& Seen = Visited[size_t(y) * size_t(W) + size_t(x)];
      if (Seen != 0) continue;
      const int32_t Colour = Img.GetPixelValue(x, y);
      if (BothColours || Colour == Examined) {
        const TRegionStats S = RemoveGhostRegion(Img, Original, Edges, Visited, x, y);
        // A region enclosed by an earlier repainting has no outline left to judge.
        if (S.EdgeCount > 0 && double(S.EdgeSum) / double(S.EdgeCount) < double(Threshold)) {
          int32_t Fill;
          if (!BothColours) Fill = BlackGhost ? White : Black;
          else if (!Whighted) Fill = Colour == Black ? White : Black;
          else Fill = double(GreyLevel) > double(S.GreySum) / double(S.Count) ? Black : White;
          // The fill walks with its own marker vector, so repainting does not disturb which pixels
          // the region scan has visited.
          RemoveGhostFill(Img, FillWalk, x, y, Fill);
        }
      }
      // The seed is marked even when its colour is not examined, so the loop does not test it
      // again.
      Seen = 0xFF;
    }
}

int32_t RestorationOps::RemoveGhostPixels(TDIB& Original, int32_t Threshold) {
  TDIB& Img = self();
  Img.RequireImage();
  RequireOriginal(Img, Original);
  const int32_t W = int32_t(Img.Width()), H = int32_t(Img.Height());
  // A Threshold below 1 is replaced by the Otsu level of the strong delta histogram.
  if (Threshold < 1) Threshold = CalcThresholdOtsu(Original.CalcDeltaHisto(ctStrong), 0);

  const std::unique_ptr<TDIB> Copy = Img.Duplicate();
  std::vector<uint8_t> Changed(size_t(W) * size_t(H), 0);
  // A round after the first finds nothing new, as values come from the unchanged copy.
  const double MinChanges = std::max(1.0, 0.001 * double(W) * double(H));
  int32_t Total = 0;
  for (;;) {
    int32_t Count = 0;
    // Border rows and columns are skipped so that all eight neighbours exist.
    for (int32_t x = 1; x <= W - 2; ++x)
      for (int32_t y = 1; y <= H - 2; ++y) {
        const int32_t Grey = Original.ScanLine(y)[x];
        // The neighbour with the closest grey wins, and because the comparison is strict the first
        // one found wins a tie. Its binary value is taken when the grey difference is below
        // Threshold.
        int32_t Best = 256, BestX = x, BestY = y;
        for (int32_t dx = -1; dx <= 1; ++dx)
          for (int32_t dy = -1; dy <= 1; ++dy) {
            if (dx == 0 && dy == 0) continue;
            const int32_t d = std::abs(Original.ScanLine(y + dy)[x + dx] - Grey);
            if (d < Best) {
              Best = d;
              BestX = x + dx;
              BestY = y + dy;
            }
          }
        uint8_t& Mark = Changed[size_t(y) * size_t(W) + size_t(x)];
        const int32_t Value = Copy->GetPixelValue(BestX, BestY);
        // Changed keeps each pixel from being rewritten, so Total can be at most (W - 2) * (H -
        // 2).
        if (Best < Threshold && Mark == 0 && Value != Copy->GetPixelValue(x, y)) {
          Img.SetPixelValue(x, y, Value);
          Mark = 1;
          ++Count;
          ++Total;
        }
      }
    if (double(Count) < MinChanges) break;
  }
  return Total;
}

void RestorationOps::RemoveGhost2(TDIB& Original, int32_t Threshold) {
  TDIB& Img = self();
  Img.RequireFormat(pf1bit);
  RequireOriginal(Img, Original);
  const int32_t W = int32_t(Img.Width()), H = int32_t(Img.Height());
  if (Threshold < 0) {
    const THistoValues Deltas = Original.CalcDeltaHisto(ctStrong);
    int32_t First = 0, Last = 0;
    // The count passed is W * H / 5000, for example 200 for a 1000 x 1000 image. The threshold is
    // the smaller of an eighth of the returned range and the Otsu level: First 2 and Last 130 give
    // 16.
    FindHistoRange(Deltas, (int64_t(W) * H) / 5000, First, Last);
    Threshold = std::min((Last - First) / 8, CalcThresholdOtsu(Deltas, 0));
  }

  const int32_t Black = Img.GetBlackValue(), White = Img.GetWhiteValue();
  auto Grey = [&](int32_t x, int32_t y) { return int32_t(Original.ScanLine(y)[x]); };
  auto Index = [W](int32_t x, int32_t y) { return size_t(y) * size_t(W) + size_t(x); };
  std::vector<uint8_t> Mask(size_t(W) * size_t(H), 0), InRegion(size_t(W) * size_t(H), 0);
  std::vector<TPoint> Region;
  // Growth stops at 2500 pixels. Neighbours left unmasked can then start regions of their own
  // later.
  constexpr size_t MaxRegion = 2500;
  for (int32_t x = 0; x < W; ++x)
    for (int32_t y = 0; y < H; ++y) {
      if (Mask[Index(x, y)] != 0) continue;
      Region.assign(1, Point(x, y));
      // Mask stays set for the whole scan so that every pixel joins one region only. InRegion is
      // set only while this region is measured.
      Mask[Index(x, y)] = InRegion[Index(x, y)] = 1;
      int64_t Sum = Grey(x, y);
      for (size_t i = 0; i < Region.size(); ++i) {
        const TPoint P = Region[i];
        const int64_t Mean = Sum / int64_t(Region.size());
        const int32_t g = Grey(P.X, P.Y);
        for (int32_t nx = std::max(P.X - 1, 0); nx <= std::min(P.X + 1, W - 1); ++nx)
          for (int32_t ny = std::max(P.Y - 1, 0); ny <= std::min(P.Y + 1, H - 1); ++ny) {
            if (Mask[Index(nx, ny)] != 0 || Region.size() >= MaxRegion) continue;
            const int32_t v = Grey(nx, ny);
            // A candidate must be close both to the pixel it touches and to the running mean,
            // which keeps a slow gradient from spreading into one region.
            if (std::abs(v - g) < Threshold && std::abs(v - Mean) < Threshold) {
              Region.push_back(Point(nx, ny));
              Mask[Index(nx, ny)] = InRegion[Index(nx, ny)] = 1;
              Sum += v;
            }
          }
      }
      const int64_t RegionMean = Sum / int64_t(Region.size());

      int64_t BorderSum = 0, BorderCount = 0;
      for (const TPoint& P : Region)
        for (const TPoint& N : {Point(P.X - 1, P.Y), Point(P.X + 1, P.Y), Point(P.X, P.Y - 1), Point(P.X, P.Y + 1)}) {
          // Each outside 4-neighbour is counted once per region pixel it touches, so border pixels
          // in corners weigh more.
          if (N.X < 0 || N.Y < 0 || N.X >= W || N.Y >= H || InRegion[Index(N.X, N.Y)] != 0) continue;
          BorderSum += Grey(N.X, N.Y);
          ++BorderCount;
        }
      // A region without border pixels has nothing to be compared with: it keeps its pixels.
      if (BorderCount > 0) {
        const int64_t BorderMean = BorderSum / BorderCount;
        // A region that differs from its border by at least Threshold is painted black if darker
        // and white if lighter. For example, a mean of 180 against a border of 120 with Threshold
        // 20 gives white.
        if (std::abs(BorderMean - RegionMean) >= Threshold)
          for (const TPoint& P : Region) Img.SetPixelValue(P.X, P.Y, RegionMean < BorderMean ? Black : White);
      }
      // InRegion is cleared so the next region's border test sees only that region's own pixels.
      for (const TPoint& P : Region) InRegion[Index(P.X, P.Y)] = 0;
    }
}
