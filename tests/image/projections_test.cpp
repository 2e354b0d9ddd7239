#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "expect_message.h"
#include "image/dibunit.h"
#include "image/messages.h"
#include "pattern_images.h"
#include "platform/global_memory.h"

using namespace fixtures;

namespace {

// The entries of a projection block, which is unlocked and then freed.
std::vector<int64_t> TakeBlock(platform::HGLOBAL H) {
  EXPECT_EQ(platform::GlobalLockCount(H), 0);
  const size_t N = platform::GlobalSize(H) / 8;
  const auto* P = static_cast<const int64_t*>(platform::GlobalLock(H));
  std::vector<int64_t> V(P, P + N);
  platform::GlobalUnlock(H);
  platform::GlobalFree(H);
  return V;
}

// A block holding the entries, for matching.
platform::HGLOBAL MakeBlock(const std::vector<int64_t>& V) {
  const platform::HGLOBAL H = platform::GlobalAlloc(platform::GHND, V.size() * 8);
  auto* P = static_cast<int64_t*>(platform::GlobalLock(H));
  std::copy(V.begin(), V.end(), P);
  platform::GlobalUnlock(H);
  return H;
}

}  // namespace

TEST(Projections, CountBlackPixelsOfSampledRowsAndColumns) {
  auto D = FlatImage(10, 4, pf1bit, 1);  // index 0 black
  for (int x = 0; x < 10; ++x) D->SetPixelValue(x, 2, 0);
  D->SetPixelValue(3, 0, 0);
  PInt64Array H;
  D->CalcHorzProjectionsIntoBuffer(1, false, H);
  EXPECT_EQ(H, (PInt64Array{1, 0, 10, 0}));
  D->CalcHorzProjectionsIntoBuffer(1, true, H);
  EXPECT_EQ(H, (PInt64Array{1, 1, 11, 11}));
  EXPECT_EQ(TakeBlock(D->CalcHorzProjections(1, true)), (std::vector<int64_t>{1, 1, 11, 11}));
  EXPECT_EQ(TakeBlock(D->CalcVertProjections(2, false)), (std::vector<int64_t>{1, 1, 1, 1, 1}));  // not column 3

  // Black index 1: the set bits are counted; padding bits never count.
  auto N = FlatImage(10, 10, pf1bit, 0);
  N->SetPaletteEntry(0, tagRGBQUAD{255, 255, 255, 0});
  N->SetPaletteEntry(1, tagRGBQUAD{0, 0, 0, 0});
  for (int y = 0; y < 10; ++y) N->SetPixelValue(y, y, 1);
  N->ScanLine(4)[1] = 0xFF;  // pixels 8, 9 and six padding bits
  PInt64Array V(7, -1);
  N->CalcHorzProjectionsIntoBuffer(2, false, V);  // rows 0, 2, 4, 6, 8; the rest untouched
  EXPECT_EQ(V, (PInt64Array{1, 1, 3, 1, 1, -1, -1}));
  EXPECT_EQ(N->ScanLine(4)[1], 0xC0);
}

TEST(Projections, EightBitSumsAndDarkness) {
  auto D = PatternImage(6, 5);
  PInt64Array H, V;
  D->CalcHorzProjectionsIntoBuffer(1, false, H);
  D->CalcVertProjectionsIntoBuffer(1.5, false, V);  // Round(6 / 1.5) = 4 columns: 0, 2, 3, 4
  ASSERT_EQ(H.size(), 5u);
  ASSERT_EQ(V.size(), 4u);
  auto Dark = [](int64_t Sum, int64_t Count) { return 255 * Count - Sum; };
  for (int y = 0; y < 5; ++y) {
    int64_t Sum = 0;
    for (int x = 0; x < 6; ++x) Sum += Pattern(x, y);
    EXPECT_EQ(H[size_t(y)], Dark(Sum, 6));
  }
  const int Cols[4] = {0, 2, 3, 4};
  for (int i = 0; i < 4; ++i) {
    int64_t Sum = 0;
    for (int y = 0; y < 5; ++y) Sum += Pattern(Cols[i], y);
    EXPECT_EQ(V[size_t(i)], Dark(Sum, 5)) << i;
  }
  // Index 255 black: the plain sum.
  D->SetPaletteEntry(0, tagRGBQUAD{255, 255, 255, 0});
  D->SetPaletteEntry(255, tagRGBQUAD{0, 0, 0, 0});
  D->CalcHorzProjectionsIntoBuffer(1, false, H);
  EXPECT_EQ(H[0], 0 + 7 + 14 + 21 + 28 + 35);
  // Other formats leave the buffer alone; the block is zero.
  PInt64Array Keep{9, 9};
  FlatImage(2, 2, pf24bit, 5)->CalcHorzProjectionsIntoBuffer(1, false, Keep);
  EXPECT_EQ(Keep, (PInt64Array{9, 9}));
  EXPECT_EQ(TakeBlock(FlatImage(2, 3, pf24bit, 5)->CalcHorzProjections(1, false)), (std::vector<int64_t>{0, 0, 0}));
}

TEST(Projections, RefuseStepsThatSamplePastTheImage) {
  auto D = FlatImage(10, 10, pf8bit, 0);
  PInt64Array H;
  for (double Step : {0.5, 0.0, -1.0, std::nan("")}) {
    ExpectHalvenmoric([&] { D->CalcHorzProjectionsIntoBuffer(Step, false, H); }, msgInvalidProjectionStep);
    ExpectHalvenmoric([&] { D->CalcVertProjections(Step, false); }, msgInvalidProjectionStep);
  }
  // A step that leaves no entry: no block can be locked.
  EXPECT_THROW(D->CalcHorzProjections(100, false), rtl::EOSError);
  // The second failing frees the first.
  platform::HGLOBAL Horz = 77, Vert = 0;
  ExpectHalvenmoric([&] { D->CalcProjections(Horz, Vert, 1, 0.25, false); }, msgInvalidProjectionStep);
  EXPECT_EQ(Horz, 0u);
  D->CalcProjections(Horz, Vert, 2, 5, true);
  EXPECT_EQ(TakeBlock(Horz).size(), 5u);
  EXPECT_EQ(TakeBlock(Vert), (std::vector<int64_t>{2550, 5100}));
}

TEST(GeometricMoment, WeightsPixelsByPowersOfTheirPlace) {
  auto D = PatternImage(7, 4);
  long double Sum = 0, XSum = 0, XYSum = 0;
  for (int x = 0; x < 7; ++x)
    for (int y = 0; y < 4; ++y) {
      Sum += Pattern(x, y);
      XSum += x * Pattern(x, y);
      XYSum += x * x * y * y * y * Pattern(x, y);
    }
  EXPECT_EQ(D->CalcGeometricMoment(0, 0), Sum);
  EXPECT_EQ(D->CalcGeometricMoment(1, 0), XSum);
  EXPECT_EQ(D->CalcGeometricMoment(2, 3), XYSum);
  // Packed colours count as one number.
  EXPECT_EQ(FlatImage(2, 1, pf32bit, int32_t(0xFF000001))->CalcGeometricMoment(0, 0), 2.0L * 0xFF000001u);
  EXPECT_THROW(D->CalcGeometricMoment(-1, 0), rtl::EZeroDivide);
  // Huge exponents: x^P is 0 for x = 0, 1 for x = 1, and 2^P overflows single precision.
  auto Two = FlatImage(2, 3, pf8bit, 0);
  Two->SetPixelValue(1, 0, 5);
  Two->SetPixelValue(1, 2, 7);
  EXPECT_EQ(Two->CalcGeometricMoment(200000000, 0), 12.0L);
  EXPECT_EQ(D->CalcGeometricMoment(13, 0), [&] {
    long double S = 0;
    for (int x = 0; x < 7; ++x)
      for (int y = 0; y < 4; ++y) {
        uint64_t Power = 1;
        for (int k = 0; k < 13; ++k) Power *= uint64_t(x);
        S += (long double)float(Power) * Pattern(x, y);
      }
    return S;
  }());
}

TEST(MatchProjections, FindsOffsetsAndStretches) {
  const std::vector<int64_t> Base{0, 0, 5, 9, 4, 0, 0, 7, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0};
  std::vector<int64_t> Moved(3, 0);  // the target's content 3 places further right
  Moved.insert(Moved.end(), Base.begin(), Base.end() - 3);
  const std::vector<int64_t> Rows{4, 8, 1, 0, 6};
  struct Case {
    std::vector<int64_t> TargetVert, SourceVert;
    int32_t WantHorzOffset;
  };
  for (const Case& C : {Case{Base, Base, 0}, Case{Moved, Base, -3}, Case{Base, Moved, 3}}) {
    const auto TH = MakeBlock(Rows), TV = MakeBlock(C.TargetVert), SH = MakeBlock(Rows), SV = MakeBlock(C.SourceVert);
    int32_t HO = 99, VO = 99, HS = 99, VS = 99;
    const double Score = MatchProjections(TH, TV, SH, SV, HO, VO, HS, VS, 5, 2, 0, 0);
    EXPECT_EQ(HO, C.WantHorzOffset);
    EXPECT_EQ(VO, 0);
    EXPECT_EQ(HS, 0);
    EXPECT_EQ(VS, 0);
    if (C.WantHorzOffset == 0) {
      EXPECT_EQ(Score, 0.0);
    }
    for (auto H : {TH, TV, SH, SV}) {
      EXPECT_EQ(platform::GlobalLockCount(H), 0);
      platform::GlobalFree(H);
    }
  }
}

TEST(MatchProjections, TiesKeepTheOffsetNearestZeroAndStretchesResample) {
  // Flat projections score the same everywhere: offsets and stretches stay 0.
  const std::vector<int64_t> Zeros(40, 0);
  auto A = MakeBlock(Zeros), B = MakeBlock(Zeros), C = MakeBlock(Zeros), D = MakeBlock(Zeros);
  int32_t HO = 9, VO = 9, HS = 9, VS = 9;
  MatchProjections(A, B, C, D, HO, VO, HS, VS, -1, -1, -1, -1);
  EXPECT_EQ(HO, 0);
  EXPECT_EQ(VO, 0);
  EXPECT_EQ(HS, 0);
  EXPECT_EQ(VS, 0);
  // The target is the source resampled to 10 entries (entry k from source entry Round(4k / 5)):
  // a stretch of +2 rebuilds it exactly.
  const std::vector<int64_t> Short{1, 4, 9, 16, 25, 36, 49, 64};
  std::vector<int64_t> Long;
  for (int k : {0, 1, 2, 2, 3, 4, 5, 6, 6, 7}) Long.push_back(Short[size_t(k)]);
  auto TV = MakeBlock(Long), SV = MakeBlock(Short);
  EXPECT_EQ(MatchProjections(A, TV, B, SV, HO, VO, HS, VS, 0, 0, 4, 0), 0.0);
  EXPECT_EQ(HS, 2);
  EXPECT_EQ(HO, 0);
  // A stretch range that would leave no entry skips those stretches; one longer than the
  // source is refused, the out-parameters as they were.
  MatchProjections(A, TV, B, SV, HO, VO, HS, VS, 0, 0, 8, 0);
  EXPECT_EQ(HS, 2);
  for (auto [HR, VR] : {std::pair{9, 0}, {50, 0}, {INT32_MAX, 0}, {0, 41}}) {
    ExpectHalvenmoric([&] { MatchProjections(A, TV, B, SV, HO, VO, HS, VS, 0, 0, HR, VR); },
                      msgStretchBeyondProjection);
    EXPECT_EQ(HS, 2);
  }
  // Shift ranges far past the projections give what a range just covering them gives.
  for (int32_t Range : {20000000, INT32_MAX}) {
    int32_t HO2 = 9, VO2 = 9, HS2 = 9, VS2 = 9;
    const double Far = MatchProjections(A, TV, B, SV, HO2, VO2, HS2, VS2, Range, Range, 4, 0);
    const double Near = MatchProjections(A, TV, B, SV, HO, VO, HS, VS, 50, 50, 4, 0);
    EXPECT_EQ(Far, Near);
    EXPECT_EQ((std::vector<int32_t>{HO2, VO2, HS2, VS2}), (std::vector<int32_t>{HO, VO, HS, VS}));
  }
  auto Empty = platform::GlobalAlloc(platform::GHND, 0);
  ExpectHalvenmoric([&] { MatchProjections(A, Empty, B, SV, HO, VO, HS, VS, 0, 0, 0, 0); }, msgEmptyProjection);
  for (auto H : {A, B, C, D, TV, SV, Empty}) {
    EXPECT_EQ(platform::GlobalLockCount(H), 0);
    platform::GlobalFree(H);
  }
}
