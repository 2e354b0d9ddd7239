// Character images, darkness matrices and their classification for the matrix recogniser.
#include <array>

#include "engine/HalvenmoricE13B.h"
#include "engine/matrix_recognizer.h"
#include "engine/messages.h"
#include "image/dibunit.h"
#include "rtl/checked.h"
#include "rtl/exceptions.h"
#include "rtl/rounding.h"

namespace matrix_reading {

namespace {

// A grey colour is its own grey; other colours take the weighted grey.
uint8_t ColourGrey(const tagRGBQUAD& C) {
  if (C.rgbRed == C.rgbGreen && C.rgbGreen == C.rgbBlue) return C.rgbRed;
  return WeighedGray(C.rgbBlue, C.rgbGreen, C.rgbRed);
}

// The grey of a pixel whatever the format: palette entries and packed colours alike, so 1-bit
// images with white at index 0, colour palettes and 15-, 16- and 32-bit pixels all read as the
// darkness they show.
class TGreyReader {
public:
  explicit TGreyReader(const TDIB& Image) : FImage(Image), FFormat(Image.PixelFormat()) {
    if (FFormat <= pf8bit)
      for (int32_t i = 0; i < Image.Colors(); ++i)
        FGrey[size_t(i)] = ColourGrey(Image.GetPaletteEntry(i));
  }
  uint8_t operator()(int32_t X, int32_t Y) const {
    switch (FFormat) {
      case pf24bit:
      case pf32bit: return ColourGrey(FImage.GetPixelRGB(X, Y));
      case pf15bit:
      case pf16bit: return FImage.GetPixelGray(X, Y, gcWeighed);
      default: return FGrey[size_t(FImage.GetPixelValue(X, Y)) & 0xFF];
    }
  }

private:
  const TDIB& FImage;
  TPixelFormat FFormat;
  std::array<uint8_t, 256> FGrey{};
};

}  // namespace

TReadSizes ReadSizes(int32_t DpiX, int32_t DpiY, int32_t Columns, int32_t Rows) {
  TReadSizes S;
  S.CharW = int32_t(rtl::Round(DpiX * 0.013L * Columns));
  S.CharH = int32_t(rtl::Trunc(DpiY * 0.013L * Rows + 0.5L));
  S.Tol = int32_t(rtl::Round(DpiY * 0.018L));
  S.Pitch = int32_t(rtl::Trunc(DpiX * 0.125L));
  S.Small = int32_t(rtl::Round(DpiX * 0.04L));
  S.Margin = int32_t(rtl::Round(DpiY * 0.03L));
  return S;
}

std::unique_ptr<TDIB> MagnifyTenfold(const TDIB& Image) {
  const int32_t W = int32_t(Image.Width()), H = int32_t(Image.Height());
  // A duplicate keeps the format, the palette and the resolution.
  std::unique_ptr<TDIB> T = Image.Duplicate();
  T->Resize(chk::mul(W, 10), chk::mul(H, 10), 0);
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) {
      const int32_t V = Image.GetPixelValue(X, Y);
      for (int32_t YY = 10 * Y; YY < 10 * Y + 10; ++YY)
        for (int32_t XX = 10 * X; XX < 10 * X + 10; ++XX) T->SetPixelValue(XX, YY, V);
    }
  return T;
}

bool BuildDarknessMatrix(const TDIB& Image, TPrototypeItem& Item) {
  const int32_t Columns = Item.Columns(), Rows = Item.Rows();
  const std::unique_ptr<TDIB> T = MagnifyTenfold(Image);
  const int32_t TW = int32_t(T->Width()), TH = int32_t(T->Height());
  // Cells in tenths of a pixel, so cell boundaries need not fall on pixel boundaries.
  const int32_t CW10 = int32_t(rtl::Trunc(double(Image.Width()) / Columns * 10));
  const int32_t CH10 = int32_t(rtl::Trunc(double(Image.Height()) / Rows * 10));
  const double CellArea = double(CW10) * double(CH10);
  const TGreyReader Grey(*T);
  double Largest = 0.0, Smallest = 1.0;
  for (int32_t C = 0; C < Columns; ++C)
    for (int32_t D = 0; D < Rows; ++D) {
      int64_t Sum = 0;
      for (int32_t Y = CH10 * D; Y < CH10 * D + CH10 && Y < TH; ++Y)
        for (int32_t X = CW10 * C; X < CW10 * C + CW10 && X < TW; ++X) Sum += Grey(X, Y);
      const double Value = 1 - double(Sum) / CellArea / 255;
      Item.SetMatrix(C, D, Value);
      if (Value > Largest) Largest = Value;
      if (Value < Smallest) Smallest = Value;
    }
  if (!(Largest > Smallest)) return false;
  const double Stretch = 1 / (Largest - Smallest);
  for (int32_t C = 0; C < Columns; ++C)
    for (int32_t D = 0; D < Rows; ++D)
      Item.SetMatrix(C, D, (Item.GetMatrix(C, D) - Smallest) * Stretch);
  return true;
}

TCharReading ClassifyMatrix(const TPrototypes& Prototypes, const TPrototypeItem& Item) {
  TCharReading Best;
  const double PerCell = 100.0 / (double(Prototypes.Columns()) * Prototypes.Rows());
  for (int32_t i = 0; i < Prototypes.Count(); ++i) {
    const TPrototypeItem& P = Prototypes.GetItem(i);
    const double Confidence = 100 - P.CalcDistance(Item) * PerCell;
    if (Confidence > Best.Confidence) {
      Best.Code = P.ASCII();
      Best.Confidence = Confidence;
    }
  }
  return Best;
}

TCharReading RecognizeCharImage(const TPrototypes& Prototypes, const TDIB& Image) {
  TCharReading Result;
  const int32_t Columns = Prototypes.Columns(), Rows = Prototypes.Rows();
  const int32_t W = int32_t(Image.Width()), H = int32_t(Image.Height());
  const double A = double(W) / H;
  const bool Narrow = A < 0.9;
  for (int32_t K = 7; K >= 4; --K) {
    const double F = double(K) / Rows;
    const int32_t W2 = Narrow ? int32_t(rtl::Round(H * F)) : W, H2 = H;
    // A cut a pixel or two high has no width left at the smaller stretches.
    if (W2 < 1) break;
    std::unique_ptr<TDIB> Copy = Image.Duplicate();
    Copy->Scale(W2, H2, false);

    int32_t CW = int32_t(rtl::Round(double(Columns) * H2 / Rows)), CH = H2;
    if (W2 > CW) {
      CH = int32_t(rtl::Round(double(Rows) * W2 / Columns));
      CW = W2;
      if (CH < H2) throw rtl::Exception(msgInternalPanic);
    }
    // The canvas keeps the copy's palette, so the raw values pasted keep their colours.
    std::unique_ptr<TDIB> Canvas = Copy->Duplicate();
    Canvas->Resize(CW, CH, 0);
    Canvas->BlankAll();
    Canvas->Merge(*Copy, CW - W2, int32_t(rtl::Round((CH - H2) / 2.0)));

    TPrototypeItem Matrix(Rows, Columns);
    // Nothing to compare when every cell is as dark as the others: a blank or solid cut.
    if (!BuildDarknessMatrix(*Canvas, Matrix)) return TCharReading{};
    const TCharReading R = ClassifyMatrix(Prototypes, Matrix);
    if (Result.Confidence < 100 * F / A * R.Confidence / 100) Result = R;
    if (!Narrow) break;
  }
  return Result;
}

TCharReading RecognizeRect(const TPrototypes& Prototypes, TDIB& DIB, const TRect& Rect) {
  const std::unique_ptr<TDIB> Cut = DIB.GetSubImage(Rect, false);
  return RecognizeCharImage(Prototypes, *Cut);
}

}  // namespace matrix_reading
