#include "restoration/edge_refinement.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "image/dibunit.h"
#include "restoration/edge_lines.h"
#include "restoration_fixtures.h"

namespace {

using TCorners = std::array<std::array<double, 2>, 4>;

// A 200 x 240 photograph of a page tilted by about 3 degrees, corners moved apart.
const TCorners Page{{{42.3, 31.6}, {163.8, 38.1}, {158.2, 205.4}, {35.7, 199.2}}};

// The outermost page pixels at each corner: the right and bottom sides end one pixel before the
// page's continuous edge.
TPoint Expected(size_t i) {
  const double x = Page[i][0] - (i == 1 || i == 2 ? 1.0 : 0.0);
  const double y = Page[i][1] - (i >= 2 ? 1.0 : 0.0);
  return TPoint{int32_t(std::lround(x)), int32_t(std::lround(y))};
}

TEST(EdgeRefinement, CornersMoveOntoThePageEdges) {
  struct TCase {
    int32_t dx, dy;  // the coarse outline's shift
    bool Inverted;   // a dark page on a light table
    TPixelFormat Format;
  };
  for (const TCase& C : {TCase{0, 0, false, pf8bit}, TCase{9, -7, false, pf8bit}, TCase{-11, 12, false, pf24bit},
                         TCase{6, 10, true, pf8bit}, TCase{-8, -9, true, pf24bit}}) {
    const auto D = PhotographedPage(200, 240, Page);
    if (C.Inverted) D->Invert();
    D->SetPixelFormat(C.Format);
    // Coarse corners as whole-degree lines would give them: shifted and turned a little.
    std::vector<TPoint> Outline{TPoint{40 + C.dx, 33 + C.dy}, TPoint{165 + C.dx, 37 + C.dy},
                                TPoint{157 + C.dx, 207 + C.dy}, TPoint{36 + C.dx, 197 + C.dy}};
    EXPECT_TRUE(RefinePageOutline(*D, Outline, 16));
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(Outline[i].X, Expected(i).X, 1) << i << " shift " << C.dx << "," << C.dy << " inverted " << C.Inverted;
      EXPECT_NEAR(Outline[i].Y, Expected(i).Y, 1) << i << " shift " << C.dx << "," << C.dy << " inverted " << C.Inverted;
    }
  }
}

TEST(EdgeRefinement, WithoutASoundEdgeTheOutlineStays) {
  // A blank image; the photograph with the outline on the table, 30 pixels outside the page; a
  // side far too short for cross-sections.
  auto Blank = std::make_unique<TDIB>();
  Blank->New(120, 100, pf8bit, 100, 100);
  Blank->FillAll(180);
  const auto Photo = PhotographedPage(200, 240, Page);
  struct TCase {
    const TDIB* Image;
    std::vector<TPoint> Outline;
  };
  for (const TCase& C : {TCase{Blank.get(), {TPoint{10, 10}, TPoint{110, 12}, TPoint{108, 90}, TPoint{12, 88}}},
                         TCase{Photo.get(), {TPoint{10, 2}, TPoint{195, 6}, TPoint{190, 236}, TPoint{6, 230}}},
                         TCase{Photo.get(), {TPoint{40, 30}, TPoint{45, 31}, TPoint{45, 36}, TPoint{40, 35}}},
                         TCase{Photo.get(), {TPoint{40, 30}, TPoint{40, 30}, TPoint{40, 30}}}}) {
    std::vector<TPoint> Outline = C.Outline;
    EXPECT_FALSE(RefinePageOutline(*C.Image, Outline, 12));
    EXPECT_EQ(Outline, C.Outline);
  }
}

TEST(EdgeRefinement, LinesPassThroughTheOutermostPagePixels) {
  // An axis-parallel page from (20, 15) to (100, 85): its pixels are the columns 20 .. 99 and the
  // rows 15 .. 84. Each side is given tilted and off by a few pixels. A frame 5 pixels inside the
  // page lies in the band and steps more strongly than the table does.
  const TCorners Corners{{{20, 15}, {100, 15}, {100, 85}, {20, 85}}};
  struct TCase {
    TPoint P0, P1;
    bool Steep;
    int32_t Expected;
  };
  for (const bool Framed : {false, true}) {
    const auto D = PhotographedPage(120, 100, Corners, Framed ? FramedPage(80, 70, 5) : TPageContent(TextLines));
    for (const TCase& C : {TCase{{24, 84}, {21, 16}, true, 20}, TCase{{95, 12}, {98, 88}, true, 99},
                           TCase{{22, 11}, {98, 18}, false, 15}, TCase{{96, 88}, {22, 82}, false, 84}}) {
      TEdgeLine L;
      ASSERT_TRUE(RefinePageEdge(*D, EdgeLineThrough(C.P0, C.P1), C.P0, C.P1, 8, L)) << C.Expected;
      for (double At : {20.0, 50.0, 80.0}) {
        int32_t Found = 0;
        ASSERT_TRUE(C.Steep ? EdgeLineColumnAt(L, At, Found) : EdgeLineRowAt(L, At, Found));
        EXPECT_EQ(Found, C.Expected) << At << (Framed ? " framed" : "");
      }
    }
  }
}

}  // namespace
