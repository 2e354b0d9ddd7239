#include "analysis/line_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/line_images.h"
#include "image/dibunit.h"

namespace {

// The detector of the horizontal-bar example: least length 100, gaps up to 5, skew 2 degrees,
// least ratio 10.
void SetBar(TLineDetector& Detector) {
  Detector.FMinLen = 100;
  Detector.FMaxDisconnectivity = 5;
  Detector.FMaxSkew = 2.0;
  Detector.FMinRatio = 10.0;
}

using TRun = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>;  // riga, inizio, fine, W, d

// Every run held by the lines of a list.
std::vector<TRun> RunsOf(const TLineList& Lines) {
  std::vector<TRun> Runs;
  for (int32_t i = 0; i < Lines.Count(); ++i) {
    const TLine& L = *Lines.GetItem(i);
    for (int32_t k = 0; k < L.FSegments.Count(); ++k) {
      const TSegment& S = *L.FSegments.GetItem(k);
      EXPECT_EQ(S.ParentLine(), &L);
      Runs.emplace_back(S.riga, S.inizio, S.fine, S.W, S.d);
    }
  }
  std::sort(Runs.begin(), Runs.end());
  return Runs;
}

// The runs written out plainly: each line scanned pixel by pixel from its start, runs of at
// least Step (and at most MaxLen unless 0) kept, a kept run joining the last kept one when the
// gap before it is at most MaxGap.
std::vector<TRun> PlainRuns(const TDIB& D, bool Rows, int32_t Step, int32_t MaxLen, int32_t MaxGap) {
  std::vector<TRun> Runs;
  const int32_t Lines = Rows ? int32_t(D.Height()) : int32_t(D.Width());
  const int32_t Length = Rows ? int32_t(D.Width()) : int32_t(D.Height());
  for (int32_t l = 0; l < Lines; ++l) {
    std::vector<TRun> Line;
    int32_t p = 0;
    while (p < Length) {
      auto Black = [&](int32_t q) { return Rows ? lines::IsBlack(D, q, l) : lines::IsBlack(D, l, q); };
      if (!Black(p)) {
        ++p;
        continue;
      }
      const int32_t s = p;
      while (p < Length && Black(p)) ++p;
      const int32_t n = p - s;
      if (n < Step || (MaxLen != 0 && n > MaxLen)) continue;
      if (!Line.empty() && s - std::get<2>(Line.back()) <= MaxGap) {
        auto& [r, i, f, w, d] = Line.back();
        d += s - f;
        f = p - 1;
        w = f - i + 1;
      } else {
        Line.emplace_back(l, s, p - 1, n, 0);
      }
    }
    Runs.insert(Runs.end(), Line.begin(), Line.end());
  }
  std::sort(Runs.begin(), Runs.end());
  return Runs;
}

}  // namespace

TEST(LinearRegression, LeastSquaresAndCorrelation) {
  TLinearRegression R;
  double A = 0, B = 0;
  R.GetLineCoefficients(A, B);
  EXPECT_TRUE(std::isnan(A) && std::isnan(B));
  R.NextValue(1, 3);
  EXPECT_TRUE(std::isnan(R.CorrelationCoefficient()));
  R.NextValue(2, 5);
  R.NextValue(4, 9);
  R.GetLineCoefficients(A, B);
  EXPECT_DOUBLE_EQ(A, 2);
  EXPECT_DOUBLE_EQ(B, 1);
  EXPECT_DOUBLE_EQ(R.CorrelationCoefficient(), 1);
  R.NextValue(3, 0);  // off the line, pulls the correlation down
  EXPECT_LT(R.CorrelationCoefficient(), 0.5);
  R.ResetValues();
  EXPECT_EQ(R.Count(), 0);
}

// Points stacked on one X have no slope; the fit is the flat line through their mean instead
// of a division by zero.
TEST(LinearRegression, OneXGivesTheMeanWithoutTrap) {
  TLinearRegression R;
  R.NextValue(7, 2);
  R.NextValue(7, 5);
  R.NextValue(7, 11);
  double A = -1, B = -1;
  R.GetLineCoefficients(A, B);
  EXPECT_EQ(A, 0);
  EXPECT_DOUBLE_EQ(B, 6);
  // No spread on either axis at all: a perfect fit.
  TLinearRegression Same;
  Same.NextValue(1, 1);
  Same.NextValue(1, 1);
  EXPECT_EQ(Same.CorrelationCoefficient(), 1);
}

TEST(LineDetector, MinimumRunLength) {
  struct Case {
    int32_t MinLen, MaxGap;
    double Skew;
    int32_t Step;
  };
  for (const Case& C : std::vector<Case>{{100, 5, 2.0, 27},  // Round(95 / (sin 2 deg x 100))
                                          {100, 5, 0.0, 1},   // division by zero
                                          {0, 5, 2.0, 1},     // likewise
                                          {10, 50, 2.0, 1},   // negative, raised to 1
                                          {200, 0, 90.0, 1}}) {
    TLineDetector D;
    D.FMinLen = C.MinLen;
    D.FMaxDisconnectivity = C.MaxGap;
    D.FMaxSkew = C.Skew;
    EXPECT_EQ(D.MinimumRunLength(), C.Step) << C.MinLen << " " << C.MaxGap << " " << C.Skew;
  }
}

TEST(LineDetector, WhiteImageHasNoLines) {
  auto D = lines::White(60, 40);
  TLineDetector Detector;
  SetBar(Detector);
  Detector.execute(*D);
  EXPECT_EQ(Detector.HorzLines().Count(), 0);
  EXPECT_EQ(Detector.VertLines().Count(), 0);
}

// A bar 3 rows high and 200 columns long: one horizontal line of three runs; its columns,
// 3-pixel runs, are far below the 27-pixel step, so no vertical line. The same in every format
// whose black value the pixels hold.
TEST(LineDetector, HorizontalBarInEachFormat) {
  for (TPixelFormat Format : {pf1bit, pf8bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(Format);
    auto D = lines::White(240, 50, Format);
    lines::Fill(*D, 10, 20, 209, 22);
    TLineDetector Detector;
  SetBar(Detector);
    Detector.execute(*D);
    ASSERT_EQ(Detector.HorzLines().Count(), 1);
    EXPECT_EQ(Detector.VertLines().Count(), 0);
    const TLine& L = *Detector.HorzLines().GetItem(0);
    EXPECT_EQ(L.orientation, loHorizontal);
    EXPECT_EQ(L.FSegments.Count(), 3);
    EXPECT_EQ(L.W, 200);
    EXPECT_EQ(L.AverageThickness(), 3);
    EXPECT_DOUBLE_EQ(L.ratio, 200.0 / 3);
    EXPECT_EQ(L.BoundBox(), (TRect{10, 20, 209, 22}));
    // The later run wins among equal ends: both ends on the last row.
    EXPECT_EQ(L.X1, 10);
    EXPECT_EQ(L.Y1, 22);
    EXPECT_EQ(L.X2, 209);
    EXPECT_EQ(L.Y2, 22);
  }
}

// Gaps up to the tolerance join the pieces of a row into one run spanning them; a run that
// reaches the last column ends there. A wider gap leaves two lines side by side.
TEST(LineDetector, BrokenBarsAndTheImageEdge) {
  auto D = lines::White(400, 60);
  lines::Fill(*D, 10, 10, 109, 12);
  lines::Fill(*D, 113, 10, 399, 12);  // three white columns: start - fine = 4
  lines::Fill(*D, 0, 40, 149, 41);
  lines::Fill(*D, 170, 40, 349, 41);  // twenty white columns
  TLineDetector Detector;
  SetBar(Detector);
  Detector.execute(*D, loHorizontal);
  ASSERT_EQ(Detector.HorzLines().Count(), 3);
  std::vector<TRect> Boxes;
  for (int32_t i = 0; i < 3; ++i) Boxes.push_back(Detector.HorzLines().GetItem(i)->BoundBox());
  std::sort(Boxes.begin(), Boxes.end(), [](const TRect& A, const TRect& B) {
    return std::tie(A.Top, A.Left) < std::tie(B.Top, B.Left);
  });
  EXPECT_EQ(Boxes, (std::vector<TRect>{{10, 10, 399, 12}, {0, 40, 149, 41}, {170, 40, 349, 41}}));
  for (const TRun& R : RunsOf(Detector.HorzLines()))
    if (std::get<0>(R) <= 12) {
      EXPECT_EQ(std::get<3>(R), 390);  // W spans the gap
      EXPECT_EQ(std::get<4>(R), 4);
    }
  EXPECT_EQ(Detector.VertLines().Count(), 0);
}

// A form: two horizontal and two vertical rules crossing, one rule tilted by a pixel every 80
// columns, and a short stroke that is neither.
TEST(LineDetector, FormWithCrossingsAndATiltedRule) {
  auto D = lines::White(500, 400);
  lines::Fill(*D, 20, 30, 479, 32);    // top rule
  lines::Fill(*D, 20, 30, 22, 369);    // left rule
  lines::Fill(*D, 477, 30, 479, 369);  // right rule
  for (int32_t x = 20; x <= 479; ++x) lines::Fill(*D, x, 300 + (x - 20) / 80, x, 301 + (x - 20) / 80);
  lines::Fill(*D, 200, 100, 202, 120);  // a stroke of text size
  TLineDetector Detector;
  SetBar(Detector);
  Detector.execute(*D);
  ASSERT_EQ(Detector.HorzLines().Count(), 2);
  ASSERT_EQ(Detector.VertLines().Count(), 2);
  std::vector<TRect> H, V;
  for (int32_t i = 0; i < 2; ++i) {
    H.push_back(Detector.HorzLines().GetItem(i)->BoundBox());
    V.push_back(Detector.VertLines().GetItem(i)->BoundBox());
  }
  std::sort(H.begin(), H.end(), [](const TRect& A, const TRect& B) { return A.Top < B.Top; });
  std::sort(V.begin(), V.end(), [](const TRect& A, const TRect& B) { return A.Left < B.Left; });
  EXPECT_EQ(H, (std::vector<TRect>{{20, 30, 479, 32}, {20, 300, 479, 306}}));
  EXPECT_EQ(V, (std::vector<TRect>{{20, 30, 22, 369}, {477, 30, 479, 369}}));
  for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(Detector.VertLines().GetItem(i)->orientation, loVertical);
  // A second run starts afresh.
  Detector.execute(*D);
  EXPECT_EQ(Detector.HorzLines().Count(), 2);
  EXPECT_EQ(Detector.VertLines().Count(), 2);
}

// The runs of a line are all qualifying runs of the image: with no limits every run belongs
// to some line, so the lines together must hold exactly what a plain scan finds, in rows and
// in columns, whatever the format.
TEST(LineDetector, RunsMatchAPlainScan) {
  uint32_t Seed = 99;
  auto Next = [&] {
    Seed = Seed * 1103515245u + 12345u;
    return Seed >> 16;
  };
  for (TPixelFormat Format : {pf1bit, pf8bit, pf24bit}) {
    SCOPED_TRACE(Format);
    auto D = lines::White(97, 61, Format);
    for (int32_t k = 0; k < 60; ++k) {
      const int32_t x = int32_t(Next() % 97), y = int32_t(Next() % 61);
      const bool Wide = Next() % 2 == 0;
      const int32_t Len = 1 + int32_t(Next() % 60);
      lines::Fill(*D, x, y, std::min(96, x + (Wide ? Len : 1)), std::min(60, y + (Wide ? 1 : Len)));
    }
    // Least length 1 at 2 degrees: a 29-pixel step, and no line is too short to keep. No least
    // length: every run qualifies, joined across 3 pixels.
    for (auto [MinLen, Gap] : {std::pair{1, 0}, std::pair{0, 3}}) {
      TLineDetector Detector;
      Detector.FMinLen = MinLen;
      Detector.FMaxSkew = 2;
      Detector.FMaxDisconnectivity = Gap;
      const int32_t Step = Detector.MinimumRunLength();
      EXPECT_EQ(Step, MinLen == 1 ? 29 : 1);
      Detector.execute(*D);
      EXPECT_EQ(RunsOf(Detector.HorzLines()), PlainRuns(*D, true, Step, 0, Gap));
      EXPECT_EQ(RunsOf(Detector.VertLines()), PlainRuns(*D, false, Step, 0, Gap));
    }
  }
}

// A line whose runs leave two columns of its box uncovered reports (-1, -1) there, and each
// covered column its top and bottom row.
TEST(LineDetector, StartStopPoints) {
  auto D = lines::White(20, 12);
  lines::Fill(*D, 0, 5, 3, 5);
  lines::Fill(*D, 6, 5, 9, 5);
  lines::Fill(*D, 2, 6, 3, 6);
  TLineDetector Detector;
  Detector.FMaxDisconnectivity = 2;  // the row's pieces stay apart, rows link across 2 pixels
  Detector.execute(*D, loHorizontal);
  ASSERT_EQ(Detector.HorzLines().Count(), 1);
  const TPL P = Detector.HorzLines().GetItem(0)->GetStartStopPoints();
  const TPoint Row5{5, 5}, Both{5, 6}, None{-1, -1};
  EXPECT_EQ(P, (TPL{Row5, Row5, Both, Both, None, None, Row5, Row5, Row5, Row5}));
}

TEST(LineDetector, FiltersOnThicknessAndLength) {
  auto D = lines::White(300, 60);
  lines::Fill(*D, 10, 10, 209, 10);  // 1 thick
  lines::Fill(*D, 10, 30, 209, 35);  // 6 thick
  struct Case {
    int32_t MinThickness, MaxThickness, MaxLen;
    int32_t Lines;
  };
  for (const Case& C : std::vector<Case>{{0, 0, 0, 2}, {2, 0, 0, 1}, {0, 5, 0, 1}, {0, 0, 150, 0}}) {
    TLineDetector Detector;
  SetBar(Detector);
    Detector.FMinThickness = C.MinThickness;
    Detector.FMaxThickness = C.MaxThickness;
    Detector.FMaxLen = C.MaxLen;
    Detector.execute(*D, loHorizontal);
    EXPECT_EQ(Detector.HorzLines().Count(), C.Lines) << C.MinThickness << " " << C.MaxThickness << " " << C.MaxLen;
  }
}

// Black is whatever index the palette makes black: with index 1 black the same runs come out.
TEST(LineDetector, OneBitWithBlackAtIndexOne) {
  auto D = std::make_unique<TDIB>();
  D->New(120, 40, pf1bit, 300, 300);
  D->SetPaletteEntry(0, tagRGBQUAD{255, 255, 255, 0});
  D->SetPaletteEntry(1, tagRGBQUAD{0, 0, 0, 0});
  ASSERT_EQ(D->GetBlackValue(), 1);  // the zero-filled bits are white now
  lines::Fill(*D, 5, 10, 114, 11);
  lines::Fill(*D, 60, 0, 61, 39);
  TLineDetector Detector;
  Detector.FMinLen = 1;
  Detector.FMaxSkew = 2;
  Detector.execute(*D);
  EXPECT_EQ(RunsOf(Detector.HorzLines()), PlainRuns(*D, true, 29, 0, 0));
  EXPECT_EQ(RunsOf(Detector.VertLines()), PlainRuns(*D, false, 29, 0, 0));
  EXPECT_EQ(Detector.HorzLines().Count(), 1);
  EXPECT_EQ(Detector.VertLines().Count(), 1);
}
