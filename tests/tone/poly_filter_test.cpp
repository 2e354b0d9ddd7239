#include "tone/poly_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <thread>
#include <vector>

#include "image/messages.h"
#include "image/pattern_images.h"
#include "rtl/rounding.h"
#include "tone/messages.h"
#include "tone/tone_fixtures.h"

namespace {

std::vector<int> RowOf(const TDIB& D, int32_t y) {
  return std::vector<int>(D.ScanLine(y), D.ScanLine(y) + D.Width());
}

// The filter as written plainly: a sample matrix per pixel through BuildPolyKernel and
// EvalPolynomial, reading an unchanged copy in each pass.
void PlainPolyFilter(TDIB& D, int32_t W, int32_t H, int32_t Exponent) {
  for (int Pass = 0; Pass < 2; ++Pass) {
    const auto R = D.Duplicate();
    const int32_t n = Pass == 0 ? W : H, a = n / 2 + 1;
    for (int32_t y = 0; y < int32_t(D.Height()); ++y)
      for (int32_t x = 0; x < int32_t(D.Width()); ++x) {
        TMatrix Samples(n, 1);
        for (int32_t k = 1; k <= n; ++k) {
          const int32_t sx = Pass == 0 ? std::clamp(x + k - a, 0, int32_t(D.Width()) - 1) : x;
          const int32_t sy = Pass == 1 ? std::clamp(y + k - a, 0, int32_t(D.Height()) - 1) : y;
          Samples.setvalues(k, 1, MakeComplex(R->ScanLine(sy)[sx], 0));
        }
        const auto C = BuildPolyKernel(Samples, Exponent);
        D.ScanLine(y)[x] = uint8_t(std::clamp<int64_t>(rtl::Round(EvalPolynomial(*C, a)), 0, 255));
      }
  }
}

}  // namespace

TEST(PolyFilter, UniformImagesStay) {
  for (auto [W, H, E] : {std::tuple{1, 1, 0}, {3, 5, 2}, {15, 15, 6}, {4, 2, 1}, {15, 9, 8}}) {
    auto D = fixtures::FlatImage(17, 6, pf8bit, 77);
    D->PolyFilter(W, H, E);
    for (int32_t y = 0; y < 6; ++y) EXPECT_EQ(RowOf(*D, y), std::vector<int>(17, 77)) << W << " " << H << " " << E;
  }
}

// Every accepted window and degree: a flat image stays, and a plane comes back wherever both
// windows lie inside the image (a degree 0 fit of an even window is the mean of a window off
// centre, which is not the pixel's own value).
TEST(PolyFilter, FlatAndPlaneStayForEveryWindowAndDegree) {
  auto Plane = MadeImage(17, 17, pf8bit, [](int32_t, int32_t) { return Rgb(0, 0, 0); });
  for (int32_t y = 0; y < 17; ++y)
    for (int32_t x = 0; x < 17; ++x) Plane->ScanLine(y)[x] = uint8_t(10 + 3 * x + 4 * y);
  for (int32_t W = 1; W <= 15; ++W)
    for (int32_t H = 1; H <= 15; ++H)
      for (int32_t E = 0; E < std::min(W, H); ++E) {
        auto Flat = fixtures::FlatImage(8, 8, pf8bit, 100);
        Flat->PolyFilter(W, H, E);
        for (int32_t y = 0; y < 8; ++y)
          ASSERT_EQ(RowOf(*Flat, y), std::vector<int>(8, 100)) << W << " " << H << " " << E;
        if (E == 0 && (W % 2 == 0 || H % 2 == 0)) continue;
        auto D = Plane->Duplicate();
        D->PolyFilter(W, H, E);
        for (int32_t y = H / 2; y < 17 - (H - 1) / 2; ++y)
          for (int32_t x = W / 2; x < 17 - (W - 1) / 2; ++x)
            ASSERT_EQ(D->ScanLine(y)[x], 10 + 3 * x + 4 * y) << W << " " << H << " " << E << " at " << x << ", " << y;
      }
}

TEST(PolyFilter, ParabolaReproducedInside) {
  auto D = MadeImage(11, 5, pf8bit, [](int32_t, int32_t) { return Rgb(0, 0, 0); });
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 11; ++x) D->ScanLine(y)[x] = uint8_t(2 + (x - 5) * (x - 5));
  D->PolyFilter(5, 5, 2);
  const auto Row = RowOf(*D, 2);
  for (int32_t x = 2; x <= 8; ++x) EXPECT_EQ(Row[size_t(x)], 2 + (x - 5) * (x - 5)) << x;
}

TEST(PolyFilter, DegreeZeroIsTheRoundedWindowMean) {
  auto D = Gray8({{10, 20, 40, 0, 255}});
  D->PolyFilter(3, 1, 0);  // edges repeat; one row sample changes nothing in the column pass
  EXPECT_EQ(RowOf(*D, 0), (std::vector<int>{13, 23, 20, 98, 170}));
  // An even window reaches one pixel further left; halves round to even.
  auto E = Gray8({{0, 11, 20, 3}});
  E->PolyFilter(2, 1, 0);
  EXPECT_EQ(RowOf(*E, 0), (std::vector<int>{0, 6, 16, 12}));
  auto V = Gray8({{0}, {11}, {20}});
  V->PolyFilter(1, 2, 0);
  EXPECT_EQ(V->ScanLine(1)[0], 6);
}

TEST(PolyFilter, SameBytesAsTheMatrixFormAndAgainFromTheCache) {
  for (auto [W, H, E] : {std::tuple{5, 5, 2}, {4, 7, 3}, {15, 3, 1}, {2, 6, 1}, {9, 9, 4}, {1, 1, 0}, {10, 10, 9},
                         {11, 11, 10}, {13, 12, 11}, {15, 15, 14}}) {
    auto D = fixtures::PatternImage(19, 13);
    for (int32_t y = 0; y < 13; ++y) D->ScanLine(y)[(y * 5) % 19] = y % 2 ? 255 : 0;  // overshoots clamp
    auto Plain = D->Duplicate();
    PlainPolyFilter(*Plain, W, H, E);
    auto Again = D->Duplicate();
    D->PolyFilter(W, H, E);
    Again->PolyFilter(W, H, E);
    for (int32_t y = 0; y < 13; ++y) {
      ASSERT_EQ(RowOf(*D, y), RowOf(*Plain, y)) << W << " " << H << " " << E << " row " << y;
      ASSERT_EQ(RowOf(*Again, y), RowOf(*D, y));
    }
  }
}

TEST(PolyFilter, OperatorIsTheLeastSquaresProjection) {
  const TMatrix& P = PolyOperator(5, 3);
  ASSERT_EQ(P.ColCount(), 5);
  ASSERT_EQ(P.RowCount(), 3);
  // The constant term of the parabola through 1, 4, 9, 16, 25 (r^2) is 0, its square term 1.
  double C0 = 0, C2 = 0;
  for (int32_t k = 1; k <= 5; ++k) {
    C0 += P.getvalues(k, 1).r * k * k;
    C2 += P.getvalues(k, 3).r * k * k;
  }
  EXPECT_NEAR(C0, 0, 1e-9);
  EXPECT_NEAR(C2, 1, 1e-9);
  EXPECT_EQ(&PolyOperator(5, 3), &P);
}

// Mended: windows beyond 15, negative degrees and degrees of the window size or more ran the
// operator cache outside its slots or inverted a singular system.
TEST(PolyFilter, RefusesWindowsAndDegreesOutsideTheCache) {
  const struct {
    int32_t W, H, E;
    const char* Text;
  } Cases[] = {{0, 3, 0, msgPolyFilterWindow},  {16, 3, 0, msgPolyFilterWindow}, {3, 16, 0, msgPolyFilterWindow},
               {3, -1, 0, msgPolyFilterWindow}, {3, 3, -1, msgPolyFilterDegree}, {3, 5, 3, msgPolyFilterDegree},
               {5, 2, 2, msgPolyFilterDegree},  {15, 15, 15, msgPolyFilterDegree}, {5, 5, INT32_MAX, msgPolyFilterDegree},
               {5, 5, INT32_MIN, msgPolyFilterDegree}};
  for (const auto& C : Cases) {
    auto D = fixtures::PatternImage(6, 4);
    auto Before = D->Duplicate();
    ExpectMessage([&] { D->PolyFilter(C.W, C.H, C.E); }, C.Text);
    for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(RowOf(*D, y), RowOf(*Before, y));
  }
  TMatrix Samples(16, 1);
  ExpectMessage([&] { BuildPolyKernel(Samples, 2); }, msgPolyFilterWindow);
  TMatrix Five(5, 1);
  ExpectMessage([&] { BuildPolyKernel(Five, INT32_MAX); }, msgPolyFilterDegree);
  auto Colour = fixtures::PatternImage(6, 4, pf24bit);
  ExpectMessage([&] { Colour->PolyFilter(3, 3, 1); }, msgRequires8Bit);
}

// Mended: the cache was filled without a lock, so two threads meeting an empty slot both built
// its operator and one freed the other's while it was in use. Threads filter their own images
// through every window and degree at once, each from a fresh process's empty cache under
// ctest; every operator they were handed must be the one the cache keeps, and still alive.
TEST(PolyFilter, ThreadsFillingTheCacheAtOnceShareEachOperator) {
  constexpr int Threads = 8;
  std::vector<std::vector<const TMatrix*>> Handed(Threads);
  std::vector<std::unique_ptr<TDIB>> Images;
  for (int t = 0; t < Threads; ++t) Images.push_back(fixtures::PatternImage(16, 9));
  std::latch Start(Threads);
  std::vector<std::thread> Workers;
  for (int t = 0; t < Threads; ++t)
    Workers.emplace_back([&, t] {
      Start.arrive_and_wait();
      for (int32_t n = 15; n >= 1; --n)
        for (int32_t d = n; d >= 1; --d) {
          Handed[size_t(t)].push_back(&PolyOperator(n, d));
          Images[size_t(t)]->PolyFilter(n, n, d - 1);
        }
    });
  for (auto& W : Workers) W.join();
  size_t k = 0;
  for (int32_t n = 15; n >= 1; --n)
    for (int32_t d = n; d >= 1; --d, ++k) {
      const TMatrix* Kept = &PolyOperator(n, d);
      for (int t = 0; t < Threads; ++t) {
        ASSERT_EQ(Handed[size_t(t)][k], Kept) << n << " " << d;
        EXPECT_EQ(Handed[size_t(t)][k]->ColCount(), n);
      }
    }
  for (int t = 1; t < Threads; ++t)
    for (int32_t y = 0; y < 9; ++y) ASSERT_EQ(RowOf(*Images[size_t(t)], y), RowOf(*Images[0], y));
}
