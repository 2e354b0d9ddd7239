/*
 * Keeps blobs as heap items that each carry a bounding rectangle, a tag, a weight (Wheight), a
 * centroid and an optional point list. An item's points, when it has them, set its rectangle,
 * centroid and weight through UpdateInfo. Merge and Offset keep those values in step as items are
 * combined or moved. TBlobList owns every item it holds: items are deleted on Clear and Delete,
 * and copied when added with LocalCopy. The list sorts items by edges, tag, centroid or reading
 * order, moves their rectangles, and writes them out as text.
 */
#include "image/blob_list.h"

#include <algorithm>
#include <memory>
#include <span>

#include "image/messages.h"
#include "image/rect_helpers.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"
#include "rtl/streams.h"
#include "rtl/sysutils.h"

// ---- TBlobItem ------------------------------------------------------------------------------

void TBlobItem::AppendPoints(const TPointElementsList& Source) {
  // Reading the count once means appending a list to itself copies each point once instead of
  // chasing the growing end.
  const int32_t N = Source.Count();  // Source may be our own list
  for (int32_t i = 0; i < N; ++i) {
    const TPointItem P = Source.GetPoint(i);
    Points.Add(P.X, P.Y, P.E);
  }
}

// Rect, tag, weight and centroid are overwritten, but Source's points go after any this item
// already holds; on the fresh item AddBlob copies into, that is the same as a full copy.
void TBlobItem::Assign(const TBlobItem& Source) {
  Rect = Source.Rect;
  Tag = Source.Tag;
  Wheight = Source.Wheight;
  XCentroid = Source.XCentroid;
  YCentroid = Source.YCentroid;
  AppendPoints(Source.Points);
}

// The points are replaced before UpdateInfo runs, so an empty Source leaves this item with no
// points and then raises msgNoPointsInBlob.
void TBlobItem::Assign(const TPointElementsList& Source) {
  Points.Assign(Source);
  UpdateInfo();
}

void TBlobItem::Offset(int32_t dx, int32_t dy) {
  // Every moved value is checked before anything moves, so a refused offset changes nothing.
  const TRect Moved{chk::add(Rect.Left, dx), chk::add(Rect.Top, dy), chk::add(Rect.Right, dx),
                    chk::add(Rect.Bottom, dy)};
  const int32_t XC = chk::add(XCentroid, dx), YC = chk::add(YCentroid, dy);
  // This first sweep only checks the sums and drops them, so no point moves until every point is
  // known to fit.
  for (int32_t i = 0; i < Points.Count(); ++i) {
    const TPointItem P = Points.GetPoint(i);
    (void)chk::add(P.X, dx);
    (void)chk::add(P.Y, dy);
  }
  Rect = Moved;
  XCentroid = XC;
  YCentroid = YC;
  // These adds were all checked above and cannot be refused now.
  for (int32_t i = 0; i < Points.Count(); ++i) {
    TPointItem P = Points.GetPoint(i);
    P.X = chk::add(P.X, dx);
    P.Y = chk::add(P.Y, dy);
    Points.SetPoint(i, P);
  }
}

namespace {
// The points where the list holds them, read in one sweep; GetPoint checks the element size.
std::span<const TPointItem> StoredPoints(const TPointElementsList& Points) {
  if (Points.Count() == 0) return {};
  (void)Points.GetPoint(0);
  // The span borrows the list's own buffer, so the list must not change while it is read.
  return {static_cast<const TPointItem*>(Points.ElementsBuffer()), size_t(Points.Count())};
}
}  // namespace

// Sums in 64 bits: a blob of many points far from the origin overflows 32.
void TBlobItem::CentroidFromPoints() {
  int64_t SumX = 0, SumY = 0;
  for (const TPointItem& P : StoredPoints(Points)) {
    SumX += P.X;
    SumY += P.Y;
  }
  // Callers make sure Count is above 0: Merge tests it and UpdateInfo throws first. For example, X
  // values 1, 2 and 2 sum to 5, and 5/3 ≈ 1.67 gives 2.
  XCentroid = int32_t(rtl::RoundRatio(SumX, Points.Count()));
  YCentroid = int32_t(rtl::RoundRatio(SumY, Points.Count()));
}

void TBlobItem::Merge(const TBlobItem& Source) {
  // The rectangles are joined and the weights added. The centroid comes from all points combined,
  // or from the joined rectangle's midpoint when neither item has points.
  UnionRects(Rect, Source.Rect, Rect);
  Wheight = chk::add(Wheight, Source.Wheight);
  AppendPoints(Source.Points);
  if (Points.Count() > 0) {
    CentroidFromPoints();
  } else {
    // The halving truncates, so Left 3 and Right 6 give 4.
    XCentroid = chk::add(Rect.Right, Rect.Left) / 2;
    YCentroid = chk::add(Rect.Bottom, Rect.Top) / 2;
  }
}

void TBlobItem::UpdateInfo() {
  if (Points.Count() == 0) throw EHalvenmoricException(msgNoPointsInBlob);
  // Right and Bottom start at 0, so points left of or above the origin leave them at 0.
  TRect Bounds{INT32_MAX, INT32_MAX, 0, 0};
  for (const TPointItem& P : StoredPoints(Points)) {
    Bounds.Left = std::min(Bounds.Left, P.X);
    Bounds.Right = std::max(Bounds.Right, P.X);
    Bounds.Top = std::min(Bounds.Top, P.Y);
    Bounds.Bottom = std::max(Bounds.Bottom, P.Y);
  }
  CentroidFromPoints();
  Rect = Bounds;
  // The weight becomes the point count, and any earlier weight is dropped.
  Wheight = Points.Count();
}

// ---- TBlobList ------------------------------------------------------------------------------

void TBlobList::Clear() {
  // The list owns its items, so clearing frees each one.
  for (TBlobItem* Item : FItems.Raw()) delete Item;
  FItems.Clear();
}

void TBlobList::Add(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  AddRectWithTag(TRect{X1, Y1, X2, Y2}, 0);
}

// Without LocalCopy the list takes Item itself and refuses null. With LocalCopy the caller keeps
// Item and the list stores a copy, which is an empty item when Item is null.
int32_t TBlobList::AddBlob(TBlobItem* Item, bool LocalCopy) {
  if (!LocalCopy) {
    if (Item == nullptr) throw EHalvenmoricException(msgNilBlob);
    std::unique_ptr<TBlobItem> Owned(Item);  // ours from here, also when the append fails
    const int32_t Index = FItems.Add(Item);
    Owned.release();
    return Index;
  }
  auto Copy = std::make_unique<TBlobItem>();
  if (Item != nullptr) Copy->Assign(*Item);
  // The copy is released only after the append succeeds, so a failed append frees it.
  const int32_t Index = FItems.Add(Copy.get());
  Copy.release();
  return Index;
}

// XStart and YStart are ignored, and the item has no points.
int32_t TBlobList::AddRect(const TRect& ARect, int32_t Wheight, int32_t XCentroid, int32_t YCentroid,
                           int32_t /*XStart*/, int32_t /*YStart*/) {
  auto Item = std::make_unique<TBlobItem>();
  Item->Rect = ARect;
  Item->Wheight = Wheight;
  Item->XCentroid = XCentroid;
  Item->YCentroid = YCentroid;
  return AddBlob(Item.release(), false);
}

void TBlobList::AddRectWithTag(const TRect& ARect, int32_t ATag) {
  auto Item = std::make_unique<TBlobItem>();
  Item->Rect = ARect;
  Item->Tag = ATag;
  AddBlob(Item.release(), false);
}

void TBlobList::Delete(int32_t Index) {
  TBlobItem* Item = FItems.Items(Index);
  FItems.Delete(Index);
  delete Item;
}

namespace {

// Comparing, rather than subtracting, gives -1, 0 or 1 without overflow; INT32_MIN - 1 would
// overflow.
int32_t Cmp(int32_t A, int32_t B) { return (A > B) - (A < B); }

template <class Compare>
void SortItems(rtl::TList<TBlobItem*>& Items, Compare Compare3) {
  Items.Sort([&](const TBlobItem* A, const TBlobItem* B) { return Compare3(*A, *B); });
}

}  // namespace

void TBlobList::SortByX() {
  SortItems(FItems, [](const TBlobItem& A, const TBlobItem& B) { return Cmp(A.Rect.Left, B.Rect.Left); });
}

void TBlobList::SortByXDesc() {
  // Descending by right edge, not by left.
  SortItems(FItems, [](const TBlobItem& A, const TBlobItem& B) { return Cmp(B.Rect.Right, A.Rect.Right); });
}

void TBlobList::SortByY() {
  SortItems(FItems, [](const TBlobItem& A, const TBlobItem& B) { return Cmp(A.Rect.Top, B.Rect.Top); });
}

void TBlobList::SortByXY() {
  SortItems(FItems, [](const TBlobItem& A, const TBlobItem& B) {
    const int32_t C = Cmp(A.Rect.Left, B.Rect.Left);
    return C != 0 ? C : Cmp(A.Rect.Top, B.Rect.Top);
  });
}

void TBlobList::SortByYX() {
  SortItems(FItems, [](const TBlobItem& A, const TBlobItem& B) {
    const int32_t C = Cmp(A.Rect.Top, B.Rect.Top);
    return C != 0 ? C : Cmp(A.Rect.Left, B.Rect.Left);
  });
}

void TBlobList::SortByTag() {
  SortItems(FItems, [](const TBlobItem& A, const TBlobItem& B) { return Cmp(A.Tag, B.Tag); });
}

void TBlobList::SortByCentroid() {
  SortItems(FItems, [](const TBlobItem& A, const TBlobItem& B) {
    const int32_t C = Cmp(A.YCentroid, B.YCentroid);
    return C != 0 ? C : Cmp(A.XCentroid, B.XCentroid);
  });
}

// Rectangles that share any row are in one line and ordered by Left, then Right, Top and Bottom.
// Otherwise the upper one comes first. For example, (0,0,10,10) and (5,8,15,20) share rows 8 to
// 10, so the one with Left 0 comes first.
int32_t CompareReadingOrder(const TBlobItem& A, const TBlobItem& B) {
  const TRect &RA = A.Rect, &RB = B.Rect;
  if (!(RB.Bottom >= RA.Top && RA.Bottom >= RB.Top)) {
    if (RA.Bottom < RB.Top) return -1;
    if (RA.Top > RB.Bottom) return 1;
    return 0;
  }
  if (RA.Left != RB.Left) return Cmp(RA.Left, RB.Left);
  if (RA.Right != RB.Right) return Cmp(RA.Right, RB.Right);
  if (RA.Top != RB.Top) return Cmp(RA.Top, RB.Top);
  return Cmp(RA.Bottom, RB.Bottom);
}

// Not a strict order for rectangles nested in one row; the bounded quicksort tolerates it.
int32_t CompareReadingOrderRightToLeft(const TBlobItem& A, const TBlobItem& B) {
  const bool SameRow = VertSpansOverlap(A.Rect, B.Rect);
  if ((!SameRow && A.Rect.Bottom < B.Rect.Top) || (SameRow && A.Rect.Left > B.Rect.Left)) return -1;
  if ((!SameRow && A.Rect.Top > B.Rect.Bottom) || (SameRow && A.Rect.Right < B.Rect.Right)) return 1;
  return 0;
}

// Neighbour exchanges until a pass exchanges nothing: the comparison is not transitive across
// rows, and this sort settles on an order the quicksort would not.
void TBlobList::SortByReadingOrder() {
  bool Exchanged = true;
  while (Exchanged) {
    Exchanged = false;
    for (int32_t i = 0; i + 1 < Count(); ++i) {
      if (CompareReadingOrder(*GetItem(i), *GetItem(i + 1)) > 0) {
        FItems.Exchange(i, i + 1);
        Exchanged = true;
      }
    }
  }
}

// Within a row, the larger Left comes first.
void TBlobList::SortByReadingOrderRightToLeft() { SortItems(FItems, CompareReadingOrderRightToLeft); }

// Only rectangles move here; centroids and points stay, unlike TBlobItem::Offset.
void TBlobList::AddOffset(const TPoint& O) {
  for (TBlobItem* Item : FItems.Raw()) {
    TRect& R = Item->Rect;
    R = TRect{chk::add(R.Left, O.X), chk::add(R.Top, O.Y), chk::add(R.Right, O.X), chk::add(R.Bottom, O.Y)};
  }
}

// The centroid is set to the rectangle's truncated midpoint and ignores the points.
void TBlobList::CalcPseudoCentroid() {
  for (TBlobItem* Item : FItems.Raw()) {
    Item->XCentroid = chk::add(Item->Rect.Left, Item->Rect.Right) / 2;
    Item->YCentroid = chk::add(Item->Rect.Top, Item->Rect.Bottom) / 2;
  }
}

void TBlobList::Assign(const TBlobList& Source) {
  // Without this check, Clear would delete Source's items before they were copied.
  if (&Source == this) return;
  Clear();
  Append(Source);
}

void TBlobList::Append(const TBlobList& Source) {
  const int32_t N = Source.Count();  // Source may be this list
  // Each item is copied, so the two lists never share an item.
  for (int32_t i = 0; i < N; ++i) AddBlob(Source.GetItem(i), true);
}

void TBlobList::SaveAsTxt(const std::string& FileName) const {
  std::unique_ptr<rtl::TFileStream> File;
  try {
    // Failures to open or write the file are raised again as EInOutError. Each line reads like
    // "3,4,10,12 - 0": the rectangle, then the tag.
    File = std::make_unique<rtl::TFileStream>(FileName, rtl::fmCreate);
  } catch (const rtl::EStreamError& E) {
    throw rtl::EInOutError(E.Message());
  }
  rtl::TTextWriter Writer(*File);
  try {
    for (const TBlobItem* Item : FItems.Raw()) {
      const TRect& R = Item->Rect;
      Writer.WriteLn(rtl::IntToStr(R.Left) + "," + rtl::IntToStr(R.Top) + "," + rtl::IntToStr(R.Right) +
                     "," + rtl::IntToStr(R.Bottom) + " - " + rtl::IntToStr(Item->Tag));
    }
  } catch (const rtl::EStreamError& E) {
    throw rtl::EInOutError(E.Message());
  }
}
