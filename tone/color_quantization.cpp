// Reducing a true-colour image to a palette of octree colours, counting colours and swapping
// red with blue.
#include <utility>
#include <vector>

#include "image/dibunit.h"
#include "image/messages.h"
#include "tone/messages.h"
#include "tone/octree_quantizer.h"

void FilterOps::TrueColorToPalette256(int32_t Colors) {
  TDIB& D = self();
  D.RequireFormat(pf24bit);
  if (Colors < 1 || Colors > 256) throw EHalvenmoricException(msgInvalidColorCount);
  // Entries behind the leaves stay black.
  TRGBQuadArray Table{};
  int32_t Leaves;
  {
    TColorQuantizer Quantizer(Colors, 8);
    Quantizer.ProcessImage(D);
    Quantizer.GetColorTable(Table);
    Leaves = Quantizer.ColorCount();
  }
  // Only the leaves are searched: a dark pixel must not land on a black entry behind them.
  TFastColorLookup Lookup(Table, Leaves);
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  // Built beside the image and written back whole, so rows still to be read are never
  // overwritten and a failure leaves the image as it was.
  TDIB Result;
  Result.New(W, H, pf8bit, D.XResolution(), D.YResolution());
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* S = D.ScanLine(y);
    uint8_t* O = Result.ScanLine(y);
    for (int32_t x = 0; x < W; ++x, S += 3) O[x] = Lookup.LookupIndex(S[2], S[1], S[0]);
  }
  for (int32_t i = 0; i < 256; ++i) Result.SetPaletteEntry(i, Table[size_t(i)]);
  BITMAPINFOHEADER& Hdr = *Result.Header();
  Hdr.biXPelsPerMeter = D.Header()->biXPelsPerMeter;
  Hdr.biYPelsPerMeter = D.Header()->biYPelsPerMeter;
  Hdr.biClrUsed = 256;
  Hdr.biClrImportant = uint32_t(Colors);
  Hdr.biSizeImage = Result.BytesPerLine() * uint32_t(H);
  D.ReplaceContent(Result);
}

int32_t FilterOps::CountUniqueColors() const {
  const TDIB& D = self();
  D.RequireImage();
  if (D.PixelFormat() == pf32bit) throw EHalvenmoricException(msgNo32Bit);
  if (D.PixelFormat() != pf24bit) {
    const THistoValues Histo = D.CalcHisto(0, 0, int32_t(D.Width()) - 1, int32_t(D.Height()) - 1, gcWeighed);
    int32_t Count = 0;
    for (const int64_t c : Histo) Count += c != 0;
    return Count;
  }
  // One bit per colour: 2 MiB, no more than the sets of every (red, green) pair would take.
  std::vector<uint64_t> Seen(size_t(1) << 18);
  int32_t Count = 0;
  for (uint32_t y = 0; y < D.Height(); ++y) {
    const uint8_t* P = D.ScanLine(int32_t(y));
    for (uint32_t x = 0; x < D.Width(); ++x, P += 3) {
      const uint32_t c = uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16;
      uint64_t& Word = Seen[c >> 6];
      const uint64_t Bit = uint64_t(1) << (c & 63);
      Count += (Word & Bit) == 0;
      Word |= Bit;
    }
  }
  return Count;
}

void FilterOps::SwapRedAndBlue() {
  TDIB& D = self();
  // Three bytes a pixel are read: any other format would be read past its rows.
  D.RequireFormat(pf24bit);
  for (uint32_t y = 0; y < D.Height(); ++y) {
    uint8_t* P = D.ScanLine(int32_t(y));
    for (uint32_t x = 0; x < D.Width(); ++x, P += 3) std::swap(P[0], P[2]);
  }
}
