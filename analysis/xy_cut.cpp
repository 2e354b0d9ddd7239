// The XY-cut partition of a page into paragraphs and columns, and the average character size
// that all its distances are measured in.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "analysis/line_detector.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/rect_helpers.h"
#include "rtl/rounding.h"

// Segments the whole image itself when no blob list is given, then builds a histogram of component
// heights in points (6 to 72) over the components inside TheRect. It returns the most frequent
// height in pixels, averaged with Second when there is one. Second is whatever Best held just
// before the top count last rose, which is often Best itself, and then the average equals R.
// Example at 300 dpi: 4.1667 pixels per point, Best 10 and Second 12 give (42 + 50) / 2 = 46.
int32_t LayoutOps::CalcAverageCharSize(TRect TheRect, const TBlobList* TheBlobs) const {
  const TDIB& D = self();
  TBlobList Own;
  if (!TheBlobs) {
    // The local list Own holds these components and lives until the return, so TheBlobs may point
    // at it.
    D.SegmentBlob(ctFull, 0, 0, 3, &Own, -1);
    TheBlobs = &Own;
  }
  double PixelsPerPoint = D.YResolution() / 72.0;
  // A zero resolution would divide by zero below, so one pixel per point is used instead.
  if (PixelsPerPoint == 0) PixelsPerPoint = 1;
  int32_t Counts[73] = {};
  int32_t Largest = 0, Best = -1, Second = -1;
  for (int32_t i = 0; i < TheBlobs->Count(); ++i) {
    const TRect R = TheBlobs->GetItem(i)->Rect;
    if (!RectInRect(R, TheRect)) continue;
    const int32_t h = R.Bottom - R.Top + 1, w = R.Right - R.Left + 1;
    // Components at least four times as wide as tall are left out of the histogram.
    if (w >= 4 * h) continue;
    const int64_t Points = rtl::Round(h / PixelsPerPoint);
    // Keeping Points within 6..72 keeps the index inside Counts[73].
    if (Points < 6 || Points > 72) continue;
    if (++Counts[Points] > Largest) {
      Largest = Counts[Points];
      Second = Best;
      Best = int32_t(Points);
    }
  }
  // With no usable component the size falls back to 10 points: 42 pixels at 300 dpi.
  if (Best < 0) return int32_t(rtl::Round(PixelsPerPoint * 10));
  const int32_t R = int32_t(rtl::Round(Best * PixelsPerPoint));
  if (Second < 0) return R;
  return (R + int32_t(rtl::Round(Second * PixelsPerPoint))) / 2;
}

// A child's path is its parent's path plus "0" for the first child and "1" for any later one,
// capped at 255 characters. Sorting leaves by path then puts first children before their siblings.
// A node without a parent gets an empty path and is not linked anywhere.
TXYCutNode* NewXYCutNode(TXYCutNode* Parent) {
  auto* Node = new TXYCutNode;
  if (Parent) {
    Node->Path = Parent->Path + (Parent->ChildCount == 0 ? "0" : "1");
    if (Node->Path.size() > 255) Node->Path.resize(255);
    Parent->Children[Parent->ChildCount++] = Node;
  }
  return Node;
}

// Frees the subtree children first and sets the caller's pointer to null, so freeing the same
// pointer twice does nothing.
void FreeXYCutNode(TXYCutNode*& Node) {
  if (!Node) return;
  for (int32_t i = 0; i < Node->ChildCount; ++i) FreeXYCutNode(Node->Children[i]);
  delete Node;
  Node = nullptr;
}

// Depth first, and only childless nodes are appended, each paired with its path. Node must not be
// null.
void CollectXYCutLeaves(TXYCutLeaves& List, TXYCutNode* Node) {
  if (Node->ChildCount == 0) {
    List.emplace_back(Node->Path, Node);
    return;
  }
  for (int32_t i = 0; i < Node->ChildCount; ++i) CollectXYCutLeaves(List, Node->Children[i]);
}

namespace {

// The tree of one XYCut call, freed on every way out.
struct TXYCutTree {
  // Owns the whole tree through Root, so a return or an exception after the tree is built still
  // frees it.
  TXYCutNode* Root = nullptr;
  ~TXYCutTree() { FreeXYCutNode(Root); }
};

bool IsBlack(const TDIB& D, int32_t X, int32_t Y) { return D.GetPixelValue(X, Y) == D.GetBlackValue(); }

bool TouchesAny(const TRect& R, const std::vector<const TLine*>& Lines) {
  for (const TLine* L : Lines)
    if (RectsTouch(R, L->BoundBox())) return true;
  return false;
}

// One pass of the split along rows (Across false: the bands are rows of the region) or columns.
// The region is seen through an exchange of axes, so one routine serves both passes.
struct TPass {
  const TDIB& D;
  const TRect& N;   // the node's region
  bool Columns;     // the vertical pass: bands are columns
  // Along is the length in the cut direction (height for the row pass, width for the column pass),
  // and Across is the length of each band line.
  int32_t Along() const { return Columns ? N.Right - N.Left + 1 : N.Bottom - N.Top + 1; }
  int32_t Across() const { return Columns ? N.Bottom - N.Top + 1 : N.Right - N.Left + 1; }
  // Pixel at offset a along the cut direction and b across it.
  bool Black(int32_t a, int32_t b) const {
    return Columns ? IsBlack(D, N.Left + a, N.Top + b) : IsBlack(D, N.Left + b, N.Top + a);
  }
  // The band of offsets [e - G, e) as a rectangle of the image.
  TRect Band(int32_t e, int32_t G) const {
    // The rectangle runs from offset e - G to offset e along the cut direction and spans the
    // region's full other side.
    return Columns ? TRect{N.Left + e - G, N.Top, N.Left + e, N.Bottom} : TRect{N.Left, N.Top + e - G, N.Right, N.Top + e};
  }
};

// The first whitespace band of G lines from offset CharSize, as its end offset; -1 when none.
int32_t FindBand(const TPass& Ps, const PIntArray& P, int32_t G, int32_t T, int32_t CharSize,
                 const std::vector<const TLine*>& Crossing) {
  // Slides a window of G lines along the profile, keeping CharSize lines clear at both ends, so no
  // cut lands at the region's edge. Example: Len 1000, CharSize 40, G 80 gives e from 120 to 959.
  // A window qualifies when its profile sum is below T and at least 99 % of the cross lines are
  // quiet, that is, have fewer than two black-to-white changes inside the window. A perpendicular
  // line that lies well inside the band's span and touches it blocks the band.
  const int32_t Len = Ps.Along(), Wide = Ps.Across();
  // A gap that rounds to zero lines can never give a band.
  if (G < 1) return -1;
  for (int32_t e = CharSize + std::min(G, Len); e < Len - CharSize; ++e) {
    int64_t Sum = 0;
    for (int32_t a = e - G; a < e; ++a) Sum += P[size_t(a)];
    if (Sum >= T) continue;
    int32_t Quiet = 0;
    for (int32_t b = 0; b < Wide; ++b) {
      int32_t Changes = 0;
      // Counting stops at two changes, since two already make the line busy.
      for (int32_t a = e - G; a + 1 < e && Changes < 2; ++a)
        if (Ps.Black(a, b) && !Ps.Black(a + 1, b)) ++Changes;
      if (Changes < 2) ++Quiet;
    }
    // Example: with Wide 500, at least 495 lines must be quiet.
    if (Quiet < 0.99 * Wide) continue;
    const TRect Band = Ps.Band(e, G);
    bool Blocked = false;
    for (const TLine* L : Crossing) {
      const TRect& B = L->BoundBox();
      // Only a crossing line that stays more than CharSize away from both ends of the band's span
      // blocks it. A line near the region's edge does not.
      const bool Inside = Ps.Columns ? (B.Top > Band.Top + CharSize && B.Bottom < Band.Bottom - CharSize)
                                     : (B.Left > Band.Left + CharSize && B.Right < Band.Right - CharSize);
      if (Inside && RectsTouch(L->BoundBox(), Band)) {
        Blocked = true;
        break;
      }
    }
    if (!Blocked) return e;
  }
  return -1;
}

// The first ruled line that can cut the region, else nullptr.
const TLine* FindRule(const TDIB& D, const TRect& N, bool Columns, int32_t CharSize, const std::vector<const TLine*>& Rules,
                      const std::vector<const TLine*>& Crossing) {
  // Returns the first rule of the pass's direction, in list order, whose middle lies strictly
  // inside the region, no thicker than CharSize and at least a quarter of the region's extent
  // long. The stretches of the region beside its ends must be clear unless the rule reaches the
  // edge or leaves less than an eighth uncovered. In the row pass the rule must also span the
  // region's horizontal centre.
  const int32_t W = N.Right - N.Left + 1, H = N.Bottom - N.Top + 1;
  for (const TLine* L : Rules) {
    const TRect& B = L->BoundBox();
    // The side stretches may be as dark as the rule's own box, but never held to less than 3 %.
    const double LinePct = std::max(3.0, D.CountBlackPixelsPercentage(B));
    auto Clear = [&](const TRect& R) {
      const int32_t Extent = Columns ? R.Bottom - R.Top : R.Right - R.Left;
      // A perpendicular line touching a side stretch counts against it only when the stretch is
      // longer than three characters.
      const bool Touch = Extent > 3 * CharSize && TouchesAny(R, Crossing);
      return D.CountBlackPixelsPercentage(R) <= LinePct && !Touch;
    };
    if (!Columns) {
      const int32_t Mid = (B.Top + B.Bottom) / 2;
      if (!(Mid > N.Top && Mid < N.Bottom)) continue;
      if (L->AverageThickness() > CharSize) continue;
      if (B.Right - B.Left + 1 < W / 4) continue;
      const int32_t Centre = (N.Left + N.Right) / 2;
      if (!(B.Left < Centre && Centre < B.Right)) continue;
      if (B.Left > N.Left && B.Left - N.Left >= W / 8 && !Clear(TRect{N.Left, B.Top, B.Left, N.Bottom})) continue;
      if (!(B.Right >= N.Right || N.Right - B.Right < W / 8 || Clear(TRect{B.Right, B.Top, N.Right, B.Bottom}))) continue;
    } else {
      const int32_t Mid = (B.Left + B.Right) / 2;
      if (!(Mid > N.Left && Mid < N.Right)) continue;
      if (L->AverageThickness() > CharSize) continue;
      if (B.Bottom - B.Top + 1 < H / 4) continue;
      if (B.Top > N.Top && B.Top - N.Top >= H / 8 && !Clear(TRect{B.Left, N.Top, B.Right, B.Top})) continue;
      if (!(B.Bottom >= N.Bottom || N.Bottom - B.Bottom < H / 8 || Clear(TRect{B.Left, B.Bottom, B.Right, N.Bottom}))) continue;
    }
    return L;
  }
  return nullptr;
}

}  // namespace

// Shrinks the node to the bounding box of its black content, ignoring noise of a fiftieth of an
// inch (6 pixels at 300 dpi). It then tries a row cut and, only if that made no child, a column
// cut, and recurses into each child. A child is made only on a side thicker than the noise size,
// so a cut at the very edge adds nothing.
void LayoutOps::XYCutSplit(const TXYCutLines& Detector, TXYCutNode*& Node, int32_t CharSize, double ColumnGap,
                           double ParagraphGap) const {
  const TDIB& D = self();
  const int32_t NoiseX = int32_t(rtl::Round(D.XResolution() / 50.0L));
  const int32_t NoiseY = int32_t(rtl::Round(D.YResolution() / 50.0L));
  Node->Rect = FindBoundBox(Node->Rect, NoiseX, NoiseY);
  const TRect N = Node->Rect;
  const int32_t W = N.Right - N.Left + 1, H = N.Bottom - N.Top + 1;

  // A cut [CutStart, CutEnd] across the region, at a whitespace band or a ruled line; the band
  // wins on an equal start.
  auto Cut = [&](bool Columns, double Gap, int32_t& CutStart, int32_t& CutEnd) {
    const TPass Ps{D, N, Columns};
    // Example: CharSize 40 and a gap of 1.5 characters give a band of 60 lines.
    const int32_t G = int32_t(rtl::Round(CharSize * Gap));
    const int32_t Len = Ps.Along();
    PIntArray P = Columns ? D.CreateYHistBlack(N, true) : D.CreateXHistBlack(N, true);
    // Example: a median of 16 and G 60 give T = 2 * 60 = 120. A median under 8 gives T of 0, which
    // no sum is below, so then only a rule can cut.
    const int32_t T = (TDIB::FindHistMedValue(P, Len) / 8) * G;
    // Lines perpendicular to the cut are the ones that may block a whitespace band.
    const auto& Crossing = Columns ? Detector.Horz : Detector.Vert;
    const int32_t e = FindBand(Ps, P, G, T, CharSize, Crossing);
    const TLine* Rule = FindRule(D, N, Columns, CharSize, Columns ? Detector.Vert : Detector.Horz, Crossing);
    const int32_t Origin = Columns ? N.Left : N.Top;
    const int32_t BandStart = Origin + e - G;
    // RuleStart is only read when Rule is set.
    const int32_t RuleStart = Rule ? (Columns ? Rule->BoundBox().Left : Rule->BoundBox().Top) : 0;
    // When both exist, the one starting first wins, and on an equal start the band wins.
    if (e >= 0 && (!Rule || BandStart <= RuleStart)) {
      CutStart = BandStart;
      CutEnd = Origin + e;
      return true;
    }
    if (!Rule) return false;
    CutStart = RuleStart;
    CutEnd = Columns ? Rule->BoundBox().Right : Rule->BoundBox().Bottom;
    return true;
  };
  auto Child = [&](const TRect& R) {
    TXYCutNode* C = NewXYCutNode(Node);
    C->Rect = R;
    // The new child is passed as its slot in Children, since XYCutSplit takes the pointer by
    // reference.
    XYCutSplit(Detector, Node->Children[Node->ChildCount - 1], CharSize, ColumnGap, ParagraphGap);
  };

  int32_t A = 0, B = 0;
  // Regions no taller than five characters are not split into paragraphs.
  if (5 * CharSize < H && Cut(false, ParagraphGap, A, B)) {
    if (A - N.Top > NoiseX) Child(TRect{N.Left, N.Top, N.Right, A});
    if (N.Bottom - B > NoiseX) Child(TRect{N.Left, B, N.Right, N.Bottom});
  }
  // Columns are only sought in regions wider than a quarter of the page and taller than six
  // characters.
  if (Node->ChildCount == 0 && W > int32_t(D.Width()) / 4 && 6 * CharSize < H && Cut(true, ColumnGap, A, B)) {
    if (A - N.Left > NoiseY) Child(TRect{N.Left, N.Top, A, N.Bottom});
    if (N.Right - B > NoiseY) Child(TRect{B, N.Top, N.Right, N.Bottom});
  }
}

// Works on a one-bit copy, deskewed unless DeskewAlreadyExecuted, and measures the character size
// from the copy's components. It detects rules, erases them from the copy and reports them through
// HLines and VLines. It keeps those that pass the fringe test and erases the kept ones from the
// original when DeleteLines is set. Then it splits the copy recursively and appends the leaves in
// path order, each grown to take in components mostly inside it.
void LayoutOps::XYCut(TBlobList& ParagraphsAndColumns, TBlobList* HLines, TBlobList* VLines, bool DeskewAlreadyExecuted,
                      bool DeleteLines, double MinInterColumnsCharactersGap, double MinInterParagraphCharactersGap) {
  TDIB& D = self();
  ParagraphsAndColumns.Clear();
  D.ImageRect();
  auto Copy = D.Duplicate();
  Copy->SetPixelFormat(pf1bit);
  double Angle = 0;
  // When the deskew is skipped, Angle stays 0, so the erasure maps straight back and the fringe
  // cleanup is off.
  if (!DeskewAlreadyExecuted) Angle = Copy->AutoDeskew(5.0, 0.0, 0, 0, -1, true);
  const TRect Whole = Copy->ImageRect();
  TBlobList Components;
  Copy->SegmentBlob(ctFull, 0, 0, 3, &Components, -1);
  const int32_t CharSize = D.CalcAverageCharSize(Whole, &Components);

  TLineDetector Detector;
  Detector.FMinThickness = 0;
  Detector.FMaxThickness = CharSize;
  Detector.FMinRatio = 10.0;
  // The shortest rule is one centimetre: 118 pixels at 300 dpi.
  Detector.FMinLen = int32_t(rtl::Round(Copy->XResolution() / 2.54L));
  // The largest int32_t: no upper limit on length.
  Detector.FMaxLen = 2147483647;
  Detector.FMaxDisconnectivity = CharSize;
  Detector.FMaxSkew = 2.0;
  Detector.execute(*Copy);

  // Fn(X, Y) for every pixel of the runs of L, in the copy's coordinates.
  auto ForRunPixels = [](const TLine& L, bool Horizontal, auto Fn) {
    for (int32_t s = 0; s < L.Segments().Count(); ++s) {
      const TSegment& S = *L.Segments().GetItem(s);
      // For a horizontal line a run covers columns inizio to fine on row riga; for a vertical line
      // the axes swap.
      for (int32_t a = S.inizio; a <= S.fine; ++a) Horizontal ? Fn(a, S.riga) : Fn(S.riga, a);
    }
  };
  // Whitens in Image the pixels the deskew took pixel (X, Y) of the copy from.
  auto EraseAt = [](TDIB& Image, const TDeskewSources& From, int32_t X, int32_t Y) {
    TPoint P[4];
    // Of fills P with the source pixels of (X, Y) and returns how many it filled.
    const int32_t n = From.Of(X, Y, P);
    for (int32_t k = 0; k < n; ++k) Image.SetPixelValue(P[k].X, P[k].Y, Image.GetWhiteValue());
  };
  auto Erase = [&](TDIB& Image, const TLine& L, bool Horizontal, const TDeskewSources& From) {
    ForRunPixels(L, Horizontal, [&](int32_t X, int32_t Y) { EraseAt(Image, From, X, Y); });
  };
  // Built with angle 0, Same serves erasure in the copy itself.
  const TDeskewSources Same(0, int32_t(Copy->Width()), int32_t(Copy->Height()));
  const TLineList& HL = Detector.HorzLines();
  const TLineList& VL = Detector.VertLines();
  // Every detected line is erased from the copy and reported, whether or not the filter below
  // keeps it.
  for (int32_t i = 0; i < HL.Count(); ++i) {
    Erase(*Copy, *HL.GetItem(i), true, Same);
    if (HLines) HLines->Add(HL.GetItem(i)->X1, HL.GetItem(i)->Y1, HL.GetItem(i)->X2, HL.GetItem(i)->Y2);
  }
  for (int32_t i = 0; i < VL.Count(); ++i) {
    Erase(*Copy, *VL.GetItem(i), false, Same);
    if (VLines) VLines->Add(VL.GetItem(i)->X1, VL.GetItem(i)->Y1, VL.GetItem(i)->X2, VL.GetItem(i)->Y2);
  }

  // A line stays when the pixels beside it are not darker than a one-pixel fringe, so it was
  // a rule and not a stroke of a larger drawing; the components it covers go.
  TXYCutLines Kept;
  auto Filter = [&](const TLineList& Lines, bool Horizontal, std::vector<const TLine*>& Out) {
    // Both loops run backwards so Delete(c) never shifts an element not yet visited, and inserting
    // at the front keeps Out in the detector's order. Components inside any detected line's box
    // are dropped, kept line or not.
    for (int32_t i = Lines.Count() - 1; i >= 0; --i) {
      const TRect Box = Lines.GetItem(i)->BoundBox();
      for (int32_t c = Components.Count() - 1; c >= 0; --c)
        if (RectInRect(Components.GetItem(c)->Rect, Box)) Components.Delete(c);
      TRect Wide = Box;
      if (Horizontal) {
        Wide.Top = std::max(Box.Top - 1, 0);
        Wide.Bottom = std::min(Box.Bottom + 1, Whole.Bottom);
      } else {
        Wide.Left = std::max(Box.Left - 1, 0);
        Wide.Right = std::min(Box.Right + 1, Whole.Right);
      }
      const int32_t Fringe = Horizontal ? Box.Right - Box.Left : Box.Bottom - Box.Top;
      // Example: a horizontal rule 500 pixels long stays when the rows just above and below it
      // hold at most 499 black pixels.
      if (Copy->CountBlackPixels(Wide) <= Fringe + Copy->CountBlackPixels(Box)) Out.insert(Out.begin(), Lines.GetItem(i));
    }
  };
  Filter(VL, false, Kept.Vert);
  Filter(HL, true, Kept.Horz);

  if (DeleteLines) {
    // Back maps pixels of the deskewed copy to their sources in the original, so the kept rules
    // are erased from the original image D.
    const TDeskewSources Back(Angle, int32_t(Copy->Width()), int32_t(Copy->Height()));
    for (const TLine* L : Kept.Horz) Erase(D, *L, true, Back);
    for (const TLine* L : Kept.Vert) Erase(D, *L, false, Back);
    // The deskew leaves a rule of a tilted page wobbling by a row here and there, in pieces
    // shorter than the detector's shortest run: a black pixel of the copy just beside a run,
    // with white beyond it, is such a piece and goes with the rule. Letters reach further.
    if (Angle != 0) {
      const int32_t CW = int32_t(Copy->Width()), CH = int32_t(Copy->Height());
      const int32_t CopyBlack = Copy->GetBlackValue();
      // Pixels outside the copy count as white.
      auto Black = [&](int32_t X, int32_t Y) {
        return X >= 0 && Y >= 0 && X < CW && Y < CH && Copy->GetPixelValue(X, Y) == CopyBlack;
      };
      auto EraseFringe = [&](const TLine& L, bool Horizontal) {
        ForRunPixels(L, Horizontal, [&](int32_t X, int32_t Y) {
          for (int32_t d : {-1, 1}) {
            const int32_t dx = Horizontal ? 0 : d, dy = Horizontal ? d : 0;
            if (Black(X + dx, Y + dy) && !Black(X + 2 * dx, Y + 2 * dy)) EraseAt(D, Back, X + dx, Y + dy);
          }
        });
      };
      for (const TLine* L : Kept.Horz) EraseFringe(*L, true);
      for (const TLine* L : Kept.Vert) EraseFringe(*L, false);
    }
  }
  // Runs on the copy after line removal, so the split below sees it.
  Copy->RemoveBlackWires(true, true);

  TXYCutTree Tree;
  Tree.Root = NewXYCutNode(nullptr);
  Tree.Root->Rect = Whole;
  // The root's path "0" makes leaf paths like "000", "001" and "01", which sort into the order of
  // the splits.
  Tree.Root->Path = "0";
  Copy->XYCutSplit(Kept, Tree.Root, CharSize, MinInterColumnsCharactersGap, MinInterParagraphCharactersGap);

  TXYCutLeaves Leaves;
  CollectXYCutLeaves(Leaves, Tree.Root);
  // Sorting by path gives each leaf after the leaves of earlier splits: top before bottom, left
  // before right.
  std::sort(Leaves.begin(), Leaves.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  for (size_t k = 0; k < Leaves.size(); ++k) {
    TRect& R = Leaves[k].second->Rect;
    for (int32_t c = 0; c < Components.Count(); ++c) {
      const TRect B = Components.GetItem(c)->Rect;
      TRect Common;
      IntersectRect(Common, R, B);
      // A component is skipped when it misses the leaf, lies wholly inside it, or
      // RectOverlapPercent reports 50 or less.
      if (IsNullRect(Common) || RectsEqual(Common, B) || RectOverlapPercent(R, B) <= 50) continue;
      TRect U;
      UnionRect(U, R, B);
      bool Touches = false;
      // Only later leaves are checked, and R grows as components are added, so each later test
      // uses the grown rectangle.
      for (size_t m = k + 1; m < Leaves.size() && !Touches; ++m)
        Touches = RectsTouch(B, Leaves[m].second->Rect) || RectsTouch(U, Leaves[m].second->Rect);
      if (!Touches) R = U;
    }
    ParagraphsAndColumns.AddRect(R, 0, 0, 0, 0, 0);
  }
}
