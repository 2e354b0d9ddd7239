#include "engine/template_recognizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "cheque_set.h"
#include "engine/HalvenmoricE13B.h"
#include "image/dibunit.h"

namespace {

const std::string kSamples = std::string(HALVE13B_SOURCE_DIR) + "/samples";

std::unique_ptr<TRecognizerResult> Results(const std::string& Codes, std::initializer_list<double> Confidences) {
  auto R = std::make_unique<TRecognizerResult>();
  auto C = Confidences.begin();
  for (size_t i = 0; i < Codes.size(); ++i, ++C)
    R->Add(std::string(1, Codes[i]), TRect{int32_t(i) * 10, 0, int32_t(i) * 10 + 5, 5}, *C);
  return R;
}

TEST(TemplateRecognizer, BestRunOfTheExpectedCount) {
  auto R = Results("abcd", {90, 95, 80, 99});  // sums 26500 and 27400
  KeepBestRun(*R, 3);
  EXPECT_EQ(R->AsString(), "bcd");
  auto Tie = Results("abcd", {90, 80, 90, 80});  // 17000, 17000, 17000: the first wins
  KeepBestRun(*Tie, 2);
  EXPECT_EQ(Tie->AsString(), "ab");
  auto Few = Results("ab", {10, 20});
  KeepBestRun(*Few, 3);
  EXPECT_EQ(Few->AsString(), "ab");
}

TEST(TemplateRecognizer, PatternCutsToTheFirstLeftmostMatch) {
  const std::string Default = "<[0-9]{7}<[0-9]{3}=[0-9]{4}:(([0-9]{16})|([0-9]{12}))<";
  const std::string Line = "<1234567<123=1234:123456789012<";
  std::initializer_list<double> C = {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50,
                                     50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50};
  auto R = Results("7;" + Line + "4", C);
  KeepPatternMatch(*R, Default);
  EXPECT_EQ(R->AsString(), Line);
  EXPECT_EQ(R->GetItem(0).Rect.Left, 20);  // the items themselves were kept
  auto None = Results("<12<", {1, 2, 3, 4});
  KeepPatternMatch(*None, Default);
  EXPECT_EQ(None->AsString(), "<12<");
  // An empty first match counts as none; an empty pattern keeps all.
  auto Empty = Results("ab1", {1, 2, 3});
  KeepPatternMatch(*Empty, "[0-9]*");
  EXPECT_EQ(Empty->AsString(), "ab1");
  KeepPatternMatch(*Empty, "");
  EXPECT_EQ(Empty->AsString(), "ab1");
  // Leftmost first, not longest.
  auto Alt = Results("xab", {1, 2, 3});
  KeepPatternMatch(*Alt, "a|ab");
  EXPECT_EQ(Alt->AsString(), "a");
  EXPECT_THROW(KeepPatternMatch(*Alt, "(["), EHalvenmoricException);
}

TEST(TemplateRecognizer, GlyphTemplatesAtTheWorkingResolution) {
  EXPECT_EQ(GlyphTemplateSize(100, 100, 150).X, 18);
  EXPECT_EQ(GlyphTemplateSize(100, 100, 150).Y, 21);
  EXPECT_EQ(GlyphTemplateSize(99, 101, 150).X, 17);
  EXPECT_EQ(GlyphTemplateSize(99, 101, 150).Y, 22);
  auto T = MakeGlyphTemplate(13, 100, 100, 150);
  EXPECT_EQ(T->PixelFormat(), pf8bit);
  EXPECT_EQ(T->Width(), 18u);
  EXPECT_EQ(T->Height(), 21u);
}

// A dot moved by the automatic deskew's shears is found again where it was.
TEST(TemplateRecognizer, PointsGoBackThroughTheDeskew) {
  for (double Angle : {-3.0, -1.0, 2.5}) {
    TDIB D;
    D.New(400, 200, pf8bit, 150, 150);
    D.BlankAll();
    for (int y = 150; y < 156; ++y)
      for (int x = 300; x < 306; ++x) D.ScanLine(y)[x] = 0;
    D.CorrectSkew(Angle, Angle, -1, true, false);
    double SX = 0, SY = 0, N = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 400; ++x) {
        const double Ink = 255 - D.ScanLine(y)[x];
        SX += Ink * x;
        SY += Ink * y;
        N += Ink;
      }
    double X = SX / N, Y = SY / N;
    PointBeforeDeskew(Angle, 400, 200, X, Y);
    EXPECT_NEAR(X, 302.5, 1.0) << Angle;
    EXPECT_NEAR(Y, 152.5, 1.0) << Angle;
  }
}

std::unique_ptr<TDIB> Sample(const std::string& File) {
  auto D = std::make_unique<TDIB>();
  D->LoadFromFile(kSamples + "/" + File);
  return D;
}

std::map<std::string, std::string> Truth() {
  std::map<std::string, std::string> T;
  std::ifstream In(kSamples + "/truth.tsv");
  std::string Line;
  while (std::getline(In, Line)) {
    std::istringstream Fields(Line);
    std::string File, Code;
    std::getline(Fields, File, '\t');
    std::getline(Fields, Code, '\t');
    T[File] = Code;
  }
  return T;
}

// Every rectangle holds ink of the host's image: the boxes sit on the characters.
void ExpectBoxesOnInk(const TDIB& Host, const TRecognizerResult& R) {
  for (int32_t i = 0; i < R.Count(); ++i) {
    const TRect Box = R.GetItem(i).Rect;
    int64_t Dark = 0;
    for (int y = std::max(0, Box.Top); y <= std::min<int>(Host.Height() - 1, Box.Bottom); ++y)
      for (int x = std::max(0, Box.Left); x <= std::min<int>(Host.Width() - 1, Box.Right); ++x)
        Dark += Host.GetPixelGray(x, y, gcWeighed) < 128;
    const int64_t Area = int64_t(Box.Right - Box.Left + 1) * (Box.Bottom - Box.Top + 1);
    EXPECT_GT(Dark * 100, Area * 15) << "box " << i;
  }
}

TEST(TemplateRecognizer, ReadsAndPlacesBoxesOnTheHostImage) {
  const auto T = Truth();
  // 300 dpi bitonal turned by 3 degrees, 200 dpi grey; then dark scan borders around a grey
  // page turned by 1.5 degrees and a bitonal one turned by 0.8: the border must neither decide
  // the skew nor pass for the code line.
  for (const char* File : {"cheque-0007.bmp", "cheque-0001.bmp", "cheque-0003.bmp", "cheque-0009.bmp"}) {
    SCOPED_TRACE(File);
    auto Host = Sample(File);
    TE13BNewRecognizer Engine;
    Engine.Execute(*Host);
    EXPECT_EQ(Engine.Result().AsString(), T.at(File));
    ExpectBoxesOnInk(*Host, Engine.Result());
  }
}

// The same picture in another format: 32 bits from 24 byte for byte, 15 bits with the words of
// the 16-bit conversion (both pack five bits a channel), the others by conversion.
std::unique_ptr<TDIB> InFormat(const TDIB& Colour, TPixelFormat Format) {
  auto D = Colour.Duplicate();
  D->SetPixelFormat(Format == pf32bit ? pf24bit : Format == pf15bit ? pf16bit : Format);
  if (Format != pf32bit && Format != pf15bit) return D;
  auto Other = std::make_unique<TDIB>();
  Other->New(int32_t(D->Width()), int32_t(D->Height()), Format, D->XResolution(), D->YResolution());
  const size_t From = Format == pf32bit ? 3 : 2, To = Format == pf32bit ? 4 : 2;
  for (int32_t y = 0; y < int32_t(D->Height()); ++y)
    for (size_t x = 0; x < D->Width(); ++x) std::memcpy(Other->ScanLine(y) + x * To, D->ScanLine(y) + x * From, From);
  return Other;
}

TEST(TemplateRecognizer, TiltedChequesReadAlikeInEveryFormat) {
  // A clean colour cheque at 300 dpi turned by 3 degrees: unless it is straightened, the code
  // line leaves its band.
  cheques::Options Fixed;
  Fixed.Dpi = 300;
  Fixed.Pixels = cheques::Format::Colour;
  Fixed.Rotation = 3.0;
  Fixed.Clean();
  const cheques::Cheque Cheque = cheques::MakeCheque(5, Fixed);
  ASSERT_EQ(Cheque.Image->PixelFormat(), pf24bit);
  TE13BNewRecognizer Engine;
  Engine.Execute(*Cheque.Image);
  const std::string Colour = Engine.Result().AsString();
  EXPECT_EQ(Colour, Cheque.Line);
  for (TPixelFormat Format : {pf4bit, pf15bit, pf16bit, pf32bit, pf8bit}) {
    auto Host = InFormat(*Cheque.Image, Format);
    ASSERT_EQ(Host->PixelFormat(), Format);
    Engine.Result().Clear();
    Engine.Execute(*Host);
    EXPECT_EQ(Engine.Result().AsString(), Colour) << "format " << Format;
  }
}

TEST(TemplateRecognizer, UnequalResolutionsAndSymbols) {
  // The 200-dpi cheque stretched to 300 dpi across only.
  auto Host = Sample("cheque-0001.bmp");
  Host->Scale(int32_t(Host->Width()) * 3 / 2, int32_t(Host->Height()), true);
  Host->SetXResolution(300);
  TE13BNewRecognizer Engine;
  Engine.SetSymbol1(u'T');
  Engine.SetSymbol2(u'A');
  Engine.SetSymbol3(u'U');
  Engine.SetSymbol4(u'D');
  Engine.Execute(*Host);
  std::string Expected = Truth().at("cheque-0001.bmp");
  for (char& C : Expected) C = C == ':' ? 'T' : C == ';' ? 'A' : C == '<' ? 'U' : C == '=' ? 'D' : C;
  EXPECT_EQ(Engine.Result().AsString(), Expected);
  ExpectBoxesOnInk(*Host, Engine.Result());
}

TEST(TemplateRecognizer, PalettesAreReadAsTheirGreys) {
  const auto T = Truth();
  // The same bitonal page with index 0 white reads as the page itself (at its own 200 dpi,
  // since scaling a 1-bit image breaks ties towards index 0).
  auto Mono = Sample("cheque-0008.bmp");
  TE13BNewRecognizer Engine;
  Engine.SetMaxResolution(200);
  Engine.Execute(*Mono);
  const std::string Plain = Engine.Result().AsString();
  Mono->InvertPaletteAnPixels();
  ASSERT_EQ(Mono->GetWhiteValue(), 0);
  Engine.Result().Clear();
  Engine.Execute(*Mono);
  EXPECT_EQ(Engine.Result().AsString(), Plain);
  EXPECT_GE(Plain.size(), 30u);
  Engine.SetMaxResolution(150);
  auto Grey = Sample("cheque-0001.bmp");
  Grey->InvertPaletteAnPixels();
  Engine.Result().Clear();
  Engine.Execute(*Grey);
  EXPECT_EQ(Engine.Result().AsString(), T.at("cheque-0001.bmp"));
}

TEST(TemplateRecognizer, CodeLinesAtTheImageEdges) {
  const auto T = Truth();
  auto Host = Sample("cheque-0001.bmp");
  TE13BNewRecognizer Engine;
  Engine.Execute(*Host);
  ASSERT_GT(Engine.Result().Count(), 2);
  const TRect First = Engine.Result().GetItem(0).Rect;
  const TRect Last = Engine.Result().GetItem(Engine.Result().Count() - 1).Rect;
  // Cut at the first character's left edge: its window reaches outside the image, whose
  // columns count as gaps; and cut just above the characters, so that the correlation windows
  // of the upper rows would reach above row 0.
  auto Edge = Host->GetSubImage(TRect{First.Left + 1, First.Top - 2, Last.Right + 40, int32_t(Host->Height()) - 1}, false);
  Engine.Result().Clear();
  Engine.Execute(*Edge);
  const std::string Line = T.at("cheque-0001.bmp");
  const std::string Read = Engine.Result().AsString();
  EXPECT_GE(Read.size(), Line.size() - 2) << Read;
  EXPECT_NE(Line.find(Read.substr(2)), std::string::npos) << Read;
  for (int32_t i = 0; i < Engine.Result().Count(); ++i) {
    const TRect R = Engine.Result().GetItem(i).Rect;
    EXPECT_LT(R.Left, int32_t(Edge->Width()));
    EXPECT_LT(R.Top, int32_t(Edge->Height()));
  }
}

}  // namespace
