// Page corners by edges: the largest, most rectangular quadrilateral of voted edge lines.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "image/dibunit.h"
#include "restoration/edge_lines.h"
#include "restoration/edge_refinement.h"
#include "restoration/messages.h"
#include "restoration/page_edges.h"
#include "restoration/photo_ops.h"

namespace {

// Holds the candidate lines for each side of the page; VotePageEdges fills it, and FindPageByEdges
// tries one line from each list.
struct TEdgeLists {
  TEdgeLineList Top, Bottom, Left, Right;
};

// Votes one pass (horizontal edges first, then vertical) into the lists; lines of the other
// pair may join their lists too when MaxSkew reaches 45 degrees.
void VotePageEdges(const TDIB& Work, bool Horizontal, int32_t MaxSkew, TEdgeLists& Lists) {
  const int32_t w = int32_t(Work.Width()), h = int32_t(Work.Height());
  // The accumulator row r stands for the distance r - R / 2 - 1, which is how HoughCellLine is
  // called below.
  const auto Acc = Horizontal ? PageEdgeVotes(Work, 3, 4) : PageEdgeVotes(Work, 1, 2);
  const int32_t R = int32_t(Acc->Height());
  // Side lines must start with more than 90% of the height in votes, and top and bottom lines with
  // 90% of the width. For example, h = 400 gives Tl = Tr = 360.
  int32_t Tl = int32_t(rtl::Round(h * 0.9)), Tr = Tl;
  int32_t Tt = int32_t(rtl::Round(w * 0.9)), Tb = Tt;
  TEdgeLineList& First = Horizontal ? Lists.Top : Lists.Left;
  TEdgeLineList& Second = Horizontal ? Lists.Bottom : Lists.Right;
  // Only the thresholds of the pair this pass collects are lowered. The horizontal pass keeps Tl
  // and Tr at 0.9 h.
  int32_t& TFirst = Horizontal ? Tt : Tl;
  int32_t& TSecond = Horizontal ? Tb : Tr;
  // Up to 10 passes, each one clearing and refilling its own pair. Lines this pass adds to the
  // other pair's lists are kept only if that pair is not cleared later: the vertical pass clears
  // Left and Right, while Top and Bottom entries from the vertical pass stay.
  for (int32_t Pass = 0; Pass < 10; ++Pass) {
    ClearEdgeLineList(First);
    ClearEdgeLineList(Second);
    for (int32_t Theta = 0; Theta < 180; ++Theta) {
      const bool InWindow =
          Horizontal ? std::abs(Theta - 90) <= MaxSkew : (Theta <= MaxSkew || 180 - Theta <= MaxSkew);
      if (!InWindow) continue;
      for (int32_t r = 0; r < R; ++r) {
        const int32_t v = Acc->GetPixelValue(Theta, r);
        const TEdgeLine L = HoughCellLine(Theta, r - R / 2 - 1);
        // Steep lines are sorted by the column where they cross row 0. The others are sorted by
        // L.b against half the height.
        if (Theta < 45 || Theta > 135) {
          int32_t xTop = 0;
          if (!EdgeLineColumnAt(L, 0.0, xTop)) continue;
          if (xTop < w / 2) {
            if (v > Tl) AddEdgeLine(Lists.Left, L.Orient, v, L.a, L.b);
          } else if (v > Tr) {
            AddEdgeLine(Lists.Right, L.Orient, v, L.a, L.b);
          }
        } else if (L.b > h / 2) {
          if (v > Tb) AddEdgeLine(Lists.Bottom, L.Orient, v, L.a, L.b);
        } else if (v > Tt) {
          AddEdgeLine(Lists.Top, L.Orient, v, L.a, L.b);
        }
      }
    }
    // Only an empty list lowers its threshold, by a tenth, for example 360, 324, 292. The loop
    // stops as soon as both lists hold a line.
    if (First.empty()) TFirst = int32_t(rtl::Round(TFirst * 0.9));
    if (Second.empty()) TSecond = int32_t(rtl::Round(TSecond * 0.9));
    if (!First.empty() && !Second.empty()) break;
  }
  if (Horizontal) {
    // KeepStrongestEdgeLines keeps the count at 128, so the four nested loops of FindPageByEdges
    // stay bounded.
    KeepStrongestEdgeLines(Lists.Top, 128);
    KeepStrongestEdgeLines(Lists.Bottom, 128);
    // An empty list falls back to the image's own border row or column, so every list keeps at
    // least one candidate.
    if (Lists.Top.empty()) AddEdgeLine(Lists.Top, lHorz, w, 0.0, 0.0);
    if (Lists.Bottom.empty()) AddEdgeLine(Lists.Bottom, lHorz, w, 0.0, h - 1);
  } else {
    KeepStrongestEdgeLines(Lists.Right, 128);
    KeepStrongestEdgeLines(Lists.Left, 128);
    if (Lists.Left.empty()) AddEdgeLine(Lists.Left, lVert, h, 0.0, 0.0);
    if (Lists.Right.empty()) AddEdgeLine(Lists.Right, lVert, h, 0.0, w - 1);
  }
}

// Gives how far, in degrees, the angle between two lines is from a right angle. For example, 85 or
// -85 degrees both give 5.
int32_t Squareness(const TEdgeLine& L1, const TEdgeLine& L2) { return std::abs(std::abs(EdgeLineAngle(L1, L2)) - 90); }

}  // namespace

void PhotoOps::FindPageByEdges(TPoint& BestP1, TPoint& BestP2, TPoint& BestP3, TPoint& BestP4, int32_t MaxSkew,
                               int32_t WorkingReductionFactor) const {
  const TDIB& D = self();
  D.RequireImage();
  // Checked before reducing, since ReducedWorkingCopy divides by the factor.
  if (WorkingReductionFactor < 1) throw EHalvenmoricException(msgReductionFactorBelowOne);
  const int32_t F = WorkingReductionFactor;
  const auto Work = ReducedWorkingCopy(D, F);
  const int32_t w = int32_t(Work->Width()), h = int32_t(Work->Height());
  TEdgeLists Lists;
  // The horizontal pass must run first, because the vertical pass clears the Left and Right lists
  // it fills.
  VotePageEdges(*Work, true, MaxSkew, Lists);
  VotePageEdges(*Work, false, MaxSkew, Lists);

  // The corners of the reduced image are the result when no quadrilateral scores above 0.
  TPoint P1{0, 0}, P2{w - 1, 0}, P3{w - 1, h - 1}, P4{0, h - 1};
  int64_t Best = 0;
  const auto Inside = [&](const TPoint& P) { return P.X >= 0 && P.X <= w - 1 && P.Y >= 0 && P.Y <= h - 1; };
  for (const auto& T : Lists.Top)
    for (const auto& B : Lists.Bottom)
      for (const auto& L : Lists.Left)
        for (const auto& Rt : Lists.Right) {
          TPoint A, Bp, C, Dp;
          // All four corners must exist as intersections and lie inside the reduced image.
          if (!T->IntersectWith(*L, A) || !Inside(A) || !T->IntersectWith(*Rt, Bp) || !Inside(Bp) ||
              !B->IntersectWith(*Rt, C) || !Inside(C) || !B->IntersectWith(*L, Dp) || !Inside(Dp))
            continue;
          // This is the area of the corners' bounding box, not the area of the quadrilateral
          // itself.
          const int64_t Area = int64_t(std::max(Bp.X, C.X) - std::min(A.X, Dp.X)) *
                               int64_t(std::max(C.Y, Dp.Y) - std::min(A.Y, Bp.Y));
          const int32_t Deviation = Squareness(*L, *T) + Squareness(*Rt, *T) + Squareness(*Rt, *B) + Squareness(*L, *B);
          // Score = Area x (1 - Deviation / 90). For example, Area 10000 with Deviation 9 scores
          // 9000. A deviation of 90 or more never scores above 0.
          const int64_t Score = rtl::Round(Area - Deviation / 90.0 * Area);
          // The comparison is strict, so a tie keeps the combination found first.
          if (Score > Best) {
            Best = Score;
            P1 = A;
            P2 = Bp;
            P3 = C;
            P4 = Dp;
          }
        }
  // The corners are scaled back to full size, so they are only accurate to F pixels.
  BestP1 = TPoint{P1.X * F, P1.Y * F};
  BestP2 = TPoint{P2.X * F, P2.Y * F};
  BestP3 = TPoint{P3.X * F, P3.Y * F};
  BestP4 = TPoint{P4.X * F, P4.Y * F};
}

void PhotoOps::CropPageByEdges(int32_t MaxSkew, int32_t WorkingReductionFactor) {
  TPoint P1, P2, P3, P4;
  FindPageByEdges(P1, P2, P3, P4, MaxSkew, WorkingReductionFactor);
  // The corners lie on whole-degree lines of the reduced copy: look for the page's edges a few of
  // its pixels around them, at full resolution.
  const TDIB& D = self();
  // The band is 4 reduced pixels at full size, for example 16 when F = 4, and is capped by the
  // image's longer side.
  const int32_t Band = int32_t(std::min<int64_t>(4 * int64_t(WorkingReductionFactor), std::max(D.Width(), D.Height())));
  std::vector<TPoint> Page{P1, P2, P3, P4};
  RefinePageOutline(D, Page, Band);
  // The corners passed to the warp are the ones left in Page after RefinePageOutline.
  self().CorrectPerspectiveAndCrop(Page[0], Page[1], Page[2], Page[3]);
}
