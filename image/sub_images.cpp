// Sub-images, crops, merges, borders, running sums and scaled centring.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/messages.h"
#include "image/pixel_blocks.h"
#include "image/region_ops.h"
#include "rtl/checked.h"
#include "rtl/rounding.h"

namespace {

// The overlap of Source pasted at (X, Y) with a W x H image: source columns J0 .. J1 - 1 and
// rows I0 .. I1 - 1; empty when J0 >= J1 or I0 >= I1.
struct TPasteSpan {
  int64_t J0, J1, I0, I1;
  // Example: a 10 x 8 source pasted at (-3, 5) into a 20 x 10 image gives columns J0 = 3 to J1 =
  // min(10, 23) = 10 and rows I0 = 0 to I1 = min(8, 5) = 5.
  TPasteSpan(const TDIB& Source, int64_t X, int64_t Y, int64_t W, int64_t H)
      : J0(std::max<int64_t>(0, -X)), J1(std::min<int64_t>(Source.Width(), W - X)),
        I0(std::max<int64_t>(0, -Y)), I1(std::min<int64_t>(Source.Height(), H - Y)) {}
  bool Empty() const { return J0 >= J1 || I0 >= I1; }
};

// Builds a 24-bit summed-area table from the j-th byte of each row: S(j, i) is that byte, or its
// square, plus S to the left and S above, less S above-left, so it holds the sum over (0, 0) ..
// (j, i). Sums are kept modulo 2^24, so a difference of four entries taken modulo 2^24 still gives
// an area's true sum while that sum stays below 2^24.
template <bool Squared>
std::unique_ptr<TDIB> RunningSum(const TDIB& Src) {
  if (Src.PixelFormat() == pf1bit || Src.PixelFormat() == pf4bit)
    throw EHalvenmoricException(msgNoSubByteRows);  // a row holds fewer than Width bytes
  const uint32_t W = Src.Width(), H = Src.Height();
  auto Result = std::make_unique<TDIB>();
  Result->New(int32_t(W), int32_t(H), pf24bit, 0, 0);
  constexpr uint32_t Mask = 0xFFFFFF;
  for (uint32_t i = 0; i < H; ++i) {
    const uint8_t* Row = Src.ScanLine(int32_t(i));
    uint32_t Left = 0, UpLeft = 0;  // S(j - 1, i) and S(j - 1, i - 1)
    for (uint32_t j = 0; j < W; ++j) {
      const uint32_t A = Row[j];
      // The entry above is read back from the result row just written, so it is already masked.
      const uint32_t Up = i > 0 ? uint32_t(Result->GetPixelValue(int32_t(j), int32_t(i - 1))) : 0;
      // Left + Up - UpLeft may wrap in unsigned arithmetic, but the mask restores the right
      // residue. Example: rows 1 2 and 3 4 give S = 1, 3 on row 0, then 3 + 0 + 1 - 0 = 4 and 4 +
      // 4 + 3 - 1 = 10 on row 1.
      const uint32_t S = ((Squared ? A * A : A) + Left + Up - UpLeft) & Mask;
      Result->SetPixelValue(int32_t(j), int32_t(i), int32_t(S));
      Left = S;
      // Up becomes the next column's above-left entry.
      UpLeft = Up;
    }
  }
  return Result;
}

}  // namespace

// Without BlankIfOutside, or when Rect lies wholly inside, Rect is clipped to the image and
// copied, so the result can be smaller than Rect. With BlankIfOutside and Rect reaching outside,
// the result has Rect's full size and is blank except where the image overlaps it.
std::unique_ptr<TDIB> RegionOps::GetSubImage(const TRect& Rect, bool BlankIfOutside) const {
  const TDIB& Src = self();
  Src.RequireImage();
  const int64_t W = Src.Width(), H = Src.Height();
  const bool Inside = Rect.Left >= 0 && Rect.Top >= 0 && Rect.Right < W && Rect.Bottom < H;
  if (!BlankIfOutside || Inside) {
    const int64_t L = std::max<int64_t>(Rect.Left, 0), T = std::max<int64_t>(Rect.Top, 0);
    // Example: Rect (-2, 3, 5, 20) on a 10 x 10 image clips to (0, 3, 5, 9), a 6 x 7 copy.
    const int64_t R = std::min<int64_t>(Rect.Right, W - 1), B = std::min<int64_t>(Rect.Bottom, H - 1);
    // Also refuses a reversed rectangle, whose copy would start past its own end.
    if (L > R || T > B) throw EHalvenmoricException(msgInvalidRect);
    auto Result = NewLike(Src, R - L + 1, B - T + 1);
    CopyBlock(Src, int32_t(L), int32_t(T), *Result, 0, 0, int32_t(R - L + 1), int32_t(B - T + 1));
    return Result;
  }
  // The sizes come from 64-bit absolute differences, so a reversed rectangle still gets a positive
  // size and Right - Left cannot overflow.
  const int64_t RW = std::abs(int64_t(Rect.Right) - Rect.Left) + 1;
  const int64_t RH = std::abs(int64_t(Rect.Bottom) - Rect.Top) + 1;
  auto Result = NewLike(Src, RW, RH);
  Result->BlankAll();
  // The pixels (Left + j, Top + i) that lie inside the receiver.
  const int64_t J0 = std::max<int64_t>(0, -int64_t(Rect.Left)), J1 = std::min(RW, W - Rect.Left);
  // Example: Rect (-2, -1, 4, 3) on a 3 x 3 image gives a 7 x 5 result, with J0 = 2, J1 = min(7,
  // 5) = 5, I0 = 1, I1 = min(5, 4) = 4, so the whole source lands at (2, 1).
  const int64_t I0 = std::max<int64_t>(0, -int64_t(Rect.Top)), I1 = std::min(RH, H - Rect.Top);
  if (J0 < J1 && I0 < I1)
    CopyBlock(Src, int32_t(Rect.Left + J0), int32_t(Rect.Top + I0), *Result, int32_t(J0), int32_t(I0),
              int32_t(J1 - J0), int32_t(I1 - I0));
  return Result;
}

// A blank image of the blob rectangle's size that holds only the blob's own points, each placed
// relative to the rectangle's top-left corner. A point outside the receiver or outside the
// rectangle is skipped.
std::unique_ptr<TDIB> RegionOps::GetSubImage(const TBlobItem& Blob) const {
  const TDIB& Src = self();
  Src.RequireImage();
  const TRect& R = Blob.Rect;
  const int64_t RW = std::abs(int64_t(R.Right) - R.Left) + 1, RH = std::abs(int64_t(R.Bottom) - R.Top) + 1;
  auto Result = NewLike(Src, RW, RH);
  Result->BlankAll();
  for (int32_t i = 0; i < Blob.Points.Count(); ++i) {
    const TPointItem P = Blob.Points.GetPoint(i);
    const int64_t X = int64_t(P.X) - R.Left, Y = int64_t(P.Y) - R.Top;
    if (P.X < 0 || P.Y < 0 || P.X >= int64_t(Src.Width()) || P.Y >= int64_t(Src.Height()) || X < 0 || Y < 0 ||
        X >= RW || Y >= RH)
      continue;
    Result->SetPixelValue(int32_t(X), int32_t(Y), Src.GetPixelValue(P.X, P.Y));
  }
  return Result;
}

void RegionOps::Crop(TRect Area) {
  TDIB& Img = self();
  const TRect K = CropArea(Img, Area);
  // When CropArea keeps the whole image, nothing is copied or replaced.
  if (K == Img.ImageRect()) return;
  const int32_t W = K.Right - K.Left + 1, H = K.Bottom - K.Top + 1;
  auto Result = NewKeepingHeader(Img, W, H);
  CopyBlock(Img, K.Left, K.Top, *Result, 0, 0, W, H);
  Img.ReplaceContent(*Result);
}

// Grows the image by Size on every side: the frame is painted with Color, then the old image is
// copied into the centre. Example: a 4 x 3 image with Size 2 becomes 8 x 7, with the old pixels at
// (2, 2) .. (5, 4).
void RegionOps::AddBorder(int32_t Size, int32_t Color) {
  TDIB& Img = self();
  Img.RequireImage();
  if (Size < 0) throw EHalvenmoricException(msgInvalidBorderSize);
  if (Size == 0) return;
  const int64_t W = Img.Width(), H = Img.Height();
  const int64_t NW = W + 2 * int64_t(Size), NH = H + 2 * int64_t(Size);
  auto Result = NewKeepingHeader(Img, NW, NH);
  for (int64_t y = 0; y < NH; ++y) {
    // Rows of the frame are painted across their whole width; the other rows only at both ends, so
    // each centre pixel is written once, by the copy.
    const bool FrameRow = y < Size || y >= NH - Size;
    for (int64_t x = 0; x < NW; ++x)
      if (FrameRow || x < Size || x >= NW - Size) Result->SetPixelValue(int32_t(x), int32_t(y), Color);
  }
  CopyBlock(Img, 0, 0, *Result, Size, Size, int32_t(W), int32_t(H));
  Img.ReplaceContent(*Result);
}

void RegionOps::Merge(const TDIB& Source, int32_t X, int32_t Y) {
  TDIB& Img = self();
  Img.RequireImage();
  Source.RequireImage();
  const TPasteSpan S(Source, X, Y, Img.Width(), Img.Height());
  if (S.Empty()) return;
  // X + J0 is the target column of source column J0; for example, X = -3 gives J0 = 3 and target
  // column 0.
  CopyBlock(Source, int32_t(S.J0), int32_t(S.I0), Img, int32_t(X + S.J0), int32_t(Y + S.I0),
            int32_t(S.J1 - S.J0), int32_t(S.I1 - S.I0));
}

// Clipped like Merge, but copied pixel by pixel: a source pixel equal to Transparent is skipped,
// leaving the receiver's pixel. An empty span runs no loop.
void RegionOps::MergeTransparent(const TDIB& Source, int32_t X, int32_t Y, int32_t Transparent) {
  TDIB& Img = self();
  Img.RequireImage();
  Source.RequireImage();
  const TPasteSpan S(Source, X, Y, Img.Width(), Img.Height());
  for (int64_t i = S.I0; i < S.I1; ++i)
    for (int64_t j = S.J0; j < S.J1; ++j) {
      const int32_t V = Source.GetPixelValue(int32_t(j), int32_t(i));
      if (V != Transparent) Img.SetPixelValue(int32_t(X + j), int32_t(Y + i), V);
    }
}

std::unique_ptr<TDIB> RegionOps::GetRunningSum() const {
  self().RequireImage();
  return RunningSum<false>(self());
}

// The same table built from squared values; a square can reach 65025, so at full brightness the
// 24-bit wrap comes after about 258 pixels.
std::unique_ptr<TDIB> RegionOps::GetRunningSum2() const {
  self().RequireImage();
  return RunningSum<true>(self());
}

// Fits the rectangle into Target with one factor F for both directions, keeping its aspect ratio,
// and centres it. Target is blanked first, so the margins stay blank, and each target pixel takes
// the channel-by-channel mean of the source box it covers.
void RegionOps::ScaleAndCenterTo(const TRect& SourceRect, TDIB& Target) const {
  const TDIB& Src = self();
  Src.RequireImage();
  Target.RequireImage();
  const TRect& R = SourceRect;
  if (R.Left < 0 || R.Top < 0 || R.Left > R.Right || R.Top > R.Bottom || int64_t(R.Right) >= Src.Width() ||
      int64_t(R.Bottom) >= Src.Height())
    throw EHalvenmoricException(msgInvalidRect);
  Target.BlankAll();
  const int64_t W = int64_t(R.Right) - R.Left + 1, H = int64_t(R.Bottom) - R.Top + 1;
  const int64_t TW = Target.Width(), TH = Target.Height();
  // Example: a 200 x 100 rectangle into 50 x 50 gives F = max(4, 2) = 4, NW = 50, NH = 25, OX = 0
  // and OY = 12.
  const double F = std::max(double(W) / double(TW), double(H) / double(TH));
  const int64_t NW = std::min<int64_t>(rtl::Round(double(W) / F), TW);
  const int64_t NH = std::min<int64_t>(rtl::Round(double(H) / F), TH);
  const int64_t OX = (TW - NW) / 2, OY = (TH - NH) / 2;
  // Box bounds per target column and row, relative to the rectangle. Rounding the scaled size
  // up can carry the last box past the rectangle's far edge; it is clipped there.
  auto Bounds = [F](int64_t N, int64_t Extent) {
    std::vector<std::pair<int64_t, int64_t>> B(static_cast<size_t>(N));
    for (int64_t i = 0; i < N; ++i)
      B[size_t(i)] = {rtl::Trunc(F * double(i)), std::min(rtl::Trunc(F * double(i + 1)) - 1, Extent - 1)};
    return B;
  };
  const auto Cols = Bounds(NW, W), Rows = Bounds(NH, H);
  // Packed colours average channel by channel.
  const TPixelFields& Fields = PixelFields(Src.PixelFormat());
  for (int64_t j = 0; j < NH; ++j) {
    const auto [Y0, Y1] = Rows[size_t(j)];
    for (int64_t i = 0; i < NW; ++i) {
      const auto [X0, X1] = Cols[size_t(i)];
      int64_t V;
      // Only enlarging (F below 1) makes boxes that end before they start; such a box takes the
      // single pixel at its start.
      if (X1 < X0 || Y1 < Y0) {
        V = Src.GetPixelValue(int32_t(R.Left + X0), int32_t(R.Top + Y0));
      } else {
        TPixelMean Mean(Fields);
        for (int64_t y = Y0; y <= Y1; ++y)
          for (int64_t x = X0; x <= X1; ++x) Mean.Add(Src.GetPixelValue(int32_t(R.Left + x), int32_t(R.Top + y)));
        V = Mean.Mean();
      }
      Target.SetPixelValue(int32_t(OX + i), int32_t(OY + j), int32_t(V));
    }
  }
}
