/*
 * Tests the pixel arithmetic of TDIB: byte rules that combine a target image with a second one,
 * per-byte constants, the checks made before anything is written, integer overflow, max and min
 * across pixel formats, and non-linear unsharp masking. Each test builds tiny images with the
 * fixture helpers, applies one method to the target, and reads the result back through ScanLine,
 * UsedBytes or PixelRows. Refusals go through ExpectMessage, and the test then confirms the target
 * bytes are still what they were before the call.
 */
#include <climits>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "tone/messages.h"
#include "tone_fixtures.h"

namespace {

using Op = std::function<void(TDIB&, const TDIB&)>;

// One single-pixel case: p is the target's byte, a is the second image's byte, and Apply calls the
// method with any extra parameters the case needs.
struct TByteCase {
  const char* Name;
  Op Apply;
  int p, a, Expected;
};

}  // namespace

// The expected values fit worked sums: Mul gives 100 x 200 / 255 = 78.4, which becomes 78. Sub
// gives 10 - 20 + 128 = 118. Avg gives 100 + (200 - 127) / 2, truncated to 136, and 100 + (0 -
// 127) / 2 gives 37. Mix gives 100 x 30% + 50 x 70% = 65. Unsharp gives 2 x 100 - 1 x 50 = 150.
TEST(ImageArithmetic, ByteRulesGiveTheHandWorkedValues) {
  const std::vector<TByteCase> Cases = {
      {"Or", [](TDIB& D, const TDIB& A) { D.AddOr(A); }, 12, 10, 14},
      {"Xor", [](TDIB& D, const TDIB& A) { D.AddXor(A); }, 12, 10, 6},
      {"And", [](TDIB& D, const TDIB& A) { D.AddAnd(A); }, 12, 10, 8},
      {"Div zero by zero", [](TDIB& D, const TDIB& A) { D.AddDiv(A, 255); }, 0, 0, 0},
      {"Div by zero", [](TDIB& D, const TDIB& A) { D.AddDiv(A, 255); }, 10, 0, 255},
      {"Div tie to even", [](TDIB& D, const TDIB& A) { D.AddDiv(A, 255); }, 100, 200, 128},
      {"Div above 255", [](TDIB& D, const TDIB& A) { D.AddDiv(A, 255); }, 200, 100, 255},
      {"Div negative normaliser", [](TDIB& D, const TDIB& A) { D.AddDiv(A, -255); }, 100, 200, 0},
      {"Mul", [](TDIB& D, const TDIB& A) { D.AddMul(A, 255); }, 100, 200, 78},
      {"Mul above 255", [](TDIB& D, const TDIB& A) { D.AddMul(A, 10); }, 100, 200, 255},
      {"Sub below 0", [](TDIB& D, const TDIB& A) { D.AddSub(A, 0); }, 10, 20, 0},
      {"Sub", [](TDIB& D, const TDIB& A) { D.AddSub(A, 128); }, 10, 20, 118},
      {"Sum", [](TDIB& D, const TDIB& A) { D.AddSum(A, 50); }, 200, 100, 250},
      {"Sum above 255", [](TDIB& D, const TDIB& A) { D.AddSum(A, 0); }, 200, 100, 255},
      {"Avg adds half of a", [](TDIB& D, const TDIB& A) { D.AddAvg(A, 0); }, 100, 50, 125},
      {"Avg centred on 127", [](TDIB& D, const TDIB& A) { D.AddAvg(A, -127); }, 100, 127, 100},
      {"Avg above 127", [](TDIB& D, const TDIB& A) { D.AddAvg(A, -127); }, 100, 200, 136},
      {"Avg truncates to zero", [](TDIB& D, const TDIB& A) { D.AddAvg(A, -127); }, 100, 0, 37},
      {"Mix half and half", [](TDIB& D, const TDIB& A) { D.AddMix(A, 50, 50); }, 255, 255, 255},
      {"Mix", [](TDIB& D, const TDIB& A) { D.AddMix(A, 30, 70); }, 100, 50, 65},
      {"Mix percentage above 100", [](TDIB& D, const TDIB& A) { D.AddMix(A, 300, 0); }, 100, 50, 255},
      {"Mix negative percentage", [](TDIB& D, const TDIB& A) { D.AddMix(A, -50, 100); }, 100, 50, 50},
      {"Max", [](TDIB& D, const TDIB& A) { D.AddMax(A); }, 100, 50, 100},
      {"Min", [](TDIB& D, const TDIB& A) { D.AddMin(A); }, 100, 50, 50},
      {"Unsharp", [](TDIB& D, const TDIB& A) { D.UnsharpMasking(A, 2, 1); }, 100, 50, 150},
      {"Unsharp above 255", [](TDIB& D, const TDIB& A) { D.UnsharpMasking(A, 2, 1); }, 200, 50, 255},
      {"Unsharp below 0", [](TDIB& D, const TDIB& A) { D.UnsharpMasking(A, 2, 1); }, 10, 50, 0},
  };
  for (const TByteCase& C : Cases) {
    // The trailing 7 only gives each image a second column. Only the first byte of row 0 is
    // checked.
    auto D = Gray8({{C.p, 7}});
    const auto A = Gray8({{C.a, 7}});
    C.Apply(*D, *A);
    EXPECT_EQ(D->ScanLine(0)[0], C.Expected) << C.Name;
    // The second operand is read but never written.
    EXPECT_EQ(A->ScanLine(0)[0], C.a) << C.Name << ": the second image changed";
  }
}

// Worked per column: 100 / 200 x 255 = 127.5 goes to 128, and 128 - 10 = 118. For 1 / 0, a'
// becomes 1, giving 255. 200 / 250 x 255 = 204, and 204 - 20 = 184. 100 / 50 x 255 = 510, which is
// clamped to 255.
TEST(ImageArithmetic, DivideByTwoImagesSubtractsTheThird) {
  // Round(p / a' x 255) - b, a' = 1 where a is 0.
  auto D = Gray8({{100, 1, 200, 100}});
  D->AddDiv2(*Gray8({{200, 0, 250, 50}}), *Gray8({{10, 0, 20, 0}}));
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{118, 255, 184, 255}));
}

TEST(ImageArithmetic, ConstantsAreAddedAndMultipliedPerByte) {
  auto D = Gray8({{5, 7, 200, 0}});
  // Halving rounds half to even, so 5 becomes 2 (from 2.5) and 7 becomes 4 (from 3.5).
  D->MulConst(0.5);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{2, 4, 100, 0}));
  // 55 + 200 would pass 255 and is clamped to 255. The earlier 0 becomes 200.
  D->AddConst(200);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{202, 204, 255, 200}));
  // 202 - 203 and 200 - 203 are clamped to 0, while 255 - 203 = 52.
  D->AddConst(-203);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{0, 1, 52, 0}));
  // 24-bit images: every channel byte on its own.
  auto C = Rgb24({{{10, 20, 30}}});
  // Red goes from 10 to 30 and blue from 30 to 90. Each channel byte is scaled on its own.
  C->MulConst(3);
  EXPECT_EQ(C->GetPixelRGB(0, 0).rgbRed, 30);
  EXPECT_EQ(C->GetPixelRGB(0, 0).rgbBlue, 90);
}

TEST(ImageArithmetic, TwoImageChecksComeBeforeAnyChange) {
  // Before comes from an identical image, so the final comparison shows that none of the refused
  // calls wrote to D.
  const auto Before = UsedBytes(*Gray8({{1, 2}, {3, 4}}));
  auto D = Gray8({{1, 2}, {3, 4}});
  ExpectMessage([&] { D->AddSub(*Rgb24({{{1, 2, 3}, {1, 2, 3}}, {{1, 2, 3}, {1, 2, 3}}}), 0); },
                "This operation requires same bit per pixel bitmap !");
  ExpectMessage([&] { D->AddOr(*Gray8({{1, 2, 3}, {3, 4, 5}})); }, "This operation requires same size bitmaps !");
  ExpectMessage([&] { D->AddMix(*Gray8({{1, 2}}), 50, 50); }, "This operation requires same size bitmaps !");
  ExpectMessage([&] { D->AddMax(*Gray8({{1, 2, 3}, {3, 4, 5}})); }, "This operation requires same size bitmaps !");
  ExpectMessage([&] { D->AddMin(*Gray8({{1, 2}})); }, "This operation requires same size bitmaps !");
  EXPECT_EQ(UsedBytes(*D), Before);
}

TEST(ImageArithmetic, OneBitImagesAreComparedByTheirUsedBytes) {
  // Builds a blank 1-bit image W pixels wide and two rows high.
  auto Mono = [](int32_t W) {
    auto D = std::make_unique<TDIB>();
    D->New(W, 2, pf1bit, 200, 200);
    return D;
  };
  // Width 9 and width 16 both pack into two bytes per row, so the size check accepts them as
  // equal.
  auto D = Mono(9);
  auto A = Mono(16);
  A->SetPixelValue(15, 1, 1);
  D->AddOr(*A);  // both rows hold two bytes
  EXPECT_EQ(D->GetPixelValue(15, 1), 1);
  // Width 8 packs into one byte per row against two bytes, so this pair is refused.
  ExpectMessage([&] { Mono(8)->AddOr(*Mono(9)); }, "This operation requires same size bitmaps !");
}

TEST(ImageArithmetic, DivideByTwoImagesChecksTheSecondImageToo) {
  // Mended: the second image's format and size are checked before anything changes.
  auto D = Gray8({{100, 50}});
  // D and the first operand match, so only the third image can cause these refusals.
  ExpectMessage([&] { D->AddDiv2(*Gray8({{200, 100}}), *Rgb24({{{1, 1, 1}, {1, 1, 1}}})); },
                "This operation requires same bit per pixel bitmap !");
  ExpectMessage([&] { D->AddDiv2(*Gray8({{200, 100}}), *Gray8({{1}})); }, "This operation requires same size bitmaps !");
  ExpectMessage([&] { D->AddDiv2(*Gray8({{200, 100}}), *Gray8({{1, 1}, {1, 1}})); },
                "This operation requires same size bitmaps !");
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{100, 50}));
}

TEST(ImageArithmetic, MultiplyWithNormaliserZeroIsRefused) {
  // Mended: Round(p x a / 0) divided by zero.
  auto D = Gray8({{100, 50}});
  // A normaliser of zero is refused with its own message, and D keeps both bytes.
  ExpectMessage([&] { D->AddMul(*Gray8({{2, 3}}), 0); }, msgZeroNormalizer);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{100, 50}));
}

// Each case picks an extreme parameter whose arithmetic on the bytes goes past the integer range.
// The call must raise rtl::EIntOverflow and leave every byte unwritten, including bytes that come
// before the one that overflows.
TEST(ImageArithmetic, IntegerOverflowRaisesAndLeavesTheImageAsItWas) {
  struct TCase {
    const char* Name;
    std::function<void(TDIB&)> Apply;
  };
  const std::vector<TCase> Cases = {
      {"Sub", [](TDIB& D) { D.AddSub(*Gray8({{0, 0, 0}}), INT_MAX); }},
      {"Sum", [](TDIB& D) { D.AddSum(*Gray8({{0, 0, 0}}), INT_MIN); }},
      {"Avg", [](TDIB& D) { D.AddAvg(*Gray8({{0, 0, 9}}), INT_MAX); }},
      {"Unsharp", [](TDIB& D) { D.UnsharpMasking(*Gray8({{0, 0, 0}}), INT_MAX / 2, 0); }},
      {"Const", [](TDIB& D) { D.AddConst(INT_MAX); }},
      {"Mix table", [](TDIB& D) { D.AddMix(*Gray8({{0, 0, 0}}), INT_MAX / 2, 0); }},
  };
  for (const TCase& C : Cases) {
    auto D = Gray8({{0, 0, 9}});
    EXPECT_THROW(C.Apply(*D), rtl::EIntOverflow) << C.Name;
    EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{0, 0, 9})) << C.Name;
  }
  // The same parameters are fine where no byte overflows.
  auto Zeros = Gray8({{0, 0}});
  // The same INT_MAX constant succeeds here because 0 + INT_MAX fits. That result is then clamped
  // to 255.
  Zeros->AddConst(INT_MAX);
  EXPECT_EQ(UsedBytes(*Zeros), (std::vector<uint8_t>{255, 255}));
}

TEST(ImageArithmetic, MaxAndMinOfTwoFormatsCompareRawPixelValues) {
  // An 8-bit palette index against a packed 24-bit colour (red + green x 256 + blue x 65536).
  auto Grey = Gray8({{10, 10, 10}});
  // Packed as values, these three pixels are 5, 200 and 256.
  const auto Colour = Rgb24({{{5, 0, 0}, {200, 0, 0}, {0, 1, 0}}});
  // Max of 10 against 5, 200 and 256 gives 10, 200 and 256. Writing 256 into an 8-bit pixel keeps
  // only its low byte, 0.
  Grey->AddMax(*Colour);
  EXPECT_EQ(UsedBytes(*Grey), (std::vector<uint8_t>{10, 200, 0}));  // 256 is larger; its low byte lands
  Grey = Gray8({{10, 10, 10}});
  // Min gives 5 from the first column. In the second and third columns, 10 is smaller than both
  // 200 and 256.
  Grey->AddMin(*Colour);
  EXPECT_EQ(UsedBytes(*Grey), (std::vector<uint8_t>{5, 10, 10}));
}

TEST(ImageArithmetic, MaxAndMinOfTwoFormatsCompareAsSignedIntegers) {
  // A 32-bit value with its top bit set is a negative Integer, below any 24-bit value.
  auto Made = [](TPixelFormat Format, std::vector<uint32_t> Values) {
    auto D = std::make_unique<TDIB>();
    D->New(int32_t(Values.size()), 1, Format, 200, 200);
    for (size_t x = 0; x < Values.size(); ++x) D->SetPixelValue(int32_t(x), 0, int32_t(Values[x]));
    return D;
  };
  // As a signed value, 0xFF000005 is negative, so Max keeps 0x10 and Min takes the wide pixel.
  // 0x20 beats 0x10 in Max and loses in Min.
  const auto Wide = Made(pf32bit, {0xFF000005u, 0x20u});
  auto D = Made(pf24bit, {0x10u, 0x10u});
  D->AddMax(*Wide);
  EXPECT_EQ(PixelRows(*D), (std::vector<std::vector<int>>{{0x10, 0x20}}));
  D = Made(pf24bit, {0x10u, 0x10u});
  D->AddMin(*Wide);
  EXPECT_EQ(PixelRows(*D), (std::vector<std::vector<int>>{{0x5, 0x10}}));  // 24 bits keep the low three bytes
}

TEST(ImageArithmetic, NonLinearUnsharpMaskingKeepsUniformImages) {
  // The A and B pairs include equal-width, narrow and reversed ranges such as 255 to 0. A uniform
  // image has a zero Laplacian, so none of these pairs changes any pixel.
  for (const auto& [Level, A, B] : std::vector<std::tuple<int, int, int>>{{0, 0, 255}, {75, 50, 100}, {200, 10, 20}, {90, 255, 0}}) {
    auto D = Gray8({{Level, Level, Level, Level}, {Level, Level, Level, Level}, {Level, Level, Level, Level}});
    D->UnsharpMaskingNonLinear(A, B);
    EXPECT_EQ(UsedBytes(*D), std::vector<uint8_t>(12, uint8_t(Level))) << Level << " " << A << " " << B;
  }
}

TEST(ImageArithmetic, NonLinearUnsharpMaskingOfAStep) {
  // Worked by hand along a row (the columns are uniform): N = p; G = the 5 x 5 blur of N,
  // 50 59 96 154 191 200; N x G / 255 = 10 12 19 121 150 157; blurred 11 20 50 99 137 153; the
  // Laplacian 3 (left + right - 2 centre) = 27 63 57 -33 -66 -48 is added to the image.
  const std::initializer_list<int> Step = {50, 50, 50, 200, 200, 200};
  // Three identical rows leave nothing to blur vertically, so every row must match the
  // one-dimensional trace.
  auto D = Gray8({Step, Step, Step});
  D->UnsharpMaskingNonLinear(0, 255);
  for (int32_t y = 0; y < 3; ++y)
    EXPECT_EQ(std::vector<uint8_t>(D->ScanLine(y), D->ScanLine(y) + 6),
              (std::vector<uint8_t>{77, 113, 107, 167, 134, 152}));
}

TEST(ImageArithmetic, NonLinearUnsharpMaskingRefusesBadInput) {
  // Mended: other formats wrote past the rows of the 8-bit work image; A = B divided by zero.
  auto C = Rgb24({{{1, 2, 3}, {4, 5, 6}}});
  // Only 8-bit images are accepted. A 24-bit image is refused before any work image is made.
  ExpectMessage([&] { C->UnsharpMaskingNonLinear(0, 255); }, "This operation requires 8 bit per pixel bitmap !");
  auto D = Gray8({{1, 2}, {3, 4}});
  // Equal levels A and B are refused with msgEqualLevels, and the 2 x 2 image keeps its four
  // bytes.
  ExpectMessage([&] { D->UnsharpMaskingNonLinear(7, 7); }, msgEqualLevels);
  EXPECT_EQ(UsedBytes(*D), (std::vector<uint8_t>{1, 2, 3, 4}));
}
