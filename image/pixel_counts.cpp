/*
 * Counts pixels along horizontal and vertical segments of 1-, 8- and 24-bit images: ones or zeros
 * of 1-bit rows, 8-bit levels in a range or under a threshold, and the same tests on the greys of
 * 24-bit pixels. Every segment is checked against the image's rows, row bytes and width before any
 * row is read, and one outside raises msgSegmentOutside. 1-bit rows are counted a byte at a time
 * through a popcount table, with edge masks for the partial first and last bytes. The black counts
 * pick a test by format, and the same edge masks let a run of bits be set in a 1-bit row.
 */
#include <array>
#include <bit>
#include <cstring>

#include "image/count_ops.h"
#include "image/dibunit.h"
#include "image/messages.h"
#include "rtl/checked.h"

namespace {

constexpr std::array<uint8_t, 256> MakeBitCounts() {
  std::array<uint8_t, 256> T{};
  for (int i = 0; i < 256; ++i) T[size_t(i)] = uint8_t(std::popcount(unsigned(i)));
  return T;
}
// Built at compile time: entry b is the number of set bits in b.
constexpr std::array<uint8_t, 256> BitCount = MakeBitCounts();
// The bits from pixel X mod 8 to the end of its byte, and from the start of the byte to it.
constexpr uint8_t LeftEdge[8] = {255, 127, 63, 31, 15, 7, 3, 1};
// Pixel 0 of a byte is its top bit. Example: X 10 gives LeftEdge[2] = 63 (pixels 2 .. 7), and a
// last pixel of 13 gives RightEdge[5] = 252 (pixels 0 .. 5).
constexpr uint8_t RightEdge[8] = {128, 192, 224, 240, 248, 252, 254, 255};

// A segment of Len pixels of Bits bits from (X, Y) along a row must lie within the row's bytes
// and end at the row's last pixel: the padding bits of a 1-bit row, and the bytes of wider
// pixels read as narrower ones, hold no pixels of their own.
bool PastTheWidth(const TDIB& D, int64_t End) { return End > int64_t(D.Width()); }

// The last bit of the segment is bit (X + Len) x Bits - 1 of the row, and its byte must lie below
// UsedBytesPerLine; the sums run in 64 bits so that X + Len cannot overflow. Example: 24-bit,
// width 100, 300 used bytes, X 98, Len 2: byte 2399 / 8 = 299 passes. An empty segment is accepted
// unchecked.
void RequireHSegment(const TDIB& D, int32_t X, int32_t Y, int32_t Len, int Bits) {
  if (Len <= 0) return;
  if (D.Empty() || X < 0 || Y < 0 || int64_t(Y) >= int64_t(D.Height()) ||
      ((int64_t(X) + Len) * Bits - 1) / 8 >= int64_t(D.UsedBytesPerLine()) || PastTheWidth(D, int64_t(X) + Len))
    throw EHalvenmoricException(msgSegmentOutside);
}

// The one column X must fit the row bytes and the width, and rows Y .. Y + Len - 1 must exist.
void RequireVSegment(const TDIB& D, int32_t X, int32_t Y, int32_t Len, int Bits) {
  if (Len <= 0) return;
  if (D.Empty() || X < 0 || Y < 0 || int64_t(Y) + Len > int64_t(D.Height()) ||
      ((int64_t(X) + 1) * Bits - 1) / 8 >= int64_t(D.UsedBytesPerLine()) || PastTheWidth(D, int64_t(X) + 1))
    throw EHalvenmoricException(msgSegmentOutside);
}

// Only modes from gcAverage to gcBlueComponent in enum order pass; with any other mode the 24-bit
// counts return 0.
bool KnownMode(TGrayConversionMode Mode) { return Mode >= gcAverage && Mode <= gcBlueComponent; }

// Grey of the 24-bit pixel X of a row.
template <class Gray>
uint8_t Gray24(const uint8_t* Row, int64_t X, Gray G) {
  const uint8_t* P = Row + 3 * X;
  return G(P[0], P[1], P[2]);
}

}  // namespace

// Rejects a missing row Y, and also a row with no used bytes, since byte 0 must lie inside the
// row.
int32_t CountOps::CountHOnePixel1Bit(int32_t Y) const {
  const TDIB& D = self();
  D.RequireFormat(pf1bit);
  RequireHSegment(D, 0, Y, 1, 1);
  const uint8_t* Row = D.ScanLine(Y);
  const uint32_t Used = D.UsedBytesPerLine();
  int32_t N = 0;
  // Whole bytes before the last are counted as they are.
  for (uint32_t i = 0; i + 1 < Used; ++i) N += BitCount[Row[i]];
  // Padding bits after the last pixel never count.
  return N + BitCount[uint8_t(Row[Used - 1] & (255u << (8 * Used - D.Width())))];
}

int32_t CountOps::CountVOnePixel1Bit(int32_t X) const {
  const TDIB& D = self();
  D.RequireFormat(pf1bit);
  // Counts the ones of column X over every row.
  return CountVPixelSegment1Bit(X, 0, int32_t(D.Height()), 1);
}

int32_t CountOps::CountHOnePixel8Bit(int32_t Y, uint8_t T) const {
  const TDIB& D = self();
  D.RequireFormat(pf8bit);
  RequireHSegment(D, 0, Y, 1, 8);
  const uint8_t* Row = D.ScanLine(Y);
  int32_t N = 0;
  // Counts levels at or below T, unlike Under, which counts strictly below.
  for (uint32_t i = 0; i < D.UsedBytesPerLine(); ++i) N += Row[i] <= T;
  return N;
}

int32_t CountOps::CountHPixelSegment1Bit(int32_t X, int32_t Y, int32_t W, uint8_t Color) const {
  if (W <= 0) return 0;
  const TDIB& D = self();
  RequireHSegment(D, X, Y, W, 1);
  const uint8_t* Row = D.ScanLine(Y);
  const int32_t Last = X + W - 1;
  const int32_t FirstByte = X / 8, LastByte = Last / 8;
  const uint8_t FirstMask = LeftEdge[X % 8], LastMask = RightEdge[Last % 8];
  int32_t Ones;
  // Example: X 10, W 4: both ends fall in byte 1, and 63 & 252 = 60 keeps pixels 2 .. 5.
  if (FirstByte == LastByte) {
    Ones = BitCount[Row[FirstByte] & FirstMask & LastMask];
  } else {
    Ones = BitCount[Row[FirstByte] & FirstMask] + BitCount[Row[LastByte] & LastMask];
    for (int32_t i = FirstByte + 1; i < LastByte; ++i) Ones += BitCount[Row[i]];
  }
  // Any nonzero Color counts ones; 0 counts the rest of the segment.
  return Color != 0 ? Ones : W - Ones;
}

int32_t CountOps::CountVPixelSegment1Bit(int32_t X, int32_t Y, int32_t H, uint8_t Color) const {
  const TDIB& D = self();
  D.RequireFormat(pf1bit);
  if (H <= 0) return 0;
  RequireVSegment(D, X, Y, H, 1);
  // Pixel X is bit 7 - X mod 8 of byte X / 8 in every row.
  const uint8_t Mask = uint8_t(128 >> (X % 8));
  int32_t Ones = 0;
  for (int32_t i = 0; i < H; ++i) Ones += (D.ScanLine(Y + i)[X / 8] & Mask) != 0;
  return Color != 0 ? Ones : H - Ones;
}

namespace {

// Counts the pixels of a segment whose 8-bit value passes Test.
template <class Test>
int32_t CountH8(const TDIB& D, int32_t X, int32_t Y, int32_t W, Test&& Pass) {
  if (W <= 0) return 0;
  RequireHSegment(D, X, Y, W, 8);
  const uint8_t* Row = D.ScanLine(Y) + X;
  int32_t N = 0;
  // Pass gives a bool, which adds as 0 or 1.
  for (int32_t i = 0; i < W; ++i) N += Pass(Row[i]);
  return N;
}

template <class Test>
int32_t CountV8(const TDIB& D, int32_t X, int32_t Y, int32_t H, Test&& Pass) {
  if (H <= 0) return 0;
  RequireVSegment(D, X, Y, H, 8);
  int32_t N = 0;
  for (int32_t i = 0; i < H; ++i) N += Pass(D.ScanLine(Y + i)[X]);
  return N;
}

// The same on the greys of 24-bit pixels.
template <class Test>
int32_t CountH24(const TDIB& D, int32_t X, int32_t Y, int32_t W, TGrayConversionMode Mode, Test&& Pass) {
  // An unknown mode returns 0 before the segment is even checked.
  if (W <= 0 || !KnownMode(Mode)) return 0;
  RequireHSegment(D, X, Y, W, 24);
  const uint8_t* Row = D.ScanLine(Y);
  // The loop is instantiated for the grey function that WithGrayOf picks for Mode, so the mode is
  // not tested per pixel.
  return WithGrayOf(Mode, [&](auto Gray) {
    int32_t N = 0;
    for (int32_t i = 0; i < W; ++i) N += Pass(Gray24(Row, int64_t(X) + i, Gray));
    return N;
  });
}

template <class Test>
int32_t CountV24(const TDIB& D, int32_t X, int32_t Y, int32_t H, TGrayConversionMode Mode, Test&& Pass) {
  if (H <= 0 || !KnownMode(Mode)) return 0;
  RequireVSegment(D, X, Y, H, 24);
  return WithGrayOf(Mode, [&](auto Gray) {
    int32_t N = 0;
    for (int32_t i = 0; i < H; ++i) N += Pass(Gray24(D.ScanLine(Y + i), X, Gray));
    return N;
  });
}

// Both ends are included; Lo above Hi matches no level.
auto InRange(uint8_t Lo, uint8_t Hi) {
  return [=](uint8_t V) { return Lo <= V && V <= Hi; };
}
auto Under(uint8_t Threshold) {
  return [=](uint8_t V) { return V < Threshold; };
}

}  // namespace

int32_t CountOps::CountHPixelSegmentInRange8Bit(int32_t X, int32_t Y, int32_t W, uint8_t ColorStart,
                                                uint8_t ColorEnd) const {
  return CountH8(self(), X, Y, W, InRange(ColorStart, ColorEnd));
}

int32_t CountOps::CountVPixelSegmentInRange8Bit(int32_t X, int32_t Y, int32_t H, uint8_t ColorStart,
                                                uint8_t ColorEnd) const {
  return CountV8(self(), X, Y, H, InRange(ColorStart, ColorEnd));
}

int32_t CountOps::CountHPixelSegmentUnderThreshold8Bit(int32_t X, int32_t Y, int32_t W, uint8_t Threshold) const {
  return CountH8(self(), X, Y, W, Under(Threshold));
}

int32_t CountOps::CountVPixelSegmentUnderThreshold8Bit(int32_t X, int32_t Y, int32_t H, uint8_t Threshold) const {
  return CountV8(self(), X, Y, H, Under(Threshold));
}

int32_t CountOps::CountHPixelSegmentInRange24Bit(int32_t X, int32_t Y, int32_t W, uint8_t ColorStart,
                                                 uint8_t ColorEnd, TGrayConversionMode Mode) const {
  return CountH24(self(), X, Y, W, Mode, InRange(ColorStart, ColorEnd));
}

int32_t CountOps::CountVPixelSegmentInRange24Bit(int32_t X, int32_t Y, int32_t H, uint8_t ColorStart,
                                                 uint8_t ColorEnd, TGrayConversionMode Mode) const {
  return CountV24(self(), X, Y, H, Mode, InRange(ColorStart, ColorEnd));
}

int32_t CountOps::CountHPixelSegmentUnderThreshold24Bit(int32_t X, int32_t Y, int32_t W, uint8_t Threshold,
                                                        TGrayConversionMode Mode) const {
  return CountH24(self(), X, Y, W, Mode, Under(Threshold));
}

int32_t CountOps::CountVPixelSegmentUnderThreshold24Bit(int32_t X, int32_t Y, int32_t H, uint8_t Threshold,
                                                        TGrayConversionMode Mode) const {
  return CountV24(self(), X, Y, H, Mode, Under(Threshold));
}

// A 1-bit image counts pixels equal to its black value, and 8- and 24-bit images count levels, or
// average greys, below 128; other formats raise.
int32_t CountOps::CountHBlackPixelSegment(int32_t X, int32_t Y, int32_t W) const {
  const TDIB& D = self();
  D.RequireImage();
  switch (D.PixelFormat()) {
    case pf1bit: return CountHPixelSegment1Bit(X, Y, W, uint8_t(D.GetBlackValue()));
    case pf8bit: return CountHPixelSegmentUnderThreshold8Bit(X, Y, W, 128);
    case pf24bit: return CountHPixelSegmentUnderThreshold24Bit(X, Y, W, 128, gcAverage);
    default: throw EHalvenmoricException(msgUnsupportedBitDepth);
  }
}

int32_t CountOps::CountVBlackPixelSegment(int32_t X, int32_t Y, int32_t H) const {
  const TDIB& D = self();
  D.RequireImage();
  switch (D.PixelFormat()) {
    case pf1bit: return CountVPixelSegment1Bit(X, Y, H, uint8_t(D.GetBlackValue()));
    case pf8bit: return CountVPixelSegmentUnderThreshold8Bit(X, Y, H, 128);
    case pf24bit: return CountVPixelSegmentUnderThreshold24Bit(X, Y, H, 128, gcAverage);
    default: throw EHalvenmoricException(msgUnsupportedBitDepth);
  }
}

int32_t CountOps::CountBlackPixels(const TRect& TheRect) const {
  const TDIB& D = self();
  D.RequireImage();
  // The formats without a black profile have no black to count.
  const TPixelFormat F = D.PixelFormat();
  // The format is checked here, before the histogram is built.
  if (F != pf1bit && F != pf8bit && F != pf24bit) throw EHalvenmoricException(msgUnsupportedBitDepth);
  int32_t N = 0;
  // chk::add checks each sum for overflow.
  for (int32_t V : CreateXHistBlack(TheRect, true)) N = chk::add(N, V);
  return N;
}

double CountOps::CountBlackPixelsPercentage(const TRect& TheRect) const {
  // Unlike CropArea, corners must come ordered.
  if (TheRect.Right < TheRect.Left || TheRect.Bottom < TheRect.Top) throw EHalvenmoricException(msgInvalidRect);
  // Counted first: that refuses a rectangle outside the image, so the area fits 64 bits.
  const double Black = CountBlackPixels(TheRect);
  // Example: 25 black pixels in a 10 x 10 rectangle give 25.
  return Black * 100 / double((int64_t(TheRect.Right) - TheRect.Left + 1) * (int64_t(TheRect.Bottom) - TheRect.Top + 1));
}

void CountOps::SetHOnePixelSegment(int32_t X, int32_t Y, int32_t W) {
  if (W <= 0) return;
  TDIB& D = self();
  RequireHSegment(D, X, Y, W, 1);
  uint8_t* Row = D.ScanLine(Y);
  const int32_t Last = X + W - 1;
  const int32_t FirstByte = X / 8, LastByte = Last / 8;
  if (FirstByte == LastByte) {
    // Bits are only set, never cleared. Example: X 3, W 3 sets 31 & 224 = 0 in byte 0, that is,
    // pixels 3 .. 5.
    Row[FirstByte] |= uint8_t(LeftEdge[X % 8] & RightEdge[Last % 8]);
    return;
  }
  Row[FirstByte] |= LeftEdge[X % 8];
  Row[LastByte] |= RightEdge[Last % 8];
  // Example: X 3, W 14: Last is 16, so byte 0 gets 31 (pixels 3 .. 7), byte 1 is filled with 255,
  // and byte 2 gets 128 (pixel 16), 14 pixels in all.
  if (LastByte - FirstByte > 1) std::memset(Row + FirstByte + 1, 255, size_t(LastByte - FirstByte - 1));
}

void CountOps::TestPatternBytes() {
  TDIB& D = self();
  D.RequireImage();
  // The loop runs up to the last row index given by chk::last.
  const uint32_t LastRow = chk::last(D.Height());
  for (uint32_t i = 0; i <= LastRow; ++i) {
    uint8_t* Row = D.ScanLine(int32_t(i));
    // A byte is 255 where the row index and the byte index have the same parity and 0 otherwise,
    // making a checkerboard of bytes.
    for (uint32_t j = 0; j < D.UsedBytesPerLine(); ++j) Row[j] = (i % 2) == (j % 2) ? 255 : 0;
  }
}
