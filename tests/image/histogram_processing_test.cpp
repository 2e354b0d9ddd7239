#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>

#include "image/dibunit.h"
#include "image/messages.h"
#include "expect_message.h"
#include "pattern_images.h"

using namespace fixtures;

TEST(HistSmoothing, MovingMeanOfInnerEntries) {
  PIntArray H{10, 20, 30, 40};
  TDIB::SmoothHist(H, 4, 2);
  EXPECT_EQ(H, (PIntArray{20, 25, 25, 30}));
  // Sizes 4 and 5 give the same five-entry window; below 2 counts as 2.
  for (int Size : {4, 5}) {
    PInt64Array L{0, 10, 20, 30, 40, 50, 60};
    TDIB::SmoothHist(L, 7, Size);
    EXPECT_EQ(L, (PInt64Array{15, 20, 25, 30, 35, 40, 45})) << Size;
  }
  PIntArray One{1, -7, 2, 9};
  TDIB::SmoothHist(One, 4, -3);
  EXPECT_EQ(One, (PIntArray{-7, -2, -2, 2}));  // truncated toward zero
  PIntArray Two{3, 4};
  TDIB::SmoothHist(Two, 2, 3);  // no inner entry
  EXPECT_EQ(Two, (PIntArray{0, 0}));
}

TEST(HistSmoothing, GaussianWeightsTruncateOrRound) {
  PIntArray H(21, 0);
  H[10] = 900;
  PInt64Array L(H.begin(), H.end());
  TDIB::SmoothHistGaussian(H, 21);
  TDIB::SmoothHistGaussian(L, 21);
  for (const auto& [i, Want] : {std::pair{10, 197}, {9, 153}, {11, 153}, {6, 21}, {14, 21}, {5, 0}}) {
    EXPECT_EQ(H[size_t(i)], Want) << i;
    EXPECT_EQ(L[size_t(i)], Want) << i;
  }
  // The ends renormalise: entry 0 sees weights 9, 7, 5, 3, 1.
  PIntArray End(6, 0);
  End[0] = 250;
  TDIB::SmoothHistGaussian(End, 6);
  EXPECT_EQ(End[0], 250 * 9 / 25);

  // A bin sum of 21 over weights 41 rounds to 1 in the 256-bin form, truncates to 0 in arrays.
  for (const auto& [Value, Want] : {std::pair{21, 1}, {20, 0}}) {
    THistoValues V{};
    V[104] = Value;
    TDIB::SmoothHistoGaussian(V);
    EXPECT_EQ(V[100], Want) << Value;
    PIntArray A(256, 0);
    A[104] = Value;
    TDIB::SmoothHistGaussian(A, 256);
    EXPECT_EQ(A[100], 0);
  }
}

TEST(HistSmoothing, ThirtyTwoBitEntriesNearTheLimitsSmoothWithoutOverflow) {
  // The sums pass the 32-bit range, the means do not.
  constexpr int32_t Max = std::numeric_limits<int32_t>::max(), Min = std::numeric_limits<int32_t>::min();
  PIntArray H{Max, Max, Max, Max, Max};
  TDIB::SmoothHist(H, 5, 4);
  EXPECT_EQ(H, PIntArray(5, Max));
  PIntArray G(12, Min);
  TDIB::SmoothHistGaussian(G, 12);
  EXPECT_EQ(G, PIntArray(12, Min));
  // A difference that does not fit is refused with the histogram as it was.
  PIntArray D{5, Min, Max, 0};
  const PIntArray Before = D;
  EXPECT_THROW(TDIB::DerivateHist(D, 4), rtl::EIntOverflow);
  EXPECT_EQ(D, Before);
}

TEST(HistMeasures, MeanExtremesRasterAndDerivative) {
  PIntArray H{1, 2};
  EXPECT_EQ(TDIB::FindHistMedValue(H, 2), 1);
  PIntArray N{-7, 3, 9, -8};
  EXPECT_EQ(TDIB::FindHistMedValue(N, 4), -0);
  EXPECT_EQ(TDIB::FindHistMaxValue(N, 4), 9);
  EXPECT_EQ(TDIB::FindHistMinValue(N, 3), -7);
  EXPECT_EQ(TDIB::FindHistMedValue(PIntArray{-7}, 1), -7);
  for (int32_t Size : {0, -1, 5}) {
    ExpectHalvenmoric([&] { TDIB::FindHistMedValue(N, Size); }, msgInvalidHistoSize);
    ExpectHalvenmoric([&] { TDIB::FindHistMaxValue(N, Size); }, msgInvalidHistoSize);
    ExpectHalvenmoric([&] { TDIB::FindHistMinValue(N, Size); }, msgInvalidHistoSize);
  }
  PIntArray R{5, 6, 7};
  TDIB::RasterizeHist(R, 2, 5, -1, 100);
  EXPECT_EQ(R, (PIntArray{-1, 100, 7}));
  PIntArray D{3, 5, 4, 10};
  TDIB::DerivateHist(D, 4);
  EXPECT_EQ(D, (PIntArray{3, 2, -1, 6}));
  PIntArray Big{std::numeric_limits<int32_t>::min(), 1};
  EXPECT_THROW(TDIB::DerivateHist(Big, 2), rtl::EIntOverflow);
  ExpectHalvenmoric([&] { TDIB::SmoothHist(D, 5, 3); }, msgInvalidHistoSize);
}

TEST(HistPeaks, MarksAlternatingPeaksAndValleys) {
  struct Case {
    PIntArray Hist;
    bool GlobalOnly;
    PIntArray Marks;
  };
  const Case Cases[] = {
      // The valley at 2 is added as the first smallest entry between the two peaks.
      {{0, 6, 2, 3, 2, 6, 0}, false, {-1, 1, -1, 0, 0, 1, -1}},
      {{0, 5, 0, 0, 0, 5, 0}, false, {0, 1, 0, -1, 0, 1, 0}},
      // Twin peaks side by side: the higher stays; twin valleys at the end: the later stays.
      {{0, 1, 7, 8, 1, 0, 0}, false, {-1, 0, 0, 1, 0, 0, -1}},
      // A small peak below the mean (3) is dropped with GlobalOnly; the first smallest entry
      // between two peaks becomes a valley.
      {{0, 12, 1, 1, 2, 1, 1, 12, 0}, false, {-1, 1, -1, 0, 1, 0, 0, 1, -1}},
      {{0, 12, 1, 1, 2, 1, 1, 12, 0}, true, {-1, 1, -1, 0, 0, 0, 0, 1, -1}},
      // Three entries: the middle one against its two neighbours; a flat triple has no mark.
      {{1, 5, 1}, false, {0, 1, 0}},
      {{5, 1, 6}, false, {0, -1, 1}},
      {{4, 4, 4}, false, {0, 0, 0}},
      {{3, 1}, false, {0, 0}},
      {{}, false, {}},
  };
  for (const Case& C : Cases) {
    PIntArray Marks{42};
    TDIB::FindHistPicksAndValley(C.Hist, int32_t(C.Hist.size()), Marks, C.GlobalOnly);
    EXPECT_EQ(Marks, C.Marks) << ::testing::PrintToString(C.Hist);
  }
}

TEST(HistCoding, FrequenciesAndRuns) {
  PIntArray F;
  int32_t Count = 0;
  TDIB::HistoFrequencies(PIntArray{2, 0, 2}, 3, F, Count);
  EXPECT_EQ(Count, 3);
  EXPECT_EQ(F, (PIntArray{1, 0, 2}));
  ExpectHalvenmoric([&] { TDIB::HistoFrequencies(PIntArray{2, -1}, 2, F, Count); }, msgNegativeHistoValue);
  ExpectHalvenmoric([&] { TDIB::HistoFrequencies(PIntArray{}, 0, F, Count); }, msgInvalidHistoSize);

  PIntArray Runs;
  int32_t Len = -1;
  TDIB::QuantizeBiLevelHist(PIntArray{0, 0, 1, 1, 1, 0}, 6, Runs, Len);
  EXPECT_EQ(Len, 3);
  EXPECT_EQ(Runs, (PIntArray{-2, 3, -1}));
  TDIB::QuantizeBiLevelHist(PIntArray{7}, 1, Runs, Len);
  EXPECT_EQ(Runs, (PIntArray{1}));
  TDIB::QuantizeBiLevelHist(PIntArray{}, 0, Runs, Len);
  EXPECT_EQ(Len, 0);
  EXPECT_TRUE(Runs.empty());
}

TEST(HistFile, WritesOneEntryPerLine) {
  const std::string Name = ::testing::TempDir() + "hist_save.txt";
  TDIB::SaveHist(PIntArray{5, -3, 0, 9}, 3, Name);
  std::ifstream In(Name, std::ios::binary);
  const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Text, "5\r\n-3\r\n0\r\n");
  std::remove(Name.c_str());
  EXPECT_THROW(TDIB::SaveHist(PIntArray{1}, 1, ::testing::TempDir() + "no/such/dir/h.txt"), rtl::EInOutError);
}
