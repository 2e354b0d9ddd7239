#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "analysis/ink_words.h"

namespace {

const TInkPath Paths[] = {TInkPath::Widest, TInkPath::Avx2, TInkPath::Plain};

const int32_t Widths[] = {1, 7, 8, 15, 16, 31, 33, 63, 64, 65, 127, 128, 129, 200};

std::vector<uint64_t> Expected(int32_t W, const std::function<bool(int32_t)>& Ink) {
  std::vector<uint64_t> Words(size_t(W + 63) / 64);
  for (int32_t X = 0; X < W; ++X)
    if (Ink(X)) Words[size_t(X) >> 6] |= uint64_t(1) << (X & 63);
  return Words;
}

}  // namespace

// Rows that hold exactly the bytes of the pixels asked for, so a read past them is caught; every
// start inside a byte, both ink values, ends of a word and of a byte.
TEST(InkWords, MonoBitsArePixelsEqualToBlack) {
  std::mt19937 Rng(5);
  for (int32_t W : Widths)
    for (int32_t X0 : {0, 1, 3, 7, 8, 13})
      for (uint32_t Black : {0u, 1u}) {
        SCOPED_TRACE(testing::Message() << "width " << W << " from " << X0 << " black " << Black);
        std::vector<uint8_t> Row(size_t(X0 + W + 7) / 8);
        for (uint8_t& B : Row) B = uint8_t(Rng());
        std::vector<uint64_t> Words(size_t(W + 63) / 64);
        MonoInkBits(Row.data(), X0, W, Black, Words.data());
        EXPECT_EQ(Words, Expected(W, [&](int32_t X) {
                    const int32_t I = X0 + X;
                    return ((Row[size_t(I) >> 3] >> (7 - (I & 7))) & 1u) == Black;
                  }));
      }
}

// Levels at the threshold, one below and one above, and the extreme thresholds, on every path.
TEST(InkWords, GreyBitsAreLevelsBelowTheThresholdOnEveryPath) {
  std::mt19937 Rng(6);
  for (int T : {0, 1, 127, 128, 200, 255})
    for (int32_t W : Widths) {
      std::vector<uint8_t> Row(static_cast<size_t>(W));
      for (uint8_t& L : Row) L = uint8_t(Rng() % 4 == 0 ? Rng() : T + int(Rng() % 3) - 1);
      const auto Want = Expected(W, [&](int32_t X) { return Row[size_t(X)] < T; });
      for (TInkPath Path : Paths) {
        SCOPED_TRACE(testing::Message() << "threshold " << T << " width " << W << " path " << int(Path));
        std::vector<uint64_t> Words(size_t(W + 63) / 64);
        GreyInkBits(Row.data(), W, uint8_t(T), Words.data(), Path);
        EXPECT_EQ(Words, Want);
      }
    }
}

// Line counts of random parts over random words, on every path, against the plain sum: line
// counts below, at and past a block, no parts at all, full and single-bit masks. The words end
// where the last block's reads do, the sums where the lines do.
TEST(InkWords, SegmentWordSumsOnEveryPath) {
  std::mt19937_64 Rng(7);
  for (int32_t T : {1, 5, 63, 64, 65, 130, 200})
    for (size_t Count : {size_t(0), size_t(1), size_t(3), size_t(17)}) {
      const size_t Span = (size_t(T) + LineSumBlock - 1) / LineSumBlock * LineSumBlock;
      std::vector<uint64_t> Data(300 + Span);
      for (uint64_t& W : Data) W = Rng();
      std::vector<TSegmentWord> Parts;
      for (size_t E = 0; E < Count; ++E) {
        const uint64_t Masks[] = {~uint64_t(0), uint64_t(1) << 63, Rng(), Rng() & Rng()};
        Parts.push_back({size_t(Rng() % 301), Masks[E % 4]});
      }
      std::vector<int32_t> Want(size_t(T), 0);
      for (const TSegmentWord& P : Parts)
        for (int32_t J = 0; J < T; ++J) Want[size_t(J)] += __builtin_popcountll(Data[P.Offset + size_t(J)] & P.Mask);
      for (TInkPath Path : Paths) {
        SCOPED_TRACE(testing::Message() << "lines " << T << " parts " << Count << " path " << int(Path));
        std::vector<int32_t> Sums(size_t(T), -1);
        SumSegmentWords(Data.data(), Parts.data(), Parts.size(), T, Sums.data(), Path);
        EXPECT_EQ(Sums, Want);
      }
    }
}
