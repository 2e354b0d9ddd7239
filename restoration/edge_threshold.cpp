// Edge threshold: binarisation by the side of the nearest edge, then by the levels that
// surround each region.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/dibunit.h"
#include "restoration/messages.h"
#include "restoration/restoration_ops.h"
#include "tone/messages.h"
#include "tone/threshold_ops.h"

namespace {

constexpr uint8_t DarkSide = 0, Ink = 64, Undecided = 148, LightSide = 255;

std::unique_ptr<TDIB> NewMap(const TDIB& D, TPixelFormat Format) {
  auto M = std::make_unique<TDIB>();
  M->New(int32_t(D.Width()), int32_t(D.Height()), Format, D.XResolution(), D.YResolution());
  return M;
}

// Dark side (0) where the smoothed image is darker than the mean of eight points h and v away,
// light side (255) where lighter, undecided (148) where equal or without enough activity.
std::unique_ptr<TDIB> EdgeThresholdLevels(const TDIB& Smooth, const TDIB& Activity, int32_t MinActivity,
                                          int32_t AreaW, int32_t AreaH) {
  auto Map = NewMap(Smooth, pf8bit);
  const int32_t W = int32_t(Smooth.Width()), H = int32_t(Smooth.Height());
  const int32_t h = std::max(AreaW / 2, 1), v = std::max(AreaH / 2, 1);
  auto S = [&](int32_t X, int32_t Y) { return int32_t(Smooth.ScanLine(Y)[X]); };
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) {
      uint8_t Level = Undecided;
      if (Activity.ScanLine(Y)[X] >= MinActivity) {
        const int32_t XL = std::max(X - h, 0), XR = std::min(X + h, W - 1);
        const int32_t YT = std::max(Y - v, 0), YB = std::min(Y + v, H - 1);
        const int32_t Sum = S(XL, Y) + S(XR, Y) + S(X, YT) + S(X, YB) + S(XL, YT) + S(XR, YT) + S(XL, YB) + S(XR, YB);
        const int32_t Laplacian = Sum - 8 * S(X, Y);
        Level = Laplacian > 0 ? DarkSide : Laplacian < 0 ? LightSide : Undecided;
      }
      Map->ScanLine(Y)[X] = Level;
    }
  return Map;
}

// The 4-connected region of the seed whose pixels Inside accepts, walked left, right, up, down
// without a stack: each pixel's byte keeps the directions tried (low bits) and how the walk
// arrived (high bits), so the walk can step back. Visit sees each pixel once.
template <class InsideFn, class VisitFn>
void WalkRegion(std::vector<uint8_t>& Walk, int32_t W, int32_t H, int32_t X, int32_t Y, InsideFn Inside,
                VisitFn Visit) {
  auto At = [&](int32_t x, int32_t y) -> uint8_t& { return Walk[size_t(y) * size_t(W) + size_t(x)]; };
  auto Enter = [&](int32_t x, int32_t y) { return At(x, y) == 0 && Inside(x, y); };
  Visit(X, Y);
  for (;;) {
    uint8_t& B = At(X, Y);
    if (!(B & 1)) {
      B |= 1;
      if (X > 0 && Enter(X - 1, Y)) At(--X, Y) = 0x40, Visit(X, Y);
    } else if (!(B & 4)) {
      B |= 4;
      if (X < W - 1 && Enter(X + 1, Y)) At(++X, Y) = 0x10, Visit(X, Y);
    } else if (!(B & 8)) {
      B |= 8;
      if (Y > 0 && Enter(X, Y - 1)) At(X, --Y) = 0x20, Visit(X, Y);
    } else if (!(B & 2)) {
      B |= 2;
      if (Y < H - 1 && Enter(X, Y + 1)) At(X, ++Y) = 0x80, Visit(X, Y);
    } else {
      switch (B & 0xF0) {
        case 0x40: ++X; break;
        case 0x10: --X; break;
        case 0x20: ++Y; break;
        case 0x80: --Y; break;
        default: return;  // back at the seed
      }
    }
  }
}

// The pixel has Level and lies on the image edge or beside a pixel of another level.
bool IsRegionBorderPixel(const TDIB& Map, int32_t X, int32_t Y, uint8_t Level) {
  const int32_t W = int32_t(Map.Width()), H = int32_t(Map.Height());
  if (Map.ScanLine(Y)[X] != Level) return false;
  if (X == 0 || Y == 0 || X == W - 1 || Y == H - 1) return true;
  return Map.ScanLine(Y)[X - 1] != Level || Map.ScanLine(Y)[X + 1] != Level || Map.ScanLine(Y - 1)[X] != Level ||
         Map.ScanLine(Y + 1)[X] != Level;
}

struct TLevelCounts {
  int64_t N0 = 0, N148 = 0, N255 = 0;
};

// Counts the eight neighbours not yet marked with Region by their level, and marks them.
void CountNeighbourLevels(const TDIB& Map, std::vector<int32_t>& Marks, int32_t X, int32_t Y, int32_t Region,
                          TLevelCounts& Counts) {
  const int32_t W = int32_t(Map.Width()), H = int32_t(Map.Height());
  for (int32_t NY = std::max(Y - 1, 0); NY <= std::min(Y + 1, H - 1); ++NY)
    for (int32_t NX = std::max(X - 1, 0); NX <= std::min(X + 1, W - 1); ++NX) {
      if (NX == X && NY == Y) continue;
      int32_t& Mark = Marks[size_t(NY) * size_t(W) + size_t(NX)];
      if (Mark == Region) continue;
      Mark = Region;
      switch (Map.ScanLine(NY)[NX]) {
        case DarkSide:
        case Ink: ++Counts.N0; break;
        case Undecided: ++Counts.N148; break;
        case LightSide: ++Counts.N255; break;
        default: throw EHalvenmoricException(msgCheckPixel);
      }
    }
}

// Share of the levels around the region's border that speak for relabelling it.
double RegionLevelRatio(const TDIB& Map, std::vector<uint8_t>& Walk, std::vector<int32_t>& Marks, int32_t X,
                        int32_t Y, uint8_t Level, int32_t Region) {
  if (Level != DarkSide && Level != Undecided && Level != LightSide) throw EHalvenmoricException(msgWrongPixelValue);
  const int32_t W = int32_t(Map.Width()), H = int32_t(Map.Height());
  TLevelCounts C;
  WalkRegion(
      Walk, W, H, X, Y, [&](int32_t x, int32_t y) { return Map.ScanLine(y)[x] == Level; },
      [&](int32_t x, int32_t y) {
        if (IsRegionBorderPixel(Map, x, y, Level)) CountNeighbourLevels(Map, Marks, x, y, Region, C);
      });
  int64_t For, Against;
  switch (Level) {
    case DarkSide: For = C.N255, Against = C.N148; break;
    case Undecided: For = C.N0, Against = C.N255; break;
    default: For = C.N148, Against = C.N0; break;
  }
  // No neighbour of either level (one level covers the map): nothing speaks for relabelling.
  if (For + Against == 0) return 0;
  return double(For) / double(For + Against);
}

void MarkRegion(TDIB& Map, std::vector<uint8_t>& Walk, int32_t X, int32_t Y, uint8_t Value) {
  const uint8_t Level = Map.ScanLine(Y)[X];
  WalkRegion(
      Walk, int32_t(Map.Width()), int32_t(Map.Height()), X, Y,
      [&](int32_t x, int32_t y) { return Map.ScanLine(y)[x] == Level; },
      [&](int32_t x, int32_t y) { Map.ScanLine(y)[x] = Value; });
}

// One pass: every region of Level in Target (a copy of Source), in the order of its first
// pixel, is relabelled to Value when its ratio exceeds Limit.
std::unique_ptr<TDIB> ClassifyRegions(const TDIB& Source, uint8_t Level, double Limit, uint8_t Value) {
  auto Target = NewMap(Source, pf8bit);
  Target->Merge(Source, 0, 0);
  const int32_t W = int32_t(Source.Width()), H = int32_t(Source.Height());
  const size_t Size = size_t(W) * size_t(H);
  std::vector<uint8_t> Walk(Size, 0), MarkWalk(Size, 0);
  std::vector<int32_t> Marks(Size, 0);
  int32_t Region = 1;
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) {
      if (Walk[size_t(Y) * size_t(W) + size_t(X)] != 0 || Target->ScanLine(Y)[X] != Level) continue;
      const double Ratio = RegionLevelRatio(*Target, Walk, Marks, X, Y, Level, Region);
      ++Region;
      if (Ratio > Limit) MarkRegion(*Target, MarkWalk, X, Y, Value);
    }
  return Target;
}

// Undecided areas enclosed by the dark side join it; dark regions bordered mainly by the
// light side become ink.
void EdgeThresholdRegions(TDIB& D, const TDIB& Map, uint8_t LoVal, uint8_t HiVal) {
  const auto First = ClassifyRegions(Map, Undecided, 0.5, DarkSide);
  const auto Second = ClassifyRegions(*First, DarkSide, 0.5, Ink);
  for (int32_t Y = 0; Y < int32_t(D.Height()); ++Y)
    for (int32_t X = 0; X < int32_t(D.Width()); ++X) D.ScanLine(Y)[X] = Second->ScanLine(Y)[X] == Ink ? LoVal : HiVal;
}

}  // namespace

void RestorationOps::EdgeThreshold(int32_t AreaW, int32_t AreaH, int32_t MinActivity, int32_t SpotSizeLimit,
                                   bool Convert1Bit, uint8_t LoVal, uint8_t HiVal) {
  TDIB& D = self();
  D.RequireImage();
  // The activity map mirrors a border two pixels deep, which needs three pixels each way; refused
  // before the conversion changes the image.
  if (std::min(D.Width(), D.Height()) < 3) throw EHalvenmoricException(msgInvalidExpandDepth);
  if (D.PixelFormat() != pf8bit) {
    D.SetPixelFormat(pf8bit);
    D.ConvertToGrayScale();
  }
  auto Sized = [](int32_t Size) { return std::max(Size % 2 == 0 ? Size + 1 : Size, 3); };
  AreaW = Sized(AreaW);
  AreaH = Sized(AreaH);
  auto Smooth = NewMap(D, pf8bit);
  D.CalcMeanArea8Bit(*Smooth, 3, 3);
  const auto Act = Smooth->Activity();
  if (MinActivity < 0) MinActivity = CalcThresholdMinimumError(Act->CalcHisto(0, 0, 0, 0, gcWeighed));
  const auto Map = EdgeThresholdLevels(*Smooth, *Act, MinActivity, AreaW, AreaH);
  if (SpotSizeLimit > 1) {
    // Dark spots that element removal takes away become undecided.
    const auto Binary = Map->Duplicate();
    Binary->Threshold(1, true, 0, 255);
    const auto Cleaned = Binary->Duplicate();
    Cleaned->RemoveLightElements(SpotSizeLimit, true, nullptr);
    for (int32_t Y = 0; Y < int32_t(D.Height()); ++Y)
      for (int32_t X = 0; X < int32_t(D.Width()); ++X)
        if (Binary->GetPixelValue(X, Y) != Cleaned->GetPixelValue(X, Y)) Map->ScanLine(Y)[X] = Undecided;
  }
  EdgeThresholdRegions(D, *Map, LoVal, HiVal);
  if (Convert1Bit) D.Threshold(128, true, LoVal, HiVal);
}
