#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "image/dibunit.h"
#include "image/expect_message.h"
#include "image/messages.h"
#include "image/pattern_images.h"
#include "image/watchdog.h"
#include "restoration/edge_lines.h"
#include "restoration/messages.h"
#include "restoration/photo_ops.h"
#include "restoration_fixtures.h"

// The tests' access to the private edge searches.
struct PhotoOpsProbe {
  static void Vertical(const TDIB& D, TEdgeLine& L, TEdgeLine& R, int32_t MaxSkew, int32_t MinVotes, int32_t Passes) {
    D.FindVerticalPageEdges(L, R, MaxSkew, MinVotes, Passes);
  }
  static void Horizontal(const TDIB& D, TEdgeLine& T, TEdgeLine& B, int32_t MaxSkew, int32_t MinVotes,
                         int32_t Passes) {
    D.FindHorizontalPageEdges(T, B, MaxSkew, MinVotes, Passes);
  }
};

namespace {

// Whether (x, y) lies inside the convex quadrilateral Q (clockwise on screen).
bool InsideQuad(const std::array<TPoint, 4>& Q, double x, double y) {
  for (size_t i = 0; i < 4; ++i) {
    const TPoint& A = Q[i];
    const TPoint& B = Q[(i + 1) % 4];
    if ((B.X - A.X) * (y - A.Y) - (B.Y - A.Y) * (x - A.X) < 0) return false;
  }
  return true;
}

// A photograph: a light page (with dark text bars inside) on a dark table, W x H, 8 bits.
std::unique_ptr<TDIB> Photo(int32_t W, int32_t H, const std::array<TPoint, 4>& Page) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf8bit, 150, 150);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      int32_t v = 50 + (x + y) % 7;
      if (InsideQuad(Page, x + 0.5, y + 0.5)) {
        v = 225;
        // Text bars in the middle of the page.
        if (x > W / 3 && x < 2 * W / 3 && (y / 12) % 3 == 1 && y > H / 3 && y < 2 * H / 3) v = 30;
      }
      D->SetPixelValue(x, y, v);
    }
  return D;
}

// The share of pixels darker than 128.
double DarkShare(const TDIB& D) {
  int64_t Dark = 0;
  for (int32_t y = 0; y < int32_t(D.Height()); ++y)
    for (int32_t x = 0; x < int32_t(D.Width()); ++x) Dark += D.GetPixelValue(x, y) < 128;
  return double(Dark) / (double(D.Width()) * D.Height());
}

// The share of light pixels on the ring Inset pixels inside the border: near 1 when the crop
// kept at most Inset pixels of the background on each side.
double LightRingShare(const TDIB& D, int32_t Inset) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  int64_t Light = 0, All = 0;
  const auto Count = [&](int32_t x, int32_t y) {
    ++All;
    Light += D.GetPixelValue(x, y) >= 128;
  };
  for (int32_t x = Inset; x < W - Inset; ++x) {
    Count(x, Inset);
    Count(x, H - 1 - Inset);
  }
  for (int32_t y = Inset; y < H - Inset; ++y) {
    Count(Inset, y);
    Count(W - 1 - Inset, y);
  }
  return double(Light) / double(All);
}

// How far a corrected photograph is from its page: the deepest strip of table along each side
// (left, top, right, bottom) and the differences of width and height from the page's bounding
// box. Strips are measured on the middle four fifths of each side, where the strips of the
// neighbouring sides cannot reach; a leaning side still shows there.
struct TCropError {
  std::array<int32_t, 4> Strip{};
  int32_t dW = 0, dH = 0;
  int32_t Worst() const {
    return std::max({Strip[0], Strip[1], Strip[2], Strip[3], std::abs(dW), std::abs(dH)});
  }
};

std::ostream& operator<<(std::ostream& S, const TCropError& E) {
  return S << "strips " << E.Strip[0] << "/" << E.Strip[1] << "/" << E.Strip[2] << "/" << E.Strip[3] << " size "
           << E.dW << "," << E.dH;
}

TCropError CropError(const TDIB& D, const std::array<std::array<double, 2>, 4>& C) {
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  const auto Dark = [&](int32_t x, int32_t y) { return D.GetPixelValue(x, y) < 128; };
  TCropError E;
  for (int32_t y = H / 10; y < H - H / 10; ++y) {
    int32_t l = 0, r = 0;
    while (l < W && Dark(l, y)) ++l;
    while (r < W && Dark(W - 1 - r, y)) ++r;
    E.Strip[0] = std::max(E.Strip[0], l);
    E.Strip[2] = std::max(E.Strip[2], r);
  }
  for (int32_t x = W / 10; x < W - W / 10; ++x) {
    int32_t t = 0, b = 0;
    while (t < H && Dark(x, t)) ++t;
    while (b < H && Dark(x, H - 1 - b)) ++b;
    E.Strip[1] = std::max(E.Strip[1], t);
    E.Strip[3] = std::max(E.Strip[3], b);
  }
  const auto Span = [](double Lo, double Hi) { return int32_t(std::lround(Hi) - std::lround(Lo)); };
  E.dW = W - Span(std::min(C[0][0], C[3][0]), std::max(C[1][0], C[2][0]));
  E.dH = H - Span(std::min(C[0][1], C[1][1]), std::max(C[2][1], C[3][1]));
  return E;
}

// A page of about 0.7 of the photograph, turned by Degrees about the centre, each corner then
// moved on its own (the camera looks at the page slightly from the side).
std::array<std::array<double, 2>, 4> TiltedPage(int32_t W, int32_t H, double Degrees) {
  const double t = Degrees * std::numbers::pi / 180.0, cx = W * 0.51, cy = H * 0.49;
  const double hw = W * 0.35, hh = H * 0.36;
  const std::array<std::array<double, 2>, 4> Corner{{{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}}};
  const std::array<std::array<double, 2>, 4> Moved{{{0.013, -0.009}, {-0.011, 0.007}, {0.006, 0.012}, {-0.012, -0.005}}};
  std::array<std::array<double, 2>, 4> P;
  for (size_t i = 0; i < 4; ++i) {
    const double x = Corner[i][0], y = Corner[i][1];
    P[i] = {cx + x * std::cos(t) - y * std::sin(t) + Moved[i][0] * W,
            cy + x * std::sin(t) + y * std::cos(t) + Moved[i][1] * H};
  }
  return P;
}

// Justified lines of hard-edged letters of grey 35 on a page of PageW x PageH pixels, 12 pixels
// from its left edge and 20 from its right edge.
TPageContent MarginText(double PageW, double PageH) {
  return [=](double u, double v) {
    const double x = u * PageW, y = v * PageH;
    if (y < 40 || y > PageH - 40 || std::fmod(y, 24.0) >= 18) return 228.0;
    const bool Letter = x >= 12 && x < PageW - 20 && (std::fmod(x - 12, 11.0) < 8 || x >= PageW - 28);
    return Letter ? 35.0 : 228.0;
  };
}

// Pages of 560 x 720 pixels in an 800 x 1000 photograph whose content steps more strongly than
// the table does, near the edge: a frame FrameInset pixels inside, or text. The page from
// (120, 140) lies on a flat table, tilted ones on the grained table.
struct TMarkedPage {
  std::array<std::array<double, 2>, 4> Corners;
  std::optional<double> Table;
  std::string Content;
  TPageContent Grey;
};

std::vector<TMarkedPage> MarkedPages(double FrameInset) {
  std::vector<std::array<std::array<double, 2>, 4>> Corners{{{{120, 140}, {680, 140}, {680, 860}, {120, 860}}}};
  for (double Degrees : {1.0, -2.5, 4.0}) Corners.push_back(TiltedPage(800, 1000, Degrees));
  std::vector<TMarkedPage> Pages;
  for (size_t i = 0; i < Corners.size(); ++i) {
    const std::optional<double> Table = i == 0 ? std::optional<double>(60.0) : std::nullopt;
    Pages.push_back({Corners[i], Table, "frame", FramedPage(560, 720, FrameInset)});
    Pages.push_back({Corners[i], Table, "text", MarginText(560, 720)});
  }
  return Pages;
}

std::ostream& operator<<(std::ostream& S, const TMarkedPage& P) {
  return S << P.Content << " on the page from " << P.Corners[0][0] << "," << P.Corners[0][1];
}

TEST(PhotoToDocument, FramesAndTextNearTheMarginsAreNotTakenForTheEdge) {
  for (const TMarkedPage& P : MarkedPages(24)) {
    const auto D = PhotographedPage(800, 1000, P.Corners, P.Grey, P.Table);
    D->ConvertPhotoToDocument(0, 0, 300, 300, false);
    const TCropError E = CropError(*D, P.Corners);
    EXPECT_LE(E.Worst(), 3) << P << ": " << E;
  }
}

TEST(PhotoToDocument, TiltedPagesComeBackCroppedWithinThreePixels) {
  for (const auto& [W, H] : {std::pair{400, 520}, std::pair{640, 800}, std::pair{960, 1240}})
    for (double Degrees : {0.0, 1.0, 2.5, 4.0, -2.5}) {
      const auto Page = TiltedPage(W, H, Degrees);
      const auto D = PhotographedPage(W, H, Page);
      D->ConvertPhotoToDocument(0, 0, 300, 300, false);
      const TCropError E = CropError(*D, Page);
      EXPECT_LE(E.Worst(), 3) << W << "x" << H << " at " << Degrees << " degrees: " << E;
    }
}

// A page turned by Degrees about the middle of an 800 x 1000 photograph, its top Keystone times
// as wide as its bottom.
std::array<std::array<double, 2>, 4> KeystonedPage(double Degrees, double Keystone) {
  const double t = Degrees * std::numbers::pi / 180.0, hw = 250.0, hh = 360.0;
  const std::array<std::array<double, 2>, 4> Corner{{{-hw * Keystone, -hh}, {hw * Keystone, -hh}, {hw, hh}, {-hw, hh}}};
  std::array<std::array<double, 2>, 4> P;
  for (size_t i = 0; i < 4; ++i) {
    const double x = Corner[i][0], y = Corner[i][1];
    P[i] = {400.0 + x * std::cos(t) - y * std::sin(t), 500.0 + x * std::sin(t) + y * std::cos(t)};
  }
  return P;
}

TEST(PhotoToDocument, UprightSidePairsWithALeaningOne) {
  // A side at exactly 0 degrees must not count its votes twice against a leaning one.
  using TCorners = std::array<std::array<double, 2>, 4>;
  for (const TCorners& Page : {TCorners{{{160, 130}, {640, 130}, {670, 870}, {160, 870}}}, KeystonedPage(-3.0, 0.92)}) {
    const auto D = PhotographedPage(800, 1000, Page, TextLines, 60.0);
    D->ConvertPhotoToDocument(0, 0, 300, 300, false);
    const TCropError E = CropError(*D, Page);
    EXPECT_LE(E.Worst(), 3) << Page[0][0] << "," << Page[0][1] << ": " << E;
  }
}

TEST(PhotoToDocument, AxisParallelCornersCropExactly) {
  const auto Src = fixtures::PatternImage(9, 7);
  for (TPixelFormat F : {pf1bit, pf8bit, pf24bit}) {
    const auto D = fixtures::PatternImage(9, 7, F);
    const auto Expected = D->GetSubImage(TRect{2, 1, 6, 5}, false);
    D->CorrectPerspectiveAndCrop(TPoint{2, 1}, TPoint{6, 1}, TPoint{6, 5}, TPoint{2, 5});
    EXPECT_EQ(D->Width(), 5u);
    EXPECT_EQ(D->Height(), 5u);
    EXPECT_EQ(RawPixels(*D), RawPixels(*Expected)) << F;
  }
}

TEST(PhotoToDocument, PerspectivePageComesBackFlatAndCropped) {
  // A page photographed slightly from the side: its edges lean by about one degree.
  const std::array<TPoint, 4> Page{TPoint{88, 80}, TPoint{560, 88}, TPoint{568, 720}, TPoint{80, 712}};
  const auto D = Photo(640, 800, Page);
  D->ConvertPhotoToDocument(0, 0, 300, 200, false);
  // The page's pixels span 488 x 640; its edges, found on a copy reduced by 8, are looked for
  // again at full size.
  EXPECT_NEAR(int32_t(D->Width()), 488, 3);
  EXPECT_NEAR(int32_t(D->Height()), 640, 3);
  EXPECT_GT(LightRingShare(*D, 3), 0.97);
  EXPECT_EQ(D->Header()->biXPelsPerMeter, 11811);
  EXPECT_EQ(D->YResolution(), 200);
}

TEST(PhotoToDocument, ExpectedWidthScalesKeepingTheAspect) {
  const std::array<TPoint, 4> Page{TPoint{80, 80}, TPoint{560, 80}, TPoint{560, 720}, TPoint{80, 720}};
  const auto D = Photo(640, 800, Page);
  D->ConvertPhotoToDocument(240, 999, -5, 0, false);
  EXPECT_EQ(D->Width(), 240u);
  EXPECT_NEAR(int32_t(D->Height()), 320, 6);
  EXPECT_EQ(D->Header()->biXPelsPerMeter, -197);
}

TEST(PhotoToDocument, BookletPagesSideBySide) {
  const std::array<TPoint, 4> Page{TPoint{80, 80}, TPoint{720, 80}, TPoint{720, 560}, TPoint{80, 560}};
  const auto D = Photo(800, 640, Page);
  D->ConvertPhotoToDocument(0, 0, 100, 100, true);
  // Two pages of 320 x 480 pixels.
  EXPECT_NEAR(int32_t(D->Width()), 640, 3);
  EXPECT_NEAR(int32_t(D->Height()), 480, 3);
  EXPECT_GT(LightRingShare(*D, 3), 0.95);
}

TEST(PhotoToDocument, BlankPhotoIsLeftAlone) {
  // No edge anywhere: the default side lines still cross the rows, and the page is the image.
  auto D = std::make_unique<TDIB>();
  D->New(64, 48, pf8bit, 100, 100);
  D->FillAll(200);
  D->ConvertPhotoToDocument(0, 0, 100, 100, false);
  EXPECT_EQ(D->Width(), 57u);  // the last reduced column, 7, times 8, plus one
  EXPECT_EQ(D->Height(), 41u);
  EXPECT_DOUBLE_EQ(DarkShare(*D), 0.0);
}

TEST(PhotoToDocument, RefusalsLeaveTheImageUnchanged) {
  TDIB Empty;
  EXPECT_EQ(MessageOf([&] { Empty.ConvertPhotoToDocument(0, 0, 1, 1, false); }), msgNoImage);
  const auto D = fixtures::PatternImage(9, 7, pf8bit);
  const auto Before = RawPixels(*D);
  EXPECT_EQ(MessageOf([&] { D->CorrectPerspectiveAndCrop(TPoint{20, 20}, TPoint{30, 20}, TPoint{30, 30}, TPoint{20, 30}); }),
            msgInvalidRect);
  EXPECT_EQ(RawPixels(*D), Before);
}

TEST(PhotoToDocument, ImagesTooSmallForTheReductionAreRefused) {
  // The photograph is reduced by 8: these round to no pixel across or down.
  for (const auto& [W, H] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{3, 3}, std::pair{4, 4}, std::pair{3, 200},
                             std::pair{200, 3}}) {
    const auto D = fixtures::PatternImage(W, H, pf8bit);
    const auto Before = RawPixels(*D);
    ExpectHalvenmoric([&] { D->ConvertPhotoToDocument(0, 0, 300, 300, false); }, msgImageTooSmallForReduction);
    EXPECT_EQ(RawPixels(*D), Before) << W << "x" << H;
  }
}

TEST(PageEdges, VerticalSearchFindsTheSidesOrKeepsTheDefaults) {
  const std::array<TPoint, 4> Page{TPoint{12, 10}, TPoint{68, 10}, TPoint{68, 90}, TPoint{12, 90}};
  const auto D = Photo(80, 100, Page);
  TEdgeLine L, R;
  PhotoOpsProbe::Vertical(*D, L, R, 15, 75, 10);
  EXPECT_EQ(L.Orient, lVert);
  EXPECT_NEAR(L.b, 12, 1.5);
  EXPECT_NEAR(R.b, 68, 1.5);
  EXPECT_GT(L.Count, 0);
  TEdgeLine T, B;
  PhotoOpsProbe::Horizontal(*D, T, B, 15, 60, 10);
  int32_t y = 0;
  ASSERT_TRUE(EdgeLineRowAt(T, 40, y));
  EXPECT_NEAR(y, 10, 2);
  ASSERT_TRUE(EdgeLineRowAt(B, 40, y));
  EXPECT_NEAR(y, 90, 2);

  auto Blank = std::make_unique<TDIB>();
  Blank->New(50, 40, pf8bit, 100, 100);
  Blank->FillAll(128);
  PhotoOpsProbe::Vertical(*Blank, L, R, 15, 30, 10);
  EXPECT_EQ(L.Orient, lVert);
  EXPECT_EQ(L.b, 0);
  EXPECT_EQ(R.b, 49);
  EXPECT_EQ(L.Count, 40);
  PhotoOpsProbe::Horizontal(*Blank, T, B, 15, 30, 10);
  EXPECT_EQ(T.b, 0);
  EXPECT_EQ(B.b, 39);
  EXPECT_EQ(B.Count, 50);
}

TEST(PageEdges, PairsOffCentreAreNeverChosen) {
  // Both sides in the left half: their midpoint is outside the middle fifth.
  const std::array<TPoint, 4> Page{TPoint{6, 6}, TPoint{24, 6}, TPoint{24, 94}, TPoint{6, 94}};
  const auto D = Photo(100, 100, Page);
  TEdgeLine L, R;
  PhotoOpsProbe::Vertical(*D, L, R, 15, 80, 10);
  EXPECT_NE(std::lround(R.b), 24);
}

// While a side finds no line its threshold falls by Round(T x 0.9), which stops at 4: the
// passes then went on to MaxPasses with the same lists. They now end there, with the lines of
// before (taken from the search that ran every pass).
TEST(PageEdges, VotingEndsWhenTheThresholdsStopFalling) {
  // The page's right side runs off the photograph.
  const auto Half = Photo(80, 100, {TPoint{12, 10}, TPoint{90, 10}, TPoint{90, 90}, TPoint{12, 90}});
  const auto Whole = Photo(80, 100, {TPoint{12, 10}, TPoint{68, 10}, TPoint{68, 90}, TPoint{12, 90}});
  auto Blank = std::make_unique<TDIB>();
  Blank->New(50, 40, pf8bit, 100, 100);
  Blank->FillAll(128);
  struct TCase {
    const TDIB* D;
    bool Horizontal;
    int32_t MinVotes;
    TEdgeLine First, Second;
  };
  const std::vector<TCase> Table{
      {Half.get(), false, 30, {0, 11, 82, lVert}, {0, 79, 100, lVert}},
      {Half.get(), false, 400, {0, 11, 82, lVert}, {0, 79, 100, lVert}},
      {Whole.get(), false, 400, {0, 11, 82, lVert}, {0, 68, 82, lVert}},
      {Whole.get(), true, 400, {0.017455064928217551, 9.0013709523951686, 58, lObl},
       {0.017455064928217551, 89.013557195907779, 58, lObl}},
      {Blank.get(), false, 30, {0, 0, 40, lVert}, {0, 49, 40, lVert}},
      {Blank.get(), true, INT_MAX, {0, 0, 50, lHorz}, {0, 39, 50, lHorz}}};
  for (const TCase& C : Table)
    for (const int32_t Passes : {1000, INT_MAX}) {
      SCOPED_TRACE(testing::Message() << C.MinVotes << (C.Horizontal ? " horizontal " : " vertical ") << Passes);
      ExpectEnds([&] {
        TEdgeLine F, S;
        if (C.Horizontal)
          PhotoOpsProbe::Horizontal(*C.D, F, S, 15, C.MinVotes, Passes);
        else
          PhotoOpsProbe::Vertical(*C.D, F, S, 15, C.MinVotes, Passes);
        const auto Same = [](const TEdgeLine& X, const TEdgeLine& Y) {
          return X.a == Y.a && X.b == Y.b && X.Count == Y.Count && X.Orient == Y.Orient;
        };
        return Same(F, C.First) && Same(S, C.Second);
      });
    }
}

TEST(PageCorners, FindsTheCornersInMultiplesOfTheFactor) {
  const std::array<TPoint, 4> Page{TPoint{96, 80}, TPoint{560, 112}, TPoint{584, 720}, TPoint{72, 696}};
  const auto D = Photo(640, 800, Page);
  const auto Before = RawPixels(*D);
  TPoint P1, P2, P3, P4;
  D->FindPageByEdges(P1, P2, P3, P4, 15, 4);
  EXPECT_EQ(RawPixels(*D), Before);
  const std::array<TPoint, 4> Found{P1, P2, P3, P4};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Found[i].X % 4, 0);
    EXPECT_EQ(Found[i].Y % 4, 0);
    // Whole-degree lines on a copy reduced by 4.
    EXPECT_NEAR(Found[i].X, Page[i].X, 24) << i;
    EXPECT_NEAR(Found[i].Y, Page[i].Y, 24) << i;
  }
  D->CropPageByEdges(15, 4);
  EXPECT_NEAR(int32_t(D->Width()), 513, 24);
  EXPECT_NEAR(int32_t(D->Height()), 641, 24);
  EXPECT_GT(LightRingShare(*D, 16), 0.95);
}

TEST(PageCorners, TiltedPagesCropWithinThreePixels) {
  for (int32_t F : {4, 8})
    for (double Degrees : {1.0, -4.0}) {
      const auto Page = TiltedPage(640, 800, Degrees);
      const auto D = PhotographedPage(640, 800, Page);
      D->CropPageByEdges(15, F);
      const TCropError E = CropError(*D, Page);
      EXPECT_LE(E.Worst(), 3) << "factor " << F << " at " << Degrees << " degrees: " << E;
    }
}

TEST(PageCorners, FramesAndTextNearTheMarginsAreNotTakenForTheEdge) {
  // The edge is looked for 4 F pixels around the corners' lines; the frames lie inside that band.
  for (const auto& [F, FrameInset] : {std::pair{4, 12.0}, std::pair{8, 24.0}})
    for (const TMarkedPage& P : MarkedPages(FrameInset)) {
      const auto D = PhotographedPage(800, 1000, P.Corners, P.Grey, P.Table);
      D->CropPageByEdges(15, F);
      const TCropError E = CropError(*D, P.Corners);
      EXPECT_LE(E.Worst(), 3) << P << ", factor " << F << ": " << E;
    }
}

TEST(PageCorners, WithoutEdgesTheWholeReducedImage) {
  auto D = std::make_unique<TDIB>();
  D->New(80, 60, pf8bit, 100, 100);
  D->FillAll(128);
  TPoint P1, P2, P3, P4;
  D->FindPageByEdges(P1, P2, P3, P4, 10, 4);
  EXPECT_EQ(P1, (TPoint{0, 0}));
  EXPECT_EQ(P2, (TPoint{76, 0}));
  EXPECT_EQ(P3, (TPoint{76, 56}));
  EXPECT_EQ(P4, (TPoint{0, 56}));
}

TEST(PageCorners, ReductionLargerThanTheImageIsRefused) {
  const auto D = fixtures::PatternImage(50, 50, pf8bit);
  const auto Before = RawPixels(*D);
  TPoint P1, P2, P3, P4;
  for (int32_t F : {101, 200, 1000}) {
    ExpectHalvenmoric([&] { D->FindPageByEdges(P1, P2, P3, P4, 10, F); }, msgImageTooSmallForReduction);
    ExpectHalvenmoric([&] { D->CropPageByEdges(10, F); }, msgImageTooSmallForReduction);
  }
  EXPECT_EQ(RawPixels(*D), Before);
}

TEST(PageCorners, ReductionFactorBelowOneIsRefused) {
  const auto D = fixtures::PatternImage(9, 7, pf8bit);
  TPoint P1, P2, P3, P4;
  for (int32_t F : {0, -2}) {
    ExpectHalvenmoric([&] { D->FindPageByEdges(P1, P2, P3, P4, 10, F); }, msgReductionFactorBelowOne);
    ExpectHalvenmoric([&] { D->CropPageByEdges(10, F); }, msgReductionFactorBelowOne);
  }
  EXPECT_EQ(D->Width(), 9u);
}

}  // namespace
