#include "engine/matrix_recognizer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/HalvenmoricE13B.h"
#include "image/dibunit.h"
#include "halve13b.h"
#include "platform/resources.h"
#include "rtl/exceptions.h"

using namespace matrix_reading;

namespace {

const TPrototypes& Embedded() {
  static TPrototypes Set;
  static const bool Loaded = [] {
    platform::TResourceStream Stream("E13B", "USERDATA");
    Set.LoadFromStream(Stream);
    return true;
  }();
  (void)Loaded;
  return Set;
}

const TPrototypeItem& PrototypeOf(char Code) {
  for (int32_t i = 0; i < Embedded().Count(); ++i)
    if (Embedded().GetItem(i).ASCII() == std::string(1, Code)) return Embedded().GetItem(i);
  throw std::runtime_error("no prototype");
}

// The ink columns of a prototype (cells of at least 0.5), as the printed glyph has them.
void InkColumns(char Code, int32_t& First, int32_t& Last) {
  const TPrototypeItem& P = PrototypeOf(Code);
  First = P.Columns();
  Last = -1;
  for (int32_t c = 0; c < P.Columns(); ++c)
    for (int32_t r = 0; r < P.Rows(); ++r)
      if (P.GetMatrix(c, r) >= 0.5) {
        First = std::min(First, c);
        Last = std::max(Last, c);
      }
}

// Paints the glyph of Code as a 7 x 9 cell grid of W x H pixels whose top-left is (L, T);
// only the cells of at least 0.5 take Ink.
void DrawGlyph(TDIB& D, char Code, int32_t L, int32_t T, int32_t W, int32_t H, int32_t Ink) {
  const TPrototypeItem& P = PrototypeOf(Code);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      if (P.GetMatrix(x * P.Columns() / W, y * P.Rows() / H) >= 0.5)
        D.SetPixelValue(L + x, T + y, Ink);
}

void FillBox(TDIB& D, const TRect& R, int32_t Value) {
  for (int32_t y = R.Top; y <= R.Bottom; ++y)
    for (int32_t x = R.Left; x <= R.Right; ++x) D.SetPixelValue(x, y, Value);
}

// A white 8-bit grey page of W x H at Dpi.
std::unique_ptr<TDIB> Page(int32_t W, int32_t H, int32_t Dpi) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf8bit, Dpi, Dpi);
  D->FillAll(255);
  return D;
}

struct TRead {
  std::string Text;
  std::vector<TResultItem> Items;
};

TRead Read(TDIB& D, bool Spaces = true) {
  TMatrixRecognizer R;
  platform::TResourceStream Stream("E13B", "USERDATA");
  R.Prototypes().LoadFromStream(Stream);
  R.SetRecognizeSpaces(Spaces);
  R.Execute(D);
  TRead Out;
  Out.Text = R.Result().AsString();
  for (int32_t i = 0; i < R.Result().Count(); ++i) Out.Items.push_back(R.Result().GetItem(i));
  return Out;
}

}  // namespace

TEST(MatrixRecognizer, SizesFollowTheResolution) {
  struct Case {
    int32_t Dpi, CharW, CharH, Tol, Pitch, Small, Margin;
  };
  for (const Case& C : {Case{200, 18, 23, 4, 25, 8, 6}, Case{150, 14, 18, 3, 18, 6, 4},
                        Case{300, 27, 35, 5, 37, 12, 9}}) {
    const TReadSizes S = ReadSizes(C.Dpi, C.Dpi, 7, 9);
    EXPECT_EQ(S.CharW, C.CharW) << C.Dpi;
    EXPECT_EQ(S.CharH, C.CharH) << C.Dpi;
    EXPECT_EQ(S.Tol, C.Tol) << C.Dpi;
    EXPECT_EQ(S.Pitch, C.Pitch) << C.Dpi;
    EXPECT_EQ(S.Small, C.Small) << C.Dpi;
    EXPECT_EQ(S.Margin, C.Margin) << C.Dpi;
  }
}

TEST(MatrixRecognizer, MagnifyTenfoldRepeatsEveryPixelInABlock) {
  TDIB D;
  D.New(2, 1, pf8bit, 200, 100);
  D.SetPixelValue(0, 0, 7);
  D.SetPixelValue(1, 0, 200);
  const auto T = MagnifyTenfold(D);
  ASSERT_EQ(T->Width(), 20u);
  ASSERT_EQ(T->Height(), 10u);
  EXPECT_EQ(T->PixelFormat(), pf8bit);
  EXPECT_EQ(T->XResolution(), 200);
  EXPECT_EQ(T->YResolution(), 100);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(T->GetPixelValue(x, y), x < 10 ? 7 : 200);
}

TEST(MatrixRecognizer, DarknessMatrixIsStretchedAndAUniformCutHasNone) {
  // Left half black, right half white, on a 14 x 9 image: every cell two pixels wide.
  TDIB D;
  D.New(14, 9, pf8bit, 200, 200);
  D.FillAll(255);
  FillBox(D, {0, 0, 6, 8}, 0);
  TPrototypeItem M(9, 7);
  ASSERT_TRUE(BuildDarknessMatrix(D, M));
  for (int32_t c = 0; c < 7; ++c) {
    EXPECT_DOUBLE_EQ(M.GetMatrix(c, 4), c < 3 ? 1.0 : c == 3 ? 0.5 : 0.0) << c;
  }
  // A cut of one grey level everywhere: largest and smallest darkness are equal.
  for (int32_t V : {0, 128, 255}) {
    D.FillAll(uint8_t(V));
    EXPECT_FALSE(BuildDarknessMatrix(D, M)) << V;
  }
}

TEST(MatrixRecognizer, ClassifyMatrixTakesTheNearestPrototype) {
  const TCharReading Three = ClassifyMatrix(Embedded(), PrototypeOf('3'));
  EXPECT_EQ(Three.Code, "3");
  EXPECT_DOUBLE_EQ(Three.Confidence, 100.0);

  // Every cell as far from the only prototype as a cell can be: confidence 0, no code.
  TPrototypes One;
  One.Add();  // 16 x 16 cells, all 0
  One.GetItem(0).SetASCII("Z");
  TPrototypeItem Opposite(16, 16);
  for (int32_t c = 0; c < 16; ++c)
    for (int32_t r = 0; r < 16; ++r) Opposite.SetMatrix(c, r, 1.0);
  const TCharReading None = ClassifyMatrix(One, Opposite);
  EXPECT_EQ(None.Code, "?");
  EXPECT_EQ(None.Confidence, 0.0);
}

// White everywhere, or black in the canvas's own proportions: every cell is equally dark.
TEST(MatrixRecognizer, UniformCharacterReadsAsUnknown) {
  for (int32_t V : {255, 0}) {
    TDIB D;
    D.New(7, 9, pf8bit, 200, 200);
    D.FillAll(uint8_t(V));
    const TCharReading R = RecognizeCharImage(Embedded(), D);
    EXPECT_EQ(R.Code, "?") << V;
    EXPECT_EQ(R.Confidence, 0.0) << V;
  }
  // A black square is put on a taller canvas, whose white rows give it a shape to compare.
  TDIB Square;
  Square.New(12, 12, pf8bit, 200, 200);
  Square.FillAll(0);
  EXPECT_GT(RecognizeCharImage(Embedded(), Square).Confidence, 0.0);
}

// Darkness is the grey a pixel shows, whatever the format stores.
TEST(MatrixRecognizer, EveryPixelFormatReadsTheSameDarkness) {
  const int32_t W = 18, H = 23;
  auto Glyph = [&](TPixelFormat F, int32_t Paper, int32_t Ink) {
    auto D = std::make_unique<TDIB>();
    D->New(W, H, F, 200, 200);
    FillBox(*D, {0, 0, W - 1, H - 1}, Paper);
    DrawGlyph(*D, '8', 0, 0, W, H, Ink);
    return D;
  };
  const TCharReading Grey = RecognizeCharImage(Embedded(), *Glyph(pf8bit, 255, 0));
  ASSERT_EQ(Grey.Code, "8");

  struct Case {
    const char* Name;
    std::unique_ptr<TDIB> Image;
  };
  std::vector<Case> Cases;
  // 1-bit with white at index 0.
  auto Inverted = Glyph(pf1bit, 1, 0);
  Inverted->InvertPaletteAnPixels();
  ASSERT_EQ(Inverted->GetWhiteValue(), 0);
  Cases.push_back({"1-bit, white at 0", std::move(Inverted)});
  // A colour palette: index 0 white paper, index 1 dark red ink.
  auto Colour = Glyph(pf8bit, 0, 1);
  Colour->SetPaletteEntry(0, tagRGBQUAD{255, 255, 255, 0});
  Colour->SetPaletteEntry(1, tagRGBQUAD{0, 0, 128, 0});
  Cases.push_back({"8-bit colour palette", std::move(Colour)});
  Cases.push_back({"4-bit", Glyph(pf4bit, 15, 0)});
  Cases.push_back({"15-bit", Glyph(pf15bit, 0x7FFF, 0)});
  Cases.push_back({"16-bit", Glyph(pf16bit, 0x7FFF, 0)});
  Cases.push_back({"24-bit", Glyph(pf24bit, 0xFFFFFF, 0)});
  Cases.push_back({"32-bit", Glyph(pf32bit, 0xFFFFFF, 0)});
  for (const Case& C : Cases) {
    const TCharReading R = RecognizeCharImage(Embedded(), *C.Image);
    EXPECT_EQ(R.Code, "8") << C.Name;
    EXPECT_NEAR(R.Confidence, Grey.Confidence, 1e-9) << C.Name;
  }
}

TEST(MatrixRecognizer, NarrowOneIsReadStretchedToItsInkColumns) {
  int32_t First, Last;
  InkColumns('1', First, Last);
  // Only the ink columns of a glyph 18 pixels wide: about 10 by 23.
  TDIB Full;
  Full.New(18, 23, pf8bit, 200, 200);
  Full.FillAll(255);
  DrawGlyph(Full, '1', 0, 0, 18, 23, 0);
  const auto Cut = Full.GetSubImage({First * 18 / 7 + 1, 0, 17, 22}, false);
  ASSERT_LT(double(Cut->Width()) / Cut->Height(), 0.9);
  const TCharReading R = RecognizeCharImage(Embedded(), *Cut);
  EXPECT_EQ(R.Code, "1");
  EXPECT_GT(R.Confidence, 80.0);
}

TEST(MatrixRecognizer, BlankPageYieldsNothing) {
  auto D = Page(300, 120, 200);
  EXPECT_EQ(Read(*D).Items.size(), 0u);
}

TEST(MatrixRecognizer, ReadsALineOfGlyphsAndLeavesTheImageAlone) {
  const std::string Line = "0123456789:;<=";
  auto D = Page(40 + 25 * int32_t(Line.size()), 100, 200);
  for (size_t i = 0; i < Line.size(); ++i)
    DrawGlyph(*D, Line[i], 20 + 25 * int32_t(i), 40, 18, 23, 0);
  const auto Before = D->Duplicate();
  const TRead R = Read(*D);
  EXPECT_EQ(R.Text, Line);
  for (const TResultItem& I : R.Items) EXPECT_GT(I.Confidence, 50.0) << I.Code;
  ASSERT_EQ(D->PixelFormat(), pf8bit);
  for (int32_t y = 0; y < int32_t(D->Height()); ++y)
    for (int32_t x = 0; x < int32_t(D->Width()); ++x)
      ASSERT_EQ(D->GetPixelValue(x, y), Before->GetPixelValue(x, y));
}

// At 200 dpi: charW 18, pitch 25.
TEST(MatrixRecognizer, WideComponentIsCutFromItsRightEndByPitch) {
  auto D = Page(200, 100, 200);
  FillBox(*D, {40, 40, 40 + 2 * 18 - 1, 62}, 0);  // 36 wide, one character high
  const TRead R = Read(*D, false);
  ASSERT_EQ(R.Items.size(), 2u);
  // Sorted by Left: the rest of the bar (40 .. 50), then the piece cut from the right end.
  EXPECT_EQ(R.Items[1].Rect, (TRect{75 - 18, 40, 75, 62}));
  EXPECT_EQ(R.Items[0].Rect, (TRect{40, 40, 75 - 25, 62}));
}

TEST(MatrixRecognizer, SpacesFillWholeEmptyPitches) {
  struct Case {
    int32_t Gap;  // pitches between the two characters
    bool Spaces;
    std::string Text;
  };
  for (const Case& C : {Case{1, true, "00"}, Case{3, true, "0  0"}, Case{3, false, "00"}}) {
    auto D = Page(250, 100, 200);
    DrawGlyph(*D, '0', 30, 40, 18, 23, 0);
    DrawGlyph(*D, '0', 30 + 25 * C.Gap, 40, 18, 23, 0);
    const TRead R = Read(*D, C.Spaces);
    EXPECT_EQ(R.Text, C.Text) << C.Gap;
    if (R.Items.size() == 4) {
      const TRect Left = R.Items[0].Rect;
      for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(R.Items[size_t(k)].Confidence, 100.0);
        EXPECT_EQ(R.Items[size_t(k)].Rect,
                  (TRect{Left.Left + 25 * k, Left.Top, Left.Right + 25 * k, Left.Bottom}));
      }
    }
  }
}

// A block one character in size with one faint pixel column on its left, touching it at a
// corner: at 200 dpi and more the column is trimmed off, below it stays.
TEST(MatrixRecognizer, FaintEdgesAreTrimmedFrom200Dpi) {
  for (int32_t Dpi : {150, 200}) {
    const TReadSizes S = ReadSizes(Dpi, Dpi, 7, 9);
    auto D = Page(200, 100, Dpi);
    FillBox(*D, {50, 40, 50 + S.CharW - 1, 40 + S.CharH - 1}, 0);
    D->SetPixelValue(49, 40 + S.CharH, 0);  // touches the block's bottom-left corner
    const TRead R = Read(*D);
    ASSERT_EQ(R.Items.size(), 1u) << Dpi;
    EXPECT_EQ(R.Items[0].Rect.Left, Dpi >= 200 ? 50 : 49) << Dpi;
  }
}

// Two fragments with the same right edge: the one reaching further left comes first and takes
// the fragment that fits with it, every time.
TEST(MatrixRecognizer, EqualRightEdgesGoLeftEdgeFirst) {
  auto D = Page(260, 160, 200);
  FillBox(*D, {200, 100, 217, 122}, 0);  // a character: the band becomes rows 94 .. 128
  FillBox(*D, {80, 94, 99, 103}, 0);     // A
  FillBox(*D, {92, 118, 99, 128}, 0);    // B: with A too high for one character
  FillBox(*D, {85, 108, 88, 115}, 0);    // F: fits with A and with B
  for (int Run = 0; Run < 3; ++Run) {
    const TRead R = Read(*D, false);
    ASSERT_EQ(R.Items.size(), 2u);
    EXPECT_EQ(R.Items[0].Rect, (TRect{80, 94, 99, 115}));
    EXPECT_EQ(R.Items[1].Rect, (TRect{200, 100, 217, 122}));
  }
}

TEST(MatrixRecognizer, ResolutionWithoutAPitchIsRefused) {
  auto D = Page(100, 60, 0);
  FillBox(*D, {10, 10, 40, 30}, 0);
  EXPECT_THROW(Read(*D), EHalvenmoricException);
}

// Through the exports: engine 1 reads, and parameter code 1 switches the spaces.
TEST(MatrixRecognizer, SessionReadsWithEngineOneAndCodeOneSwitchesSpaces) {
  auto D = Page(250, 100, 200);
  DrawGlyph(*D, '0', 30, 40, 18, 23, 0);
  DrawGlyph(*D, '0', 30 + 3 * 25, 40, 18, 23, 0);
  E13B_SESSION S = nullptr;
  ASSERT_EQ(E13B_Init(nullptr, nullptr, &S), E13B_OK);
  ASSERT_EQ(E13B_SetParameter(S, E13B_PARAM_ENGINE, 1), E13B_OK);
  for (int Spaces : {1, 0}) {
    ASSERT_EQ(E13B_SetParameter(S, E13B_PARAM_RECOGNIZE_SPACES, Spaces), E13B_OK);
    ASSERT_EQ(E13B_Read(S, E13B_IMAGE(D->GetHandle()), 0), E13B_OK);
    int32_t Length = 0;
    ASSERT_EQ(E13B_ResultLineLength(S, 0, &Length), E13B_OK);
    std::string Chars(size_t(Length) + 1, '\0');
    ASSERT_EQ(E13B_ResultLineChars(S, 0, Chars.data()), E13B_OK);
    Chars.resize(size_t(Length));
    EXPECT_EQ(Chars, Spaces ? "0  0" : "00");
  }
  EXPECT_EQ(E13B_Done(S), E13B_OK);
}

// Two sample cheques whose code line is the darkest band of the page read exactly; on the
// others the band finder settles on denser printing of the cheque body.
TEST(MatrixRecognizer, ReadsTheSampleChequesWhoseCodeLineIsTheDarkestBand) {
  struct Case {
    const char* File;
    const char* Line;
  };
  for (const Case& C : {Case{"cheque-0005.bmp", "<7106078<145=0766:6039906552278054<"},
                        Case{"cheque-0008.bmp", ":854909483:06739337812<;0000007092;"}}) {
    std::ifstream In(std::string(HALVE13B_SOURCE_DIR) + "/samples/" + C.File, std::ios::binary);
    const std::vector<char> File{std::istreambuf_iterator<char>(In), {}};
    ASSERT_FALSE(File.empty()) << C.File;
    TDIB D;
    D.InitFromFilePointer(File.data(), File.size());
    EXPECT_EQ(Read(D, false).Text, C.Line) << C.File;
  }
}
