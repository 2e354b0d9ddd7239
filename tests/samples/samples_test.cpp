// The sample cheques: their truth table must describe the images, and the default engine must
// read every code line exactly, also turned; and cheques made harder from a sample: a scanner
// border close under the line, turned print above it, 15- and 16-bit pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cheque_set.h"
#include "engine/HalvenmoricE13B.h"
#include "halve13b.h"
#include "image/dibunit.h"
#include "layout.h"

namespace {

namespace fs = std::filesystem;

const std::string kSamples = std::string(HALVE13B_SOURCE_DIR) + "/samples";

cheques::Layout LayoutOf(const std::string& Conditions) {
  const std::string First = Conditions.substr(0, Conditions.find(','));
  return First == "us" ? cheques::Layout::US
         : First == "default12" ? cheques::Layout::Default12
                                : cheques::Layout::Default16;
}

bool Has(const std::string& Conditions, const std::string& Name) {
  return ("," + Conditions + ",").find("," + Name + ",") != std::string::npos;
}

TEST(Samples, TruthTableDescribesEveryImage) {
  const auto Rows = cheques::ReadTruth(kSamples + "/truth.tsv");
  ASSERT_GE(Rows.size(), 12u);
  std::set<std::string> Listed;
  for (const auto& Row : Rows) {
    SCOPED_TRACE(Row.File);
    Listed.insert(Row.File);
    EXPECT_TRUE(cheques::FitsLayout(Row.Line, LayoutOf(Row.Conditions))) << Row.Line;
    std::ifstream In(kSamples + "/" + Row.File, std::ios::binary);
    const std::vector<char> File{std::istreambuf_iterator<char>(In), {}};
    ASSERT_FALSE(File.empty());
    TDIB D;
    D.InitFromFilePointer(File.data(), File.size());
    EXPECT_TRUE(Has(Row.Conditions, std::to_string(D.XResolution()) + "dpi")) << Row.Conditions;
    EXPECT_EQ(D.XResolution(), D.YResolution());
    const TPixelFormat Expected = Has(Row.Conditions, "colour") ? pf24bit
                                  : Has(Row.Conditions, "grey") ? pf8bit
                                                                : pf1bit;
    EXPECT_EQ(D.PixelFormat(), Expected);
    // About 6 by 2.75 inches.
    EXPECT_NEAR(double(D.Width()) / D.XResolution(), 6.0, 0.5);
    EXPECT_NEAR(double(D.Height()) / D.YResolution(), 2.75, 0.3);
  }
  for (const auto& Entry : fs::directory_iterator(kSamples))
    if (Entry.path().extension() == ".bmp") {
      EXPECT_TRUE(Listed.count(Entry.path().filename().string())) << Entry.path();
    }
}

// Reads a sample as a host does, through the C interface: E13B_Init, E13B_LoadImage of the
// file, E13B_Read, E13B_ResultLineLength and E13B_ResultLineChars, then E13B_FreeImage and
// E13B_Done.
std::string ReadAsHost(const std::string& File) {
  E13B_SESSION Session = 0;
  EXPECT_EQ(E13B_Init(nullptr, nullptr, &Session), E13B_OK);
  const E13B_IMAGE Image = E13B_LoadImage(Session, (kSamples + "/" + File).c_str());
  EXPECT_NE(Image, E13B_ERROR_LOAD);
  EXPECT_EQ(E13B_Read(Session, Image, 0), E13B_OK);
  int32_t Length = 0;
  EXPECT_EQ(E13B_ResultLineLength(Session, 0, &Length), E13B_OK);
  std::string Chars(size_t(std::max(Length, 0)) + 1, '\0');
  if (Length > 0) {
    EXPECT_EQ(E13B_ResultLineChars(Session, 0, Chars.data()), E13B_OK);
  }
  Chars.resize(size_t(std::max(Length, 0)));
  E13B_FreeImage(Session, Image);
  EXPECT_EQ(E13B_Done(Session), E13B_OK);
  return Chars;
}

// The sample turned by Degrees inside its own frame, the uncovered corners in the colour of its
// top-left pixel (paper, or the dark border of a bordered scan).
std::string ReadTurned(const std::string& File, double Degrees) {
  TDIB D;
  D.LoadFromFile(kSamples + "/" + File);
  D.Rotate(Degrees, false, D.GetPixelValue(0, 0));
  TE13BNewRecognizer Engine;
  Engine.Execute(D);
  return Engine.Result().AsString();
}

class SampleRead : public testing::TestWithParam<int> {};

// Each cheque reads exactly at its own resolution and when turned: by 1.5 and 3 degrees either
// way when it lies straight, by 1.5 when it is already turned, so that no page lies more than
// about 3 degrees off.
TEST_P(SampleRead, DefaultEngineReadsTheLineExactly) {
  const auto Rows = cheques::ReadTruth(kSamples + "/truth.tsv");
  ASSERT_LT(size_t(GetParam()), Rows.size());
  const auto& Row = Rows[size_t(GetParam())];
  SCOPED_TRACE(Row.File);
  const bool Turned = Row.Conditions.find("rot") != std::string::npos;
  std::vector<double> Angles{0.0, -1.5, 1.5};
  if (!Turned) Angles.insert(Angles.end(), {-3.0, 3.0});
  for (double Angle : Angles) {
    SCOPED_TRACE(Angle);
    const std::string Read = Angle == 0.0 ? ReadAsHost(Row.File) : ReadTurned(Row.File, Angle);
    EXPECT_EQ(Read, Row.Line);
  }
}

INSTANTIATE_TEST_SUITE_P(Cheques, SampleRead, testing::Range(0, 12));

std::string ReadImage(TDIB& D) {
  TE13BNewRecognizer Engine;
  Engine.Execute(D);
  return Engine.Result().AsString();
}

const std::string kLevelCheque = "cheque-0001.bmp";  // grey, 200 dpi, level
const std::string kLevelLine = "<2050180<964=4269:3450720107014244<";

// The lowest row that holds ink of a grey image.
int32_t LowestInkRow(const TDIB& D) {
  for (int32_t y = int32_t(D.Height()) - 1; y >= 0; --y)
    for (int32_t x = 0; x < int32_t(D.Width()); ++x)
      if (D.GetPixelValue(x, y) < 128) return y;
  return -1;
}

TEST(SampleImages, DarkBorderTwoPixelsBelowTheLineLeavesItsCharacters) {
  TDIB D;
  D.LoadFromFile(kSamples + "/" + kLevelCheque);
  ASSERT_EQ(D.PixelFormat(), pf8bit);
  const int32_t Ink = LowestInkRow(D);
  ASSERT_GT(Ink, int32_t(D.Height()) - 60);
  // A scanner border from the bottom edge up to two rows below the characters: the border
  // cleaning leaves the characters, and the border's rows in the finder's strip are not taken
  // for side bars, so the whole line is read.
  D.FillRect(TRect{0, Ink + 3, int32_t(D.Width()) - 1, int32_t(D.Height()) - 1}, 25);
  EXPECT_EQ(ReadImage(D), kLevelLine);
}

TEST(SampleImages, TurnedPrintAboveTheBandDoesNotTurnALevelLine) {
  // Thick printed lines turned by 4 degrees over the upper page, away from the bottom 5/8 inch
  // and the rise of a turned line: the code line lies level and must be read as it lies.
  TDIB D;
  D.LoadFromFile(kSamples + "/" + kLevelCheque);
  const int32_t W = int32_t(D.Width());
  const double Rise = std::tan(4.0 * 3.141592653589793 / 180) * W;
  for (int32_t y0 = 20; y0 <= 150; y0 += 26)
    for (int32_t t = 0; t < 4; ++t) D.DrawLine(0, y0 + t, W - 1, y0 + t + int32_t(std::lround(Rise)), 0);
  EXPECT_EQ(ReadImage(D), kLevelLine);
}

TEST(SampleImages, FifteenAndSixteenBitChequesRead) {
  TDIB Grey;
  Grey.LoadFromFile(kSamples + "/" + kLevelCheque);
  for (TPixelFormat Format : {pf15bit, pf16bit}) {
    SCOPED_TRACE(Format);
    TDIB D;
    D.New(int32_t(Grey.Width()), int32_t(Grey.Height()), Format, Grey.XResolution(), Grey.YResolution());
    ASSERT_EQ(D.PixelFormat(), Format);
    for (int32_t y = 0; y < int32_t(Grey.Height()); ++y)
      for (int32_t x = 0; x < int32_t(Grey.Width()); ++x) {
        const uint32_t V5 = uint32_t(Grey.GetPixelValue(x, y)) >> 3;
        D.SetPixelValue(x, y, int32_t(V5 | (V5 << 5) | (V5 << 10)));
      }
    EXPECT_EQ(ReadImage(D), kLevelLine);
  }
}

}  // namespace
