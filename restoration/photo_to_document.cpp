// Photo to document: perspective correction, the one-page and booklet conversions, and the
// page-edge searches they rest on.
#include <array>
#include <cmath>
#include <vector>

#include "image/dibunit.h"
#include "restoration/edge_lines.h"
#include "restoration/edge_refinement.h"
#include "restoration/page_edges.h"
#include "restoration/photo_ops.h"
#include "restoration/warps.h"

namespace {

// The coordinates are summed as int64_t so the addition cannot overflow. The division truncates,
// so (3,5) and (4,6) give (3,5).
TPoint Mid(const TPoint& A, const TPoint& B) {
  return TPoint{int32_t((int64_t(A.X) + B.X) / 2), int32_t((int64_t(A.Y) + B.Y) / 2)};
}

double Distance(const TPoint& P, const TPoint& Q) {
  const double dx = double(P.X) - Q.X, dy = double(P.Y) - Q.Y;
  return std::sqrt(dx * dx + dy * dy);
}

// Rounds the value, then narrows it to int32_t with chk::narrow.
int32_t RoundInt(double Value) { return chk::narrow<int32_t>(rtl::Round(Value)); }

// Maps a point of the reduced copy back to full size, using checked multiplication.
TPoint Scaled(const TPoint& P, int32_t Factor) { return TPoint{chk::mul(P.X, Factor), chk::mul(P.Y, Factor)}; }

}  // namespace

void PhotoOps::FindVerticalPageEdges(TEdgeLine& LeftLine, TEdgeLine& RightLine, int32_t MaxSkew, int32_t MinVotes,
                                     int32_t MaxPasses) const {
  // Searches for the vertical pair, so the line measurements are columns taken at rows 0 and H.
  FindPageEdgePair(self(), false, LeftLine, RightLine, MaxSkew, MinVotes, MaxPasses);
}

void PhotoOps::FindHorizontalPageEdges(TEdgeLine& TopLine, TEdgeLine& BottomLine, int32_t MaxSkew, int32_t MinVotes,
                                       int32_t MaxPasses) const {
  FindPageEdgePair(self(), true, TopLine, BottomLine, MaxSkew, MinVotes, MaxPasses);
}

void PhotoOps::CorrectPerspectiveAndCrop(TPoint BestP1, TPoint BestP2, TPoint BestP3, TPoint BestP4) {
  TDIB& D = self();
  D.RequireImage();
  // The target is the corners' bounding box. For example, P1(10,20), P2(200,15), P3(210,300) and
  // P4(5,290) give Left 5, Top 15, Right 210, Bottom 300.
  const int32_t Left = std::min(BestP1.X, BestP4.X), Top = std::min(BestP1.Y, BestP2.Y);
  const int32_t Right = std::max(BestP2.X, BestP3.X), Bottom = std::max(BestP3.Y, BestP4.Y);
  const TPoint DTL{Left, Top}, DTR{Right, Top}, DBR{Right, Bottom}, DBL{Left, Bottom};
  // Each pair holds a rectangle point and the matching quadrilateral point. Four corners plus four
  // side midpoints give eight pairs, which fill the 32 doubles.
  const std::array<std::array<TPoint, 2>, 8> Pairs{{{DTL, BestP1},
                                                     {DTR, BestP2},
                                                     {DBR, BestP3},
                                                     {DBL, BestP4},
                                                     {Mid(DTL, DTR), Mid(BestP1, BestP2)},
                                                     {Mid(DTR, DBR), Mid(BestP2, BestP3)},
                                                     {Mid(DBR, DBL), Mid(BestP3, BestP4)},
                                                     {Mid(DBL, DTL), Mid(BestP4, BestP1)}}};
  std::array<double, 32> Points{};
  for (int32_t k = 0; k < 8; ++k) {
    SetControlPoint(Points.data(), 2 * k, Pairs[size_t(k)][0]);
    SetControlPoint(Points.data(), 2 * k + 1, Pairs[size_t(k)][1]);
  }
  // Fits 8 control pairs with 6 coefficients and resamples by nearest neighbour.
  auto Warped = D.Warp(Points.data(), 8, 6, ipNearest, 0);
  Warped->Crop(TRect{Left, Top, Right, Bottom});
  // The image is resized to the cropped size before the copy.
  D.Resize(int32_t(Warped->Width()), int32_t(Warped->Height()), 0);
  D.Copy(*Warped);
}

void PhotoOps::ConvertPhotoToDocument(int32_t ExpectedWidth, int32_t /*ExpectedHeight*/,
                                      int32_t ExpectedHorzResolution, int32_t ExpectedVertResolution,
                                      bool Booklet) {
  // RefinementBand is 32 full-size pixels, which is 4 pixels of the reduced copy.
  constexpr int32_t Factor = 8;
  constexpr int32_t RefinementBand = 4 * Factor;
  TDIB& D = self();
  D.RequireImage();
  const auto Copy = ReducedWorkingCopy(D, Factor);
  const int32_t w = int32_t(Copy->Width()), h = int32_t(Copy->Height());

  TEdgeLine L, R;
  // Side lines need 75% of the reduced height in votes, for example 225 when h = 300, with at most
  // 15 degrees of skew.
  Copy->FindVerticalPageEdges(L, R, 15, RoundInt(h * 0.75), 10);
  TPoint TL, TR, BR, BL;
  // If a side line does not meet the top or bottom row, the function returns before any change is
  // made.
  if (!L.IntersectTop(*Copy, TL) || !R.IntersectTop(*Copy, TR) || !R.IntersectBottom(*Copy, BR) ||
      !L.IntersectBottom(*Copy, BL))
    return;

  // A booklet's fold: where the top (bottom) edges of the two halves meet, near the middle.
  TPoint MT = Mid(TL, TR), MB = Mid(BR, BL);
  bool Fold = false;
  TEdgeLine TopL, BotL, TopR, BotR;
  if (Booklet) {
    const auto LeftHalf = Copy->Duplicate();
    LeftHalf->CleanTrapezoid(TL, MT, MB, BL, LeftHalf->GetBlackValue());
    const auto RightHalf = Copy->Duplicate();
    RightHalf->CleanTrapezoid(MT, TR, BR, MB, RightHalf->GetBlackValue());
    // Each half needs 75% of its own top width in votes.
    LeftHalf->FindHorizontalPageEdges(TopL, BotL, 15, RoundInt(RoundInt(Distance(TL, MT)) * 0.75), 10);
    RightHalf->FindHorizontalPageEdges(TopR, BotR, 15, RoundInt(RoundInt(Distance(MT, TR)) * 0.75), 10);
    // The return values are not checked, so a pair of lines that do not intersect leaves MT or MB
    // at the midpoint.
    TopL.IntersectWith(TopR, MT);
    BotL.IntersectWith(BotR, MB);
    const int32_t HalfTop = RoundInt(Distance(TL, TR)) / 2, DTop = RoundInt(Distance(TL, MT));
    const int32_t HalfBottom = RoundInt(Distance(BR, BL)) / 2, DBottom = RoundInt(Distance(BL, MB));
    // The fold is accepted when both fold points lie within 15% of half the width. For example, a
    // top of 400 needs DTop between 170 and 230.
    Fold = !(std::abs(HalfTop - DTop) > 0.15 * HalfTop || std::abs(HalfBottom - DBottom) > 0.15 * HalfBottom);
  }

  // Everything happens on a copy, so that a refusal leaves the image as it was.
  auto Result = D.Duplicate();
  if (!Fold) {
    TEdgeLine T, B;
    // Top and bottom lines here need only 66% of the top width in votes.
    Copy->FindHorizontalPageEdges(T, B, 15, RoundInt(RoundInt(Distance(TL, TR)) * 0.66), 10);
    // Each corner's row is read off the top or bottom line: read off a steep side at the rounded
    // column it would move by up to half the side's slope, out of the image near its border.
    T.IntersectWith(L, TL);
    T.IntersectWith(R, TR);
    B.IntersectWith(R, BR);
    B.IntersectWith(L, BL);
    // Throws before Result is warped, so D is left untouched.
    RequireCornersInside({TL, TR, BR, BL}, w, h);
    // The whole-degree lines of the reduced copy lean up to a few of its pixels off the page.
    std::vector<TPoint> Page{Scaled(TL, Factor), Scaled(TR, Factor), Scaled(BR, Factor), Scaled(BL, Factor)};
    RefinePageOutline(D, Page, {ScaledEdgeLine(T, Factor), ScaledEdgeLine(R, Factor), ScaledEdgeLine(B, Factor),
                                ScaledEdgeLine(L, Factor)}, RefinementBand);
    Result->CorrectPerspectiveAndCrop(Page[0], Page[1], Page[2], Page[3]);
  } else {
    L.IntersectWith(TopL, TL);
    R.IntersectWith(TopR, TR);
    R.IntersectWith(BotR, BR);
    L.IntersectWith(BotL, BL);
    // The outer sides of both pages, the fold where the halves' top and bottom edges meet.
    std::vector<TPoint> Pages{Scaled(TL, Factor), Scaled(MT, Factor), Scaled(TR, Factor),
                              Scaled(BR, Factor), Scaled(MB, Factor), Scaled(BL, Factor)};
    // The lines run in the outline's order: TL to MT, MT to TR, TR to BR, BR to MB, MB to BL, and
    // BL to TL.
    const std::vector<TEdgeLine> Sides{ScaledEdgeLine(TopL, Factor), ScaledEdgeLine(TopR, Factor),
                                       ScaledEdgeLine(R, Factor),    ScaledEdgeLine(BotR, Factor),
                                       ScaledEdgeLine(BotL, Factor), ScaledEdgeLine(L, Factor)};
    if (RefinePageOutline(D, Pages, Sides, RefinementBand)) {
      // With a successful refinement, the fold points are recomputed as midpoints of the refined
      // corners, and Pages[1] and Pages[4] are not used.
      TL = Pages[0];
      TR = Pages[2];
      BR = Pages[3];
      BL = Pages[5];
      MT = Mid(TL, TR);
      MB = Mid(BR, BL);
    } else {
      // MT and MB must be computed before TL through BL are overwritten, because Mid still needs
      // the reduced-copy corners.
      MT = Scaled(Mid(TL, TR), Factor);
      MB = Scaled(Mid(BR, BL), Factor);
      TL = Pages[0];
      TR = Pages[2];
      BR = Pages[3];
      BL = Pages[5];
    }
    // The right page is warped from its own copy of D, separate from Result.
    const auto RightPage = D.Duplicate();
    Result->CorrectPerspectiveAndCrop(TL, MT, MB, BL);
    RightPage->CorrectPerspectiveAndCrop(MT, TR, BR, MB);
    const int32_t PageH = int32_t(Result->Height());
    // The right page is scaled to the left page's height while keeping its aspect. For example,
    // 500 x 800 scaled to height 760 becomes 475 wide.
    RightPage->Scale(RoundInt(double(RightPage->Width()) / RightPage->Height() * PageH), PageH, true);
    const int32_t NewW = chk::add(int32_t(Result->Width()), int32_t(RightPage->Width()));
    Result->Resize(NewW, PageH, 0);
    // The right page is placed at the new right edge, x = NewW minus its width.
    Result->Merge(*RightPage, NewW - int32_t(RightPage->Width()), 0);
  }

  if (ExpectedWidth > 0)
    Result->Scale(ExpectedWidth, RoundInt(double(Result->Height()) / Result->Width() * ExpectedWidth), true);
  Result->SetXResolution(ExpectedHorzResolution);
  Result->SetYResolution(ExpectedVertResolution);
  // D changes only here, after every step has succeeded.
  D.ReplaceContent(*Result);
}
