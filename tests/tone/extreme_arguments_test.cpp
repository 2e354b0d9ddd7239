// One table of the public operations of tone/ and numerics/, each called with every parameter in
// turn at 0, -1 and the ends of the Integer range (real ones at 0, -1, not-a-number and both
// infinities), on a small image of each pixel format, an image of one pixel and an empty one;
// where an operation takes a second image, also with the image itself in its place. A case holds
// when the call returns, or raises the library's exception with the image as it was (the local
// binarisations may leave it brought to 8-bit grey); with the image as its own target the result
// is the one a separate target gets. Faults of memory or arithmetic stop the run under the
// sanitizers; a call that runs on is ended by an alarm that names it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "image/dibunit.h"
#include "numerics/ColorHelper.h"
#include "numerics/ColorSpaces.h"
#include "numerics/MComplex.h"
#include "numerics/MMatrix.h"
#include "numerics/PseudoRandom.h"
#include "numerics/RThetaLine.h"
#include "numerics/RansacLINE.h"
#include "numerics/memory_watch.h"
#include "platform/string_grid.h"
#include "rtl/streams.h"
#include "tone/local_levels.h"
#include "tone/poly_filter.h"
#include "tone/threshold_ops.h"
#include "tone/tone_fixtures.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

struct TArgs {
  std::vector<int32_t> I;
  std::vector<double> F;
  TDIB* Other = nullptr;  // the second image: a copy of the image, or the image itself
};

// What a call gives back, folded to a number so that two calls can be compared.
double Fold(const uint8_t* P, size_t N, double Seed = 0) {
  // Hashes the bytes by XORing each one in and multiplying by a fixed odd constant, with 64-bit
  // wraparound, starting from a fixed value XORed with the seed. The seed lets two byte runs that
  // are equal but belong to differently shaped images fold to different numbers.
  uint64_t H = 1469598103934665603u ^ uint64_t(Seed);
  for (size_t i = 0; i < N; ++i) H = (H ^ P[i]) * 1099511628211u;
  // Dropping the low 11 bits leaves 53 bits, which a double holds exactly, so equal hashes always
  // give equal doubles and the comparison in SameValue is exact.
  return double(H >> 11);
}
// Numeric results pass through unchanged, so a NaN or infinity returned by an operation reaches
// SameValue as it is.
double Result(double V) { return V; }
double Result(const TDIB& D) {
  // An empty image folds to -1, so an operation that returns an empty image can still be compared
  // between the two runs.
  if (D.Empty()) return -1;
  const std::vector<uint8_t> B = UsedBytes(D);
  // Width, height and pixel format go into the seed, so a 7x5 result and a 5x7 result with the
  // same bytes fold differently: 7*7919 + 5*31 = 55588 against 5*7919 + 7*31 = 39812, before the
  // format is added.
  return Fold(B.data(), B.size(), D.Width() * 7919.0 + D.Height() * 31.0 + int(D.PixelFormat()));
}
// A null pointer folds to -2, apart from the -1 of an empty image, so "no image" and "empty image"
// stay distinct.
double Result(const std::unique_ptr<TDIB>& D) { return D ? Result(*D) : -2; }
template <size_t N, class T>
double Result(const std::array<T, N>& A) {
  // Arrays such as look-up tables are hashed as raw memory, element bytes in order, with no seed.
  return Fold(reinterpret_cast<const uint8_t*>(A.data()), sizeof(T) * N);
}
// Puts X in the high 32 bits and Y in the low ones, so different points give different numbers
// while both coordinates stay well inside 32 bits.
double Result(const TPoint& P) { return double(P.X) * 4294967296.0 + P.Y; }
// Packs the three channels as 0xRRGGBB; the reserved byte is left out.
double Result(const tagRGBQUAD& C) { return C.rgbRed * 65536.0 + C.rgbGreen * 256.0 + C.rgbBlue; }

using TCall = std::function<double(TDIB&, const TArgs&)>;

// Adapts each table lambda to the common TCall shape, so every entry can be stored and run the
// same way.
template <class F>
TCall Do(F Fn) {
  return [Fn](TDIB& D, const TArgs& a) -> double {
    // Operations that return nothing count as 0, so for them the two runs are compared only by the
    // images they leave behind.
    if constexpr (std::is_void_v<decltype(Fn(D, a))>) {
      Fn(D, a);
      return 0;
    } else {
      // Overload resolution on the returned type picks one of the Result functions above. A return
      // type with no overload fails to compile rather than being skipped.
      return Result(Fn(D, a));
    }
  };
}

// Bit flags combined with | in the table; Check and ArgumentSets test them with &.
enum TFlags : unsigned {
  Plain = 0,
  Other = 1,        // takes a second image, which may be the image itself
  WritesOther = 2,  // the second image is the one written
  Grey = 4,         // a refusal may leave the image brought to 8-bit grey
  Numbers = 8,      // no image: called once per set of arguments
  Sized = 16,       // the integers size a new image: a gigabyte is made for INT_MAX, so 65536
                    // stands for it
};

// One row of the table: the name is used both in failure messages and as the gtest case name, so
// it must be unique and made of letters and digits.
struct TOp {
  const char* Name;
  // Each entry is varied in turn by ArgumentSets. Lambdas index a.I by position, so this vector
  // must be at least as long as the highest index the lambda reads.
  std::vector<int32_t> Ints;  // ordinary values of the integer parameters
  // Varied to 0, -1, NaN and both infinities one at a time; the lambda reads a.F by position.
  std::vector<double> Reals;  // ordinary values of the real parameters
  // Receives the image and the current arguments, and returns the folded result.
  TCall Call;
  unsigned Flags = Plain;
};

// A fixed 3x3 kernel whose nine weights sum to zero; Convolve's real arguments are the ones driven
// to the extremes.
TKernel Kernel3() {
  TKernel K;
  SetKernel3x3(K, 1, 2, 1, 0, 0, 0, -1, -2, -1);
  return K;
}

// Builds an 8-bit destination the size of the source for GetRGBChannels. An empty source gives an
// empty destination, so the empty-image case still has objects to pass.
std::unique_ptr<TDIB> Grey8Like(const TDIB& D) {
  auto G = std::make_unique<TDIB>();
  // Resolution 96 is only a valid value for New; the results compared do not depend on it.
  if (!D.Empty()) G->New(int32_t(D.Width()), int32_t(D.Height()), pf8bit, 96, 96);
  return G;
}

THistoValues HistoOf(const TArgs& a) {
  THistoValues H{};
  // Gives a non-trivial histogram with bins from 0 to 10. For example, bin 1 holds 37 % 11 = 4,
  // and bin 3 holds 111 % 11 = 1.
  for (int i = 0; i < 256; ++i) H[size_t(i)] = (i * 37) % 11;
  // Bin 0 takes the first integer argument, so the extremes of ArgumentSets, including INT_MIN and
  // INT_MAX, reach the histogram routines through this bin.
  H[0] = a.I.empty() ? 0 : a.I[0];
  return H;
}

// A matrix of N by N elements taken from the real arguments in turn.
std::unique_ptr<TMatrix> Square(int32_t N, const TArgs& a) {
  // Indices run from 1 to N, as the loops below use them.
  auto M = std::make_unique<TMatrix>(N, N);
  for (int32_t y = 1; y <= N; ++y)
    for (int32_t x = 1; x <= N; ++x) M->setvalues(x, y, MakeComplex(a.F[size_t((x + y) % 4)], x == y ? 1 : 0));
  return M;
}

// Sets the line's fields directly, with no construction from points, so NaN and infinite values
// reach the measuring methods unchanged.
TRThetaLine Line(double m, double n, int32_t v) {
  TRThetaLine L;
  L.m = m;
  L.n = n;
  L.v = v;
  return L;
}

// Init runs before the values are written, so the size of values is the one Init sets. Bins then
// cycle through 0 to 6, giving plotTo and getBests something other than an all-zero histogram.
THSVqHisto Histo() {
  THSVqHisto H;
  H.Init();
  for (size_t i = 0; i < H.values.size(); ++i) H.values[i] = int32_t(i % 7);
  return H;
}

// Opens a lambda that receives the image under test; a is marked maybe_unused for entries with no
// arguments.
#define IMG [](TDIB & D, [[maybe_unused]] const TArgs& a)
// Opens a lambda for Numbers entries, which leave the image parameter unnamed because they work
// only on arguments.
#define NUM [](TDIB&, [[maybe_unused]] const TArgs& a)

const std::vector<TOp>& Table() {
  // The static is built once, on the first call. INSTANTIATE_TEST_SUITE_P calls Table() while
  // registering tests, so the order of entries fixes the test parameters.
  static const std::vector<TOp> Ops = {
      // ---- Box means, area filters, integral images ----
      {"GetMedArea", {3, 3}, {}, Do(IMG { return D.GetMedArea(a.I[0], a.I[1]); })},
      {"GetMinArea", {3, 3}, {}, Do(IMG { return D.GetMinArea(a.I[0], a.I[1]); })},
      {"GetMaxArea", {3, 3}, {}, Do(IMG { return D.GetMaxArea(a.I[0], a.I[1]); })},
      {"GetMinMaxArea", {3, 3}, {}, Do(IMG { return D.GetMinMaxArea(a.I[0], a.I[1]); })},
      {"GetIntegralImage", {}, {}, Do(IMG { return D.GetIntegralImage(); })},
      {"CountPixelsAsIntegralImage", {0, 0, 2, 2}, {},
       Do(IMG { return D.CountPixelsAsIntegralImage(Rect(a.I[0], a.I[1], a.I[2], a.I[3])); })},
      {"CalcMeanArea8Bit", {3, 3}, {}, Do(IMG { D.CalcMeanArea8Bit(*a.Other, a.I[0], a.I[1]); }), Other | WritesOther},
      {"CalcMeanArea24Bit", {3, 3}, {}, Do(IMG { D.CalcMeanArea24Bit(*a.Other, a.I[0], a.I[1]); }), Other | WritesOther},
      {"MinAreaFilter", {3, 3}, {}, Do(IMG { D.MinAreaFilter(*a.Other, a.I[0], a.I[1]); }), Other | WritesOther},
      {"MaxAreaFilter", {3, 3}, {}, Do(IMG { D.MaxAreaFilter(*a.Other, a.I[0], a.I[1]); }), Other | WritesOther},
      {"MinMaxAreaFilter", {3, 3}, {}, Do(IMG { D.MinMaxAreaFilter(*a.Other, a.I[0], a.I[1]); }), Other | WritesOther},
      {"RunningMinFilter", {3, 3}, {}, Do(IMG { D.RunningMinFilter(*a.Other, a.I[0], a.I[1]); }), Other | WritesOther},
      {"RunningMaxFilter", {3, 3}, {}, Do(IMG { D.RunningMaxFilter(*a.Other, a.I[0], a.I[1]); }), Other | WritesOther},
      // ---- JPEG deblocking, dynamic mean threshold ----
      {"RemoveJPEGArtifacts", {}, {}, Do(IMG { D.RemoveJPEGArtifacts(); })},
      {"FixOutOfFocus", {3, 3}, {}, Do(IMG { D.FixOutOfFocus(a.I[0], a.I[1]); })},
      {"DynamicThresholdAverage", {5, 5, 10, -1}, {},
       Do(IMG { D.DynamicThresholdAverage(a.I[0], a.I[1], a.I[2], a.I[3], false, 0, 255, false); }), Grey},
      {"DynamicThresholdAverageNew", {5, 5, 10, -1}, {},
       Do(IMG { D.DynamicThresholdAverageNew(a.I[0], a.I[1], a.I[2], a.I[3], true, 0, 255, true); }), Grey},
      // ---- Look-up tables, contrast, brightness, gamma ----
      {"CalcStretchContrastLUT", {2}, {}, Do(IMG { return D.CalcStretchContrastLUT(a.I[0]); })},
      {"CalcContrastLUT1", {}, {20}, Do(IMG { return D.CalcContrastLUT1(a.F[0]); })},
      {"CalcContrastLUT2", {}, {20}, Do(IMG { return D.CalcContrastLUT2(a.F[0]); })},
      {"CalcBrightnessLUT", {}, {20}, Do(IMG { return D.CalcBrightnessLUT(a.F[0]); })},
      {"CalcBrightnessLUTOnLUT", {}, {20},
       Do(IMG { return D.CalcBrightnessLUTOnLUT(D.CalcContrastLUT1(10), a.F[0]); })},
      {"CalcGammaLUT", {}, {1.5}, Do(IMG { return D.CalcGammaLUT(a.F[0]); })},
      {"CalcEqualizeContrastLUT", {}, {}, Do(IMG { return D.CalcEqualizeContrastLUT(); })},
      {"StretchContrast", {2}, {}, Do(IMG { D.StretchContrast(a.I[0]); })},
      {"StretchContrastEx", {20, 230}, {}, Do(IMG { D.StretchContrastEx(a.I[0], a.I[1]); })},
      {"AutoContrast", {}, {5}, Do(IMG { D.AutoContrast(a.F[0]); })},
      {"AutoContrastMultiChannel", {}, {5}, Do(IMG { D.AutoContrastMultiChannel(a.F[0]); })},
      {"EqualizeContrast", {}, {}, Do(IMG { D.EqualizeContrast(); })},
      {"ChangeContrast", {}, {20}, Do(IMG { D.ChangeContrast(a.F[0], true); })},
      {"ChangeBrigthness", {}, {20}, Do(IMG { D.ChangeBrigthness(a.F[0]); })},
      {"ChangeGamma", {}, {1.5}, Do(IMG { D.ChangeGamma(a.F[0]); })},
      {"ReduceGrayLevels", {4}, {}, Do(IMG { D.ReduceGrayLevels(a.I[0]); })},
      // ---- Sobel edges, one-bit neighbourhoods ----
      {"Sobel", {}, {}, Do(IMG { D.Sobel(a.Other, nullptr, nullptr); }), Other | WritesOther},
      {"SobelAngle", {}, {}, Do(IMG { D.Sobel(nullptr, a.Other, nullptr); }), Other | WritesOther},
      {"SobelPseudo", {}, {}, Do(IMG { D.Sobel(nullptr, nullptr, a.Other); }), Other | WritesOther},
      {"Neighbours", {1, 1}, {},
       Do(IMG { return double(D.GetWest(a.I[0], a.I[1])) + D.GetEast(a.I[0], a.I[1]) * 3.0 +
                       D.GetNorth(a.I[0], a.I[1]) * 9.0 + D.GetSouth(a.I[0], a.I[1]) * 27.0; })},
      {"Erode", {}, {}, Do(IMG { return D.Erode(); })},
      {"Dilate", {}, {}, Do(IMG { return D.Dilate(); })},
      {"ReduceDark", {2, 2}, {}, Do(IMG { return D.ReduceDark(a.I[0], a.I[1]); })},
      {"CalcCentroid", {}, {}, Do(IMG { return D.CalcCentroid(); })},
      // ---- Median and majority filters ----
      {"MedianFilter", {3, 3, 0}, {}, Do(IMG { D.MedianFilter(a.I[0], a.I[1], a.I[2]); })},
      {"MedianFilterSelective", {3, 3, 0}, {}, Do(IMG { D.MedianFilterSelective(a.I[0], a.I[1], a.I[2]); })},
      {"MedianFilter8bit", {3, 3, 0}, {}, Do(IMG { D.MedianFilter8bit(a.I[0], a.I[1], a.I[2]); })},
      {"MedianFilterSelective8bit", {3, 3, 0}, {}, Do(IMG { D.MedianFilterSelective8bit(a.I[0], a.I[1], a.I[2]); })},
      {"MedianFilter24bit", {3, 3, 0}, {}, Do(IMG { D.MedianFilter24bit(a.I[0], a.I[1], a.I[2]); })},
      {"MajorityFilter", {3, 3}, {}, Do(IMG { D.MajorityFilter(a.I[0], a.I[1]); })},
      // ---- Morphology helpers, image comparison ----
      {"Thick", {1}, {}, Do(IMG { D.Thick(a.I[0]); })},
      {"RemoveBlackWires", {}, {}, Do(IMG { return D.RemoveBlackWires(true, true); })},
      {"DilateAscent", {}, {}, Do(IMG { D.DilateAscent(); })},
      {"ErodeAscent", {}, {}, Do(IMG { D.ErodeAscent(); })},
      {"Distance", {}, {}, Do(IMG { return D.Distance(*a.Other); }), Other},
      {"Correlation", {}, {}, Do(IMG { return D.Correlation(*a.Other); }), Other},
      {"CorrelationAt", {0, 0}, {}, Do(IMG { return D.CorrelationAt(*a.Other, a.I[0], a.I[1]); }), Other},
      {"CorrelationWithMask", {}, {}, Do(IMG { return D.CorrelationWithMask(*a.Other, *a.Other); }), Other},
      {"GraySimilarity", {}, {}, Do(IMG { return D.GraySimilarity(*a.Other); }), Other},
      // ---- Colour quantisation and counting ----
      {"TrueColorToPalette256", {16}, {}, Do(IMG { D.TrueColorToPalette256(a.I[0]); })},
      {"CountUniqueColors", {}, {}, Do(IMG { return D.CountUniqueColors(); })},
      {"SwapRedAndBlue", {}, {}, Do(IMG { D.SwapRedAndBlue(); })},
      // ---- Polynomial smoothing ----
      {"PolyFilter", {3, 3, 1}, {}, Do(IMG { D.PolyFilter(a.I[0], a.I[1], a.I[2]); })},
      {"BuildPolyKernel", {5, 2}, {},
       Do(NUM {
         TMatrix S(a.I[0], 1);
         return double(BuildPolyKernel(S, a.I[1])->RowCount());
       }),
       Numbers},
      {"PolyOperator", {5, 3}, {2}, Do(NUM {
         TMatrix C(1, 3);
         C.FillMatrix(2);
         return double(PolyOperator(a.I[0], a.I[1]).RowCount()) + double(EvalPolynomial(C, a.F[0]));
       }),
       Numbers},
      // ---- Edge expansion, activity, measures ----
      {"ExpandEdge", {1, 0, 2}, {}, Do(IMG { return D.ExpandEdge(a.I[0], a.I[1], a.I[2]); })},
      {"ExpandEdgeMirrored", {0, 1, 2}, {}, Do(IMG { return D.ExpandEdge(a.I[0], a.I[1], a.I[2]); })},
      {"Activity", {}, {}, Do(IMG { return D.Activity(); })},
      {"CalcContrast", {5, 1}, {}, Do(IMG { return D.CalcContrast(ctStrong, a.I[0], a.I[1]); })},
      {"CalcContrastCMSLOnArea", {0, 0, 3, 3}, {},
       Do(IMG { return D.CalcContrastCMSLOnArea(Rect(a.I[0], a.I[1], a.I[2], a.I[3])); })},
      {"CalcContrastCMSLOnImage", {}, {20}, Do(IMG {
         TRect Lo, Hi;
         return D.CalcContrastCMSLOnImage(a.F[0], &Lo, &Hi);
       })},
      {"CalcContrastByEdges", {}, {}, Do(IMG { return D.CalcContrastByEdges(); })},
      {"CalcContrastByThreshold", {}, {}, Do(IMG { return D.CalcContrastByThreshold(a.Other); }), Other},
      {"CalcBrightness", {}, {}, Do(IMG { return D.CalcBrightness(); })},
      {"CalcVariance", {}, {}, Do(IMG { return D.CalcVariance(); })},
      {"CalcRowVariance", {1, 0, 3}, {}, Do(IMG { return D.CalcRowVariance(a.I[0], a.I[1], a.I[2]); })},
      {"CalcColVariance", {1, 0, 3}, {}, Do(IMG { return D.CalcColVariance(a.I[0], a.I[1], a.I[2]); })},
      {"CalcContrastAndBrightnessOnChecks", {}, {}, Do(IMG {
         double B = 0, C = 0;
         D.CalcContrastAndBrightnessOnChecks(B, C);
         return B + C;
       })},
      {"CalcFocus", {}, {}, Do(IMG { return D.CalcFocus(); })},
      // ---- Image arithmetic ----
      {"AddOr", {}, {}, Do(IMG { D.AddOr(*a.Other); }), Other},
      {"AddXor", {}, {}, Do(IMG { D.AddXor(*a.Other); }), Other},
      {"AddAnd", {}, {}, Do(IMG { D.AddAnd(*a.Other); }), Other},
      {"AddDiv", {2}, {}, Do(IMG { D.AddDiv(*a.Other, a.I[0]); }), Other},
      {"AddMul", {2}, {}, Do(IMG { D.AddMul(*a.Other, a.I[0]); }), Other},
      {"AddSub", {2}, {}, Do(IMG { D.AddSub(*a.Other, a.I[0]); }), Other},
      {"AddSum", {2}, {}, Do(IMG { D.AddSum(*a.Other, a.I[0]); }), Other},
      {"AddAvg", {2}, {}, Do(IMG { D.AddAvg(*a.Other, a.I[0]); }), Other},
      {"AddDiv2", {}, {}, Do(IMG { D.AddDiv2(*a.Other, *a.Other); }), Other},
      {"AddMix", {50, 50}, {}, Do(IMG { D.AddMix(*a.Other, a.I[0], a.I[1]); }), Other},
      {"AddMax", {}, {}, Do(IMG { D.AddMax(*a.Other); }), Other},
      {"AddMin", {}, {}, Do(IMG { D.AddMin(*a.Other); }), Other},
      {"UnsharpMasking", {2, 1}, {}, Do(IMG { D.UnsharpMasking(*a.Other, a.I[0], a.I[1]); }), Other},
      {"UnsharpMaskingNonLinear", {20, 230}, {}, Do(IMG { D.UnsharpMaskingNonLinear(a.I[0], a.I[1]); })},
      {"AddConst", {7}, {}, Do(IMG { D.AddConst(a.I[0]); })},
      {"MulConst", {}, {1.5}, Do(IMG { D.MulConst(a.F[0]); })},
      // ---- Linear filters ----
      {"MeanFilter", {3, 3}, {}, Do(IMG { D.MeanFilter(a.I[0], a.I[1]); })},
      {"MeanFilter8Bit", {3, 3}, {}, Do(IMG { D.MeanFilter8Bit(a.I[0], a.I[1]); })},
      {"MeanFilter24Bit", {3, 3}, {}, Do(IMG { D.MeanFilter24Bit(a.I[0], a.I[1]); })},
      {"HighPass", {3, 3, 128}, {}, Do(IMG { D.HighPass(a.I[0], a.I[1], a.I[2]); })},
      {"HighPass8Bit", {3, 3, 128}, {}, Do(IMG { D.HighPass8Bit(a.I[0], a.I[1], a.I[2]); })},
      {"Sharpen", {3, 3}, {}, Do(IMG { D.Sharpen(a.I[0], a.I[1]); })},
      {"GaussianBlur", {1}, {}, Do(IMG { D.GaussianBlur(a.I[0]); })},
      {"GaussianHighPass", {1, 128}, {}, Do(IMG { D.GaussianHighPass(a.I[0], a.I[1]); })},
      {"GaussianSharpen", {1}, {}, Do(IMG { D.GaussianSharpen(a.I[0]); })},
      {"Demean", {3, 3}, {}, Do(IMG { D.Demean(a.I[0], a.I[1]); })},
      {"Convolve", {}, {4, 10}, Do(IMG { D.Convolve(Kernel3(), a.F[0], a.F[1], true); })},
      // ---- Watermark ----
      {"Watermark", {1, 1}, {50}, Do(IMG { D.Watermark(*a.Other, nullptr, a.I[0], a.I[1], a.F[0]); }), Other},
      {"WatermarkMasked", {1, 1}, {50}, Do(IMG { D.Watermark(*a.Other, a.Other, a.I[0], a.I[1], a.F[0]); }), Other},
      // ---- Global thresholds and histograms ----
      {"CalcThresholdOtsu", {5}, {0.1}, Do(NUM { return CalcThresholdOtsu(HistoOf(a), a.F[0]); }), Numbers},
      {"CalcThresholdSigma", {5}, {1}, Do(NUM { return CalcThresholdSigma(HistoOf(a), a.F[0]); }), Numbers},
      {"CalcThresholdsOfHistograms", {5}, {}, Do(NUM {
         const THistoValues H = HistoOf(a);
         uint8_t A = 0, B = 0;
         return double(CalcThresholdLloyd(H)) + CalcThresholdRidlerCalvard(H) + CalcThresholdFBC(H, &A, &B) +
                CalcThresholdMinMax(H, &A, &B) + CalcThresholdMinimumError(H) + FindHistoCorner(H);
       }),
       Numbers},
      {"ClampLevel", {100}, {}, Do(NUM { return double(ClampLevel(a.I[0], 10, 200)); }), Numbers},
      {"FindHistoRange", {5, 1}, {}, Do(NUM {
         int32_t First = 0, Last = 0;
         FindHistoRange(HistoOf(a), a.I[1], First, Last);
         return double(First) + Last;
       }),
       Numbers},
      {"CalcAutoThreshold", {}, {}, Do(IMG { return double(D.CalcAutoThreshold(tmOtsu, 10, 240)); }), Grey},
      {"CalcAutoThresholdMethod", {0}, {},
       Do(IMG { return double(D.CalcAutoThreshold(TThresholdMethod(a.I[0]), 10, 240)); }), Grey},
      {"CalcDeltaHisto", {}, {}, Do(IMG { return D.CalcDeltaHisto(ctFull); })},
      {"CalcDeltaHistoStrong", {}, {}, Do(IMG { return D.CalcDeltaHistoStrong(); })},
      {"CalcDeltaHistoFull", {}, {}, Do(IMG { return D.CalcDeltaHistoFull(); })},
      {"DrawHistoNormalized", {5}, {}, Do(IMG { D.DrawHistoNormalized(HistoOf(a)); })},
      // ---- Applying thresholds ----
      {"Threshold", {}, {}, Do(IMG { D.Threshold(128, true, 0, 255); }), Grey},
      {"ThresholdRGB", {}, {}, Do(IMG { D.ThresholdRGB(128, false, 0, 255); }), Grey},
      {"ThresholdPalette", {}, {}, Do(IMG { D.ThresholdPalette(128, 0, 255); })},
      {"AutoThreshold", {0}, {},
       Do(IMG { return D.AutoThreshold(TThresholdMethod(a.I[0]), 10, 240, false, 0, 255); }), Grey},
      {"MultiThreshold", {0, 2, 2}, {10}, Do(IMG {
         D.MultiThreshold(TThresholdMethod(a.I[0]), a.I[1], a.I[2], a.F[0], 10, 240, false, 0, 255);
       }),
       Grey},
      // ---- Page type and colour channels ----
      {"GetPageType", {}, {0.2, 1}, Do(IMG { return double(D.GetPageType(a.F[0], a.F[1])); })},
      {"Desaturate", {}, {}, Do(IMG { D.Desaturate(); })},
      {"Saturate", {}, {}, Do(IMG { D.Saturate(); })},
      {"GetSaturation", {1, 1}, {}, Do(IMG { return D.GetSaturation(a.I[0], a.I[1]); })},
      {"SetLuminosity", {}, {}, Do(IMG { D.SetLuminosity(*a.Other); }), Other},
      {"GetHSLChannels", {}, {}, Do(IMG {
         TDIB S, L;
         D.GetHSLChannels(*a.Other, S, L);
         return Result(S) + Result(L);
       }),
       Other | WritesOther},
      {"GetLuminosity", {}, {}, Do(IMG { return D.GetLuminosity(); })},
      {"GetHue", {}, {}, Do(IMG { return D.GetHue(); })},
      {"GetHueByte", {}, {}, Do(IMG { return D.GetHueByte(); })},
      {"GetRGBChannels", {}, {}, Do(IMG {
         auto G = Grey8Like(D), B = Grey8Like(D);
         D.GetRGBChannels(*a.Other, *G, *B);
         return Result(*G) + Result(*B);
       }),
       Other | WritesOther},
      {"GetChannels", {}, {},
       Do(IMG { return Result(D.GetRedChannel()) + Result(D.GetGreenChannel()) + Result(D.GetBlueChannel()); })},
      // ---- Colour equalisation and white balance ----
      {"AutoWhiteBalance", {}, {}, Do(IMG { D.AutoWhiteBalance(); })},
      {"AutoColorEqualization", {1}, {2}, Do(IMG { D.AutoColorEqualization(a.I[0], a.F[0]); })},
      // ---- Form and colour dropout ----
      {"RemoveForm", {1, 1}, {}, Do(IMG { D.RemoveForm(*a.Other, a.I[0], a.I[1]); }), Other},
      {"AddColor", {}, {}, Do(IMG { D.AddColor(tagRGBQUAD{10, 250, 30, 0}); })},
      {"DropColors", {}, {0, 360, 0, 1, 0, 1, 120, 0.5, 0.5}, Do(IMG {
         D.DropColors(a.F[0], a.F[1], a.F[2], a.F[3], a.F[4], a.F[5], a.F[6], a.F[7], a.F[8]);
       })},
      {"DropColoredInkChannel", {}, {}, Do(IMG { D.DropColoredInkChannel(true, false, true, 40); })},
      {"DropColoredInk", {}, {}, Do(IMG { return D.DropColoredInk(); })},
      // ---- Local binarisations ----
      {"AdaptiveThreshold", {3, 3, 10, -1}, {},
       Do(IMG { D.AdaptiveThreshold(a.I[0], a.I[1], a.I[2], a.I[3], false, 0, 255); }), Grey},
      {"AdaptiveThresholdAuto", {3, 3}, {}, Do(IMG { D.AdaptiveThresholdAuto(a.I[0], a.I[1], 128, 0, 255); }), Grey},
      {"DynamicThresholdMinMax", {3, 3, 10, -1}, {},
       Do(IMG { D.DynamicThresholdMinMax(a.I[0], a.I[1], a.I[2], a.I[3], false, 0, 255); }), Grey},
      {"DynamicThresholdMinMaxNew", {3, 3, 10, -1}, {},
       Do(IMG { D.DynamicThresholdMinMaxNew(a.I[0], a.I[1], a.I[2], a.I[3], true, 0, 255); }), Grey},
      {"ThresholdFBC", {3, 3}, {}, Do(IMG { return D.ThresholdFBC(a.I[0], a.I[1], false, 0, 255); }), Grey},
      {"StrokeThreshold", {2}, {0.3}, Do(IMG { D.StrokeThreshold(a.I[0], a.F[0], false, 0, 255); }), Grey},
      {"AdvancedThresholdStdDev", {3, 3, 10, -1}, {},
       Do(IMG { D.AdvancedThresholdStdDev(a.I[0], a.I[1], a.I[2], a.I[3], false, 0, 255); }), Grey},
      {"AdvancedThresholdVariance", {3, 3, 10, -1}, {},
       Do(IMG { D.AdvancedThresholdVariance(a.I[0], a.I[1], a.I[2], a.I[3], false, 0, 255); }), Grey},
      {"BackTrackThresholdAverage", {3, 3, 60, 200}, {0.5}, Do(IMG {
         D.BackTrackThresholdAverage(a.I[0], a.I[1], a.I[2], a.I[3], a.F[0], false, 0, 255);
       }),
       Grey},
      {"BackTrackThresholdMinMax", {3, 3, 60, 200}, {0.5}, Do(IMG {
         D.BackTrackThresholdMinMax(a.I[0], a.I[1], a.I[2], a.I[3], a.F[0], false, 0, 255);
       }),
       Grey},
      {"BackAndForeTrackThreshold", {3, 3, 128}, {},
       Do(IMG { D.BackAndForeTrackThreshold(a.I[0], a.I[1], a.I[2], false, 0, 255); }), Grey},
      {"ATPMinMax", {3, 3, 10, -1}, {},
       Do(IMG { return D.ATPMinMax(a.I[0], a.I[1], a.I[2], a.I[3], false, 0, 255); }), Grey},
      {"ATPAverage", {3, 3, 10, -1}, {},
       Do(IMG { return D.ATPAverage(a.I[0], a.I[1], a.I[2], a.I[3], false, 0, 255); }), Grey},
      {"ATPTracked", {3, 3, 10, -1}, {},
       Do(IMG { return D.ATPTracked(a.I[0], a.I[1], a.I[2], a.I[3], false, 0, 255); }), Grey},
      // ---- Error spreading, dithering, specks ----
      {"ThresholdSpreadingError", {3}, {}, Do(IMG { D.ThresholdSpreadingError(128, a.I[0], false, 0, 255); }), Grey},
      {"SpreadThresholdError", {3, 3}, {},
       Do(IMG { return double(D.SpreadThresholdError(128, a.I[0], a.I[1], true, true)); }), Grey},
      {"DitherBayer", {}, {}, Do(IMG { D.DitherBayer(false, 0, 255); }), Grey},
      {"DitherErrorDiffusion", {}, {}, Do(IMG { D.DitherErrorDiffusion(true, 0, 255); }), Grey},
      {"DitherErrorDiffusion2", {}, {}, Do(IMG { D.DitherErrorDiffusion2(false, 0, 255); }), Grey},
      {"RemoveSalt", {}, {}, Do(IMG { D.RemoveSalt(); })},
      {"RemovePepper", {}, {}, Do(IMG { D.RemovePepper(); })},
      {"RemoveEdgeDots", {2, 1}, {}, Do(IMG { return D.RemoveEdgeDots(a.I[0], a.I[1]); })},
      {"RemoveSaltAndPepper", {1}, {}, Do(IMG { return D.RemoveSaltAndPepper(a.I[0]); })},
      // ---- Masked copy and colour swatches ----
      {"CopyMaskedRegion", {0, 0, 4, 3}, {},
       Do(IMG { return D.CopyMaskedRegion(a.Other, Rect(a.I[0], a.I[1], a.I[2], a.I[3])); }), Other | Sized},
      {"PaintColorSwatches", {1, 1, 2, 1, 0, 0, 7, 5}, {}, Do(IMG {
         int32_t X = a.I[0], Y = a.I[1];
         PaintColorSwatches(D, ArRGbQUAD(5, tagRGBQUAD{1, 2, 3, 0}), X, Y, a.I[2], a.I[3],
                            Rect(a.I[4], a.I[5], a.I[6], a.I[7]));
         return double(X) + Y;
       })},
      {"PaintHsvSwatches", {1, 1, 2, 1}, {120}, Do(IMG {
         int32_t X = a.I[0], Y = a.I[1];
         PaintHsvSwatches(D, ArHSV(3, THSV{a.F[0], 1, 1}), X, Y, a.I[2], a.I[3], Rect(0, 0, 7, 5));
         return double(X) + Y;
       })},
      {"PlotTo", {0, 0, 30, 30}, {}, Do(IMG { Histo().plotTo(D, Rect(a.I[0], a.I[1], a.I[2], a.I[3])); })},
      {"PlotToRigh", {}, {}, Do(IMG { return Histo().plotToRigh(D, a.Other); }), Other},
      // ---- Colour spaces and quantised HSV ----
      {"HsvConversions", {0x102030}, {120, 0.5, 0.5}, Do(NUM {
         THSV H{a.F[0], a.F[1], a.F[2]};
         THSV Back;
         RgbToHsv(a.I[0], Back);
         THSVq Q;
         RgbToHsvq(a.I[0], Q);
         return double(HsvToRgb(H)) + HsvToRgb(Back) + Q.Hue;
       }),
       Numbers},
      {"LabAndDeltaE94", {0x102030, 0x405060}, {50, 10, -10}, Do(NUM {
         double X, Y, Z, L, A, B, C = a.F[0];
         SrgbToLinear(C);
         RgbToXyz(a.I[0], X, Y, Z);
         XyzToLab(a.F[0], a.F[1], a.F[2], L, A, B);
         return C + DeltaE94(a.F[0], a.F[1], a.F[2], L, A, B) + DeltaE94Lab(L, A, B, a.F[2], a.F[1], a.F[0]) +
                RgbDeltaE94(a.I[0], a.I[1]);
       }),
       Numbers},
      {"HsvqBins", {3, 2, 1, 5, 6, 7}, {}, Do(NUM {
         const THSVqHisto H = Histo();
         THSVq Q{a.I[0], a.I[1], a.I[2]}, R{a.I[3], a.I[4], a.I[5]}, Back;
         THSV V;
         H.HsvQToHsv(Q, V);
         H.IdxToHsvq(a.I[3], Back);
         return double(H.HsvqToIdx(Q)) + H.RgbToIdx(a.I[4]) + H.IdxToRgb(a.I[5]) + H.dstHSVq(Q, R) +
                H.dstBins(a.I[0], a.I[1]) + H.dstHsvBins(V, a.I[2]) + V.Hue + Back.Value;
       }),
       Numbers},
      {"HsvqWidths", {10}, {12, 0.125, 0.125, 120}, Do(NUM {
         THSVqHisto H;
         H.hQ = a.F[0];
         H.sQ = a.F[1];
         H.vQ = a.F[2];
         THSVq Q;
         H.HsvToHsvQ(THSV{a.F[3], 0.5, 0.5}, Q);
         ArInteger Best;
         Histo().getBests(a.I[0], Best);
         return double(H.getSize()) + Q.Hue + double(Best.size());
       }),
       Numbers},
      // ---- Complex numbers and matrices ----
      {"Complex", {}, {1, 2, 3, 4}, Do(NUM {
         const Tcomplex A = MakeComplex(a.F[0], a.F[1]), B = MakeComplex(a.F[2], a.F[3]);
         const Tcomplex Q = ComplexDiv(A, B);
         return Q.r + ComplexAbs(ComplexMul(A, B)) + double(ComplexToStr(A).size());
       }),
       Numbers},
      {"MatrixCreate", {2, 3}, {}, Do(NUM { return double(TMatrix(a.I[0], a.I[1]).AItems.size()); }), Numbers},
      {"MatrixElements", {2, 1}, {5}, Do(NUM {
         TMatrix M(3, 3);
         M.setvalues(a.I[0], a.I[1], MakeComplex(a.F[0], 0));
         Tcomplex C = MakeComplex(7, 7);
         M.getvalues(a.I[1], a.I[0], C);
         return C.r + M.getvalues(a.I[0], a.I[1]).r;
       }),
       Numbers},
      {"MatrixRowsAndColumns", {1, 2, 1, 2}, {}, Do(NUM {
         TMatrix M(3, 3);
         M.FillMatrix(2);
         M.InsertRow(a.I[0]);
         M.DeleteRow(a.I[1]);
         M.InsertCol(a.I[2]);
         M.DeleteCol(a.I[3]);
         M.ExchangeCols(a.I[0], a.I[3]);
         M.ExchangeRows(a.I[1], a.I[2]);
         M.Exchange(a.I[0], a.I[1], a.I[2], a.I[3]);
         return M.Norma();
       }),
       Numbers},
      {"MatrixRecreate", {2, 5}, {}, Do(NUM {
         TMatrix M(3, 3);
         M.FillMatrix(3);
         M.RecreateMatrix(a.I[0], a.I[1]);
         M.Transposition();
         M.FlipVertical();
         M.FlipHorizontal();
         return M.Norma();
       }),
       Numbers},
      {"MatrixFill", {2}, {5}, Do(NUM {
         TMatrix M(3, 2);
         M.FillMatrix(a.I[0]);
         M.AddRow();
         M.AddCOl();
         const double Norm = M.Norma();
         M.FillMatrixWithValue(MakeComplex(a.F[0], 1));
         M.FillMatrixFromArrayE(std::vector<double>(12, a.F[0]));
         rtl::TMemoryStream S;
         M.SaveToStream(S);
         S.SetPosition(0);
         TMatrix Back(1, 1);
         Back.LoadFromStream(S);
         return Norm + Back.Norma();
       }),
       Numbers},
      {"MatrixParts", {1, 1, 2, 2}, {}, Do(NUM {
         TMatrix M(3, 3);
         M.FillMatrix(2);
         std::unique_ptr<TMatrix> Part;
         M.TakeMatrixPart(a.I[0], a.I[1], a.I[2], a.I[3], Part);
         TMatrix Small(2, 2);
         Small.FillMatrix(1);
         M.PlaceMatrixPart(Small, a.I[2], a.I[3]);
         return M.Norma() + (Part ? Part->Norma() : 0);
       }),
       Numbers},
      {"MatrixGrid", {1, 1}, {}, Do(NUM {
         TMatrix M(2, 2);
         M.FillMatrix(2);
         platform::TStringGrid Grid;
         M.FillGridWithMatrix(Grid, a.I[0], a.I[1]);
         return double(Grid.ColCount());
       }),
       Numbers},
      {"MatrixRotation", {1, 2}, {0.5}, Do(NUM {
         TMatrix M(3, 3);
         M.FillMatrix(2);
         M.RotateMatrix(a.F[0], a.I[0], a.I[1]);
         int32_t x = 0, y = 0;
         return M.Norma() + M.MaxModuleNonDiagonalItem(x, y).r;
       }),
       Numbers},
      {"MatrixElimination", {2}, {1, 2, 0, -1}, Do(NUM {
         const auto M = Square(a.I[0], a);
         TMatrix Copy(0, 0);
         Copy.CopyFromMatrix(*M);
         Copy.CopyRealFromMatrix(*M);
         Copy.CopyImagineFromMatrix(*M);
         double R = M->Norma();
         for (int Step = 0; Step < 8; ++Step) try {
             // Each step builds a fresh matrix, so an operation that changes or ruins W in one
             // step does not affect the next. The try around each step means a refusal skips only
             // that step's contribution to R.
             const auto W = Square(a.I[0], a);
             switch (Step) {
               case 0: W->LowTriangulation(); break;
               case 1: W->HighTriangulation(); break;
               case 2: W->InvertMatrix(); break;
               // Determinant and FootStep return complex values; only their real parts go into R.
               case 3: R += W->Determinant().r; break;
               case 4: R += W->FootStep().r; break;
               // The product is formed with the unchanged copy M as right operand, so W and M
               // share no storage.
               case 5: R += W->MulMatrix(*M)->Norma(); break;
               case 6:
                 // Adding then subtracting M should bring W back; the norm added afterwards makes
                 // any leftover difference show up in R.
                 W->AddMatrix(*M);
                 W->SubMatrix(*M);
                 W->MulMatrixPerComplex(MakeComplex(a.F[0], a.F[1]));
                 break;
               // Step 7 divides by the complex number made from a.F[2] and a.F[3]. Its ordinary
               // value is 0 - i, so one real at 0 makes it 0 + 0i and the divisor is zero.
               default:
                 W->DivMatrixPerComplex(MakeComplex(a.F[2], a.F[3]));
                 W->InvertSign();
                 break;
             }
             // Reached only when the step's switch did not throw, so a refused step adds nothing.
             R += W->Norma();
           } catch (const rtl::Exception&) {
           }
         return R;
       }),
       Numbers},
      // ---- Pseudo-random numbers ----
      {"PseudoRandom", {5, 10}, {}, Do(NUM {
         TPseudoRandomGenerator G;
         G.SetRandomSeed(a.I[0]);
         const double First = double(G.GetRandom());
         return First + G.GetRandom(a.I[1]);
       }),
       Numbers},
      // ---- Lines ----
      {"RThetaLineBuilt", {1, 2, 5, 9}, {0.5, 2, 3, 4}, Do(NUM {
         TRThetaLine L, R;
         L.GetFrom2Points(Point(a.I[0], a.I[1]), Point(a.I[2], a.I[3]));
         R.GetFrom2PointsD(TPointD{a.F[0], a.F[1]}, TPointD{a.F[2], a.F[3]});
         double A, B, C;
         R.GetABC(A, B, C);
         L.GetFromPointAndSkew(Point(a.I[0], a.I[1]), a.F[0]);
         R.GetFromABC(a.F[1], a.F[2], a.F[3]);
         TRThetaLine P;
         P.GetParToPoint(R, Point(a.I[2], a.I[3]));
         P.GetPerpToPointD(L, a.F[0], a.F[1]);
         P.GetPerpToPoint(R, a.I[0], a.I[1]);
         return A + B + C + L.m + P.n + double(P.ToString().size());
       }),
       Numbers},
      {"RThetaLineMeasures", {1, 2, 0, 0, 10, 10}, {0.5, 2, -1, 1}, Do(NUM {
         const TRThetaLine L = Line(a.F[0], a.F[1], 0), R = Line(a.F[2], a.F[3], 0), V = Line(0, a.F[1], 1);
         TPoint P, P1, P2;
         double Sum = double(L.GetY(a.I[0])) + L.GetX(a.I[1]) + V.GetY(a.I[0]) + V.GetX(a.I[1]);
         Sum += L.Intersect(R, P) + V.Intersect(L, P) + L.Distance(R);
         L.Intersect(Rect(a.I[2], a.I[3], a.I[4], a.I[5]), P1, P2);
         V.Intersect(Rect(a.I[2], a.I[3], a.I[4], a.I[5]), P1, P2);
         L.Intersect(Point(a.I[2], a.I[3]), Point(a.I[4], a.I[5]), P1, P2);
         V.Intersect(Point(a.I[2], a.I[3]), Point(a.I[4], a.I[5]), P1, P2);
         Sum += L.Distance(Point(a.I[0], a.I[1])) + L.Distance(TPointD{a.F[2], a.F[3]}) + L.GetAngWith(R);
         Sum += L.IsPerpTo(R, a.F[3]) + V.IsPerpTo(L, a.F[2]);
         TRThetaLine S = L;
         S.Scift(a.F[2]);
         return Sum + S.n + P1.X + P2.Y;
       }),
       Numbers},
      {"ABCLine", {1, 2, 5, 9, 3, 4, 0, 0, 10, 10}, {1, -2, 3}, Do(NUM {
         TABCLine L;
         L.SetFrom2Points(a.I[0], a.I[1], a.I[2], a.I[3]);
         const TABCLine G{a.F[0], a.F[1], a.F[2]};
         double Sum = 0;
         for (const TABCLine& Line : {L, G}) try {
             // Booleans add as 0 or 1, so this term mixes whether the line is indeterminate with
             // its type code.
             Sum += Line.IsIndeterminated() + Line.LineType();
             // The distance and nearest-point queries run only for determinate lines. An
             // indeterminate line, such as two equal points or all of a.F at 0, skips them.
             if (!Line.IsIndeterminated()) {
               // Integer arguments 4 and 5 are the query point; indices 6 to 9 below are the
               // rectangle.
               Sum += Line.DistanceHortogonalFromPoint(a.I[4], a.I[5]) + Line.DistanceManhattanFromPoint(a.I[4], a.I[5]);
               Sum += Result(Line.NearestHortogonalPoint(Point(a.I[4], a.I[5])));
               Sum += Result(Line.NearestManhattanPoint(Point(a.I[4], a.I[5])));
               TPoint P1, P2;
               Sum += Line.IntersectionPointInRect(Rect(a.I[6], a.I[7], a.I[8], a.I[9]), P1, P2);
             }
             // Each of GetX and GetY is called only when its own coefficient is nonzero, so a
             // horizontal or vertical line skips one of them.
             if (Line.A != 0) Sum += Line.GetX(a.I[5]);
             if (Line.B != 0) Sum += Line.GetY(a.I[4]);
             double m = 0, n = 0;
             Line.GetSlopeAndIntercept(m, n);
             // The slope and intercept are reset to 0 first, so whatever GetSlopeAndIntercept
             // leaves for a vertical line still gives a defined sum.
             Sum += m + n + Line.GetHorzOrVertOffset();
           } catch (const rtl::Exception&) {
           }
         return Sum;
       }),
       Numbers},
      {"RansacLineFitting", {1, 2, 5, 9, 0}, {0.1, 0.7, 0.9}, Do(NUM {
         TRansacLineFitting R;
         R.AddPoint(a.I[0], a.I[1]);
         R.AddPoint(a.I[2], a.I[3]);
         R.AddPoint(3, 5);
         R.SelectionMethod = TRansacSelectionMethod(a.I[4]);
         R.RMSE_Max = a.F[0];
         R.INLIERS_RATIO_Stop = a.F[1];
         R.ITERATIONS_Stop = 10;
         R.Execute();
         TRThetaLine L;
         R.GetFitRThetaLine(L);
         return R.SetInliers(R.BestLine, a.F[2]) + R.ErrorLine(R.BestLine) + L.n + R.CountInliers();
       }),
       Numbers},
  };
  // Returns the static table by reference; the TOp objects live until the program exits.
  return Ops;
}

#undef IMG
#undef NUM

// ---- The run ----------------------------------------------------------------------------------

// The case under way, for the alarm to name.
char CaseText[512];

// Runs inside the signal handler, so it uses only write and _exit, which are async-signal-safe. It
// reads the fixed buffer CaseText and allocates nothing.
void OnAlarm(int) {
  const char Head[] = "\nStill running after the alarm: ";
  [[maybe_unused]] ssize_t n = write(2, Head, sizeof Head - 1);
  // strnlen keeps the write inside the buffer even if it lacks a terminating zero.
  n = write(2, CaseText, strnlen(CaseText, sizeof CaseText));
  n = write(2, "\n", 1);
  // _exit ends the process at once, skipping destructors and gtest's own reporting; the line
  // written above is the only record of which case ran on.
  _exit(1);
}

// Everything a refusal must leave untouched: emptiness, format, size, resolution, used pixel bytes
// and palette. The defaulted == compares the fields member by member.
struct TState {
  bool Empty;
  TPixelFormat Format;
  uint32_t Width, Height;
  int32_t XRes, YRes;
  std::vector<uint8_t> Bytes;
  std::vector<uint32_t> Palette;
  friend bool operator==(const TState&, const TState&) = default;
};

TState StateOf(const TDIB& D) {
  // All empty images compare equal, whatever pfDevice means to the library.
  if (D.Empty()) return TState{true, pfDevice, 0, 0, 0, 0, {}, {}};
  TState S{false, D.PixelFormat(), D.Width(), D.Height(), D.XResolution(), D.YResolution(), UsedBytes(D), {}};
  // The loop runs over the palette size Colors() reports, so a format with no palette leaves
  // Palette empty.
  for (int32_t i = 0; i < D.Colors(); ++i) {
    const tagRGBQUAD C = D.GetPaletteEntry(i);
    // Each entry is packed as 0xRRGGBB; the reserved byte is ignored, as in Result.
    S.Palette.push_back(uint32_t(C.rgbRed) << 16 | uint32_t(C.rgbGreen) << 8 | C.rgbBlue);
  }
  return S;
}

// Names the two range ends, so failure messages read INT_MIN or INT_MAX rather than ten-digit
// numbers.
std::string Show(int32_t V) {
  return V == INT32_MIN ? "INT_MIN" : V == INT32_MAX ? "INT_MAX" : std::to_string(V);
}
// std::to_string's output for non-finite values is platform-dependent, so NaN and both infinities
// are named by hand.
std::string Show(double V) { return std::isnan(V) ? "NaN" : std::isinf(V) ? (V > 0 ? "inf" : "-inf") : std::to_string(V); }

// Builds the text used both by failure messages and by the alarm. Integers come first, then reals,
// each followed by a comma. Example: "ReduceGrayLevels(INT_MIN,) on 7x5 format 3", where the
// number is the pixel format's integer value.
std::string Describe(const TOp& Op, const TDIB* Base, const TArgs& a, bool Self) {
  std::string S = Op.Name;
  S += "(";
  for (int32_t V : a.I) S += Show(V) + ",";
  for (double V : a.F) S += Show(V) + ",";
  S += ")";
  // Numbers operations pass no base image, so their text has no image part.
  if (Base)
    S += Base->Empty() ? " on an empty image"
                       : " on " + std::to_string(Base->Width()) + "x" + std::to_string(Base->Height()) + " format " +
                             std::to_string(int(Base->PixelFormat()));
  if (Self) S += " with the image as its own second image";
  return S;
}

// Duplicate is called only on a non-empty image; an empty one is replaced by a fresh default TDIB.
std::unique_ptr<TDIB> Copy(const TDIB& D) { return D.Empty() ? std::make_unique<TDIB>() : D.Duplicate(); }

// The call's outcome: its result, or the library's message.
struct TOutcome {
  // True when the call threw the library's rtl::Exception. Value is then left at 0.
  bool Refused = false;
  std::string Message;
  double Value = 0;
};

// Runs one call and sorts the result into returned, refused with the library's exception, or
// failed with some other std::exception. Throws of any other type are not caught here.
TOutcome Run(const TOp& Op, TDIB& D, const TArgs& a, const std::string& Text) {
  // The text is copied into CaseText before the call, because the alarm handler cannot touch the
  // std::string.
  std::snprintf(CaseText, sizeof CaseText, "%s", Text.c_str());
  TOutcome O;
  try {
    // The alarm object's lifetime covers exactly the call: it is built just before Op.Call and
    // destroyed when the try block ends.
    const memory_watch::TProcessorAlarm Alarm(20);
    O.Value = Op.Call(D, a);
  } catch (const rtl::Exception& E) {
    O.Refused = true;
    O.Message = E.Message();
  } catch (const std::exception& E) {
    // Any standard exception other than the library's counts as a failure, but the run goes on and
    // the outcome stays not refused.
    ADD_FAILURE() << Text << ": raised " << E.what() << ", not the library's exception";
  }
  return O;
}

// NaN never equals itself, so two NaN results are counted as the same here; otherwise two runs
// that both return NaN would look different.
bool SameValue(double A, double B) { return A == B || (std::isnan(A) && std::isnan(B)); }

// Runs one operation on one image with one set of arguments, first with a separate second image
// and then, for Other operations, with the image as its own second image. It compares the refusals
// and results of the two runs.
void Check(const TOp& Op, const TDIB* Base, const TArgs& Ordinary) {
  TArgs a = Ordinary;
  // Both images are fresh copies, so Base stays as the reference for what "unchanged" means, and
  // writes by the call cannot reach other cases.
  std::unique_ptr<TDIB> D = Base ? Copy(*Base) : std::make_unique<TDIB>();
  std::unique_ptr<TDIB> Second = Base ? Copy(*Base) : std::make_unique<TDIB>();
  a.Other = Second.get();
  const std::string Text = Describe(Op, Base, a, false);
  // Numbers operations stop after this call: for them only the absence of a crash or a stray
  // exception is checked.
  const TOutcome Apart = Run(Op, *D, a, Text);
  if (!Base) return;
  // A refusal leaves the image as it was, or only brought to 8-bit grey first.
  const TState Before = StateOf(*Base);
  // A refused call must leave the image byte for byte as before. For Grey operations, the state
  // after MakeGray8 on a copy is accepted as well.
  auto AsItWas = [&](const TDIB& After) {
    if (StateOf(After) == Before) return true;
    if (!(Op.Flags & Grey)) return false;
    const auto G = Copy(*Base);
    MakeGray8(*G);
    return StateOf(After) == StateOf(*G);
  };
  // Only refusals are checked against the original state. A call that returns is free to change
  // the image.
  if (Apart.Refused) {
    EXPECT_TRUE(AsItWas(*D)) << Text << ": refused (" << Apart.Message << ") but changed the image";
  }
  if (!(Op.Flags & Other)) return;
  // The image as its own second image: the result a separate one gets.
  const std::unique_ptr<TDIB> S = Copy(*Base);
  a.Other = S.get();
  const std::string SelfText = Describe(Op, Base, a, true);
  const TOutcome Self = Run(Op, *S, a, SelfText);
  // ASSERT stops this check when one run refused and the other did not, since comparing their
  // images would then mean nothing. Both messages are printed; one of them is empty.
  ASSERT_EQ(Self.Refused, Apart.Refused) << SelfText << ": " << Self.Message << Apart.Message;
  if (Self.Refused) {
    EXPECT_EQ(Self.Message, Apart.Message) << SelfText;
    EXPECT_TRUE(AsItWas(*S)) << SelfText << ": refused (" << Self.Message << ") but changed the image";
    return;
  }
  // For WritesOther operations the separate run's output went to Second, so S must match Second.
  // For the rest S must match D, the image the separate run changed in place.
  EXPECT_TRUE(StateOf(*S) == StateOf(Op.Flags & WritesOther ? *Second : *D)) << SelfText << ": another result";
  EXPECT_TRUE(SameValue(Self.Value, Apart.Value)) << SelfText << ": " << Self.Value << " against " << Apart.Value;
}

// The ordinary arguments, then each one in turn at the extremes, then all integers at each end.
std::vector<TArgs> ArgumentSets(const TOp& Op) {
  // Other starts null; Check fills it in with the second image.
  const TArgs Ordinary{Op.Ints, Op.Reals, nullptr};
  std::vector<TArgs> Sets{Ordinary};
  for (size_t k = 0; k < Op.Ints.size(); ++k)
    for (int32_t V : {0, -1, INT32_MIN, INT32_MAX}) {
      // Sized operations would allocate about a gigabyte at INT_MAX, so they get 1 << 16 = 65536
      // instead; INT_MIN, 0 and -1 are kept.
      if (V == INT32_MAX && (Op.Flags & Sized)) V = 1 << 16;
      Sets.push_back(Ordinary);
      Sets.back().I[k] = V;
    }
  for (size_t k = 0; k < Op.Reals.size(); ++k)
    for (double V : {0.0, -1.0, NaN, Inf, -Inf}) {
      Sets.push_back(Ordinary);
      Sets.back().F[k] = V;
    }
  // With two or more integers, one more set each puts every integer at INT_MIN, then every integer
  // at INT_MAX. This reaches sums and products of arguments that varying one at a time leaves near
  // ordinary values. INT_MAX is not swapped for Sized operations here.
  if (Op.Ints.size() > 1)
    for (int32_t V : {INT32_MIN, INT32_MAX}) {
      Sets.push_back(Ordinary);
      std::fill(Sets.back().I.begin(), Sets.back().I.end(), V);
    }
  return Sets;
}

// Small images of each format with random bytes, at 50 dpi so that a form's squares of 3 pixels
// fit in them; one pixel of 8 and 24 bits; and no image.
const std::vector<std::unique_ptr<TDIB>>& Images() {
  // Built once on first use and shared by every test. Check copies each image before use, so none
  // of these is ever changed.
  static const std::vector<std::unique_ptr<TDIB>> All = [] {
    std::vector<std::unique_ptr<TDIB>> V;
    uint32_t Seed = 1;
    // Seven formats at 7x5, seeded 1 to 7; the 1x1 images take seeds 8 and 9. The fixed seeds make
    // every run see the same bytes.
    for (TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit})
      V.push_back(RandomBytesImage(7, 5, F, Seed++, 50));
    // The one-pixel images are created without the dpi argument the 7x5 images pass, so they take
    // RandomBytesImage's default resolution.
    V.push_back(RandomBytesImage(1, 1, pf8bit, Seed++));
    V.push_back(RandomBytesImage(1, 1, pf24bit, Seed++));
    // The empty image comes last: ten images in all, each checked with every argument set.
    V.push_back(std::make_unique<TDIB>());
    return V;
  }();
  return All;
}

class ExtremeArguments : public testing::TestWithParam<size_t> {};

// The handler is installed at the start of every test, so it is in place whichever test runs first
// or alone.
TEST_P(ExtremeArguments, RefuseCleanlyOrDoTheirJob) {
  // The empty braces zero the struct, so sa_mask is empty and sa_flags is 0.
  struct sigaction Action {};
  Action.sa_handler = OnAlarm;
  sigaction(SIGALRM, &Action, nullptr);
  const TOp& Op = Table()[GetParam()];
  // Numbers operations run once per argument set with no image. The others run on all ten images,
  // so an operation with two integers makes 11 * 10 = 110 Check calls.
  for (const TArgs& a : ArgumentSets(Op)) {
    if (Op.Flags & Numbers) {
      Check(Op, nullptr, a);
      continue;
    }
    for (const auto& Base : Images()) Check(Op, Base.get(), a);
  }
}

// One test per table row, with the row's Name as the test name. Table() is evaluated during
// registration, before any test runs.
INSTANTIATE_TEST_SUITE_P(ToneAndNumerics, ExtremeArguments, testing::Range(size_t(0), Table().size()),
                         [](const testing::TestParamInfo<size_t>& Info) { return Table()[Info.param].Name; });

}  // namespace
