/*
 * Unit tests for the recognizer result list and for the recognizers built on TVirtualRecognizer.
 * They cover adding, sorting, deleting and reading back characters with their rectangles and
 * confidences. They also cover bounds errors, default settings, the mapping of the four E13B
 * symbols to output bytes, and that Execute leaves its image as it was. The helpers build
 * rectangles that differ only in their left edge, so the order after a sort can be read back as a
 * list of lefts.
 */
#include "engine/HalvenmoricE13B.h"

#include <gtest/gtest.h>

#include "image/dibunit.h"
#include "rtl/exceptions.h"

namespace {

// Every rectangle has top 5, bottom 20 and a width of 10 (Left to Left + 9), so only Left tells
// items apart: At(30) is {30, 5, 39, 20}.
TRect At(int32_t Left) { return TRect{Left, 5, Left + 9, 20}; }

// Collects the left edges in list order, so one EXPECT can check the whole order after SortByX or
// Delete.
std::vector<int32_t> Lefts(const TRecognizerResult& R) {
  std::vector<int32_t> L;
  for (int32_t i = 0; i < R.Count(); ++i) L.push_back(R.GetItem(i).Rect.Left);
  return L;
}

}  // namespace

TEST(RecognizerResult, EmptyList) {
  TRecognizerResult R;
  EXPECT_EQ(R.Count(), 0);
  EXPECT_EQ(R.AsString(), "");
  // An empty list reports 100 as its minimum confidence, the same value as the cap tested below.
  EXPECT_EQ(R.MinConfidence(), 100.0);
  R.Clear();
  EXPECT_EQ(R.Count(), 0);
}

TEST(RecognizerResult, AddKeepsOrderAndFields) {
  TRecognizerResult R;
  EXPECT_EQ(R.Add("1", At(30), 90.5), 0);
  EXPECT_EQ(R.Add("?", At(10), 0), 1);
  EXPECT_EQ(R.Add(" ", At(20), 100), 2);
  EXPECT_EQ(R.AsString(), "1? ");
  EXPECT_EQ(R.GetItem(0).Code, "1");
  EXPECT_EQ(R.GetItem(0).Rect, At(30));
  EXPECT_EQ(R.GetItem(0).Confidence, 90.5);
  // The minimum is the 0 of the "?" added second, not the confidence of the first or the last
  // item.
  EXPECT_EQ(R.MinConfidence(), 0.0);
}

TEST(RecognizerResult, MinConfidenceNeverAbove100) {
  TRecognizerResult R;
  // MinConfidence never reports more than 100: the two items at 150 and 101 give 100, and only the
  // 99.5 added next lowers it.
  R.Add("1", At(0), 150);
  R.Add("2", At(1), 101);
  EXPECT_EQ(R.MinConfidence(), 100.0);
  R.Add("3", At(2), 99.5);
  EXPECT_EQ(R.MinConfidence(), 99.5);
}

TEST(RecognizerResult, SortByXAndDelete) {
  TRecognizerResult R;
  R.Add("a", At(30), 1);
  R.Add("b", At(10), 2);
  R.Add("c", At(20), 3);
  R.SortByX();
  EXPECT_EQ(Lefts(R), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(R.AsString(), "bca");
  R.Delete(0);
  EXPECT_EQ(R.AsString(), "ca");
  EXPECT_EQ(Lefts(R), (std::vector<int32_t>{20, 30}));
  R.Clear();
  EXPECT_EQ(R.Count(), 0);
}

TEST(RecognizerResult, IndexOutsideTheListRaisesTheListError) {
  TRecognizerResult R;
  R.Add("1", At(0), 1);
  // -1 and 1 lie on either side of the one valid index 0; the message carries the bad index, e.g.
  // "List index out of bounds (-1)".
  for (int32_t Bad : {-1, 1}) {
    try {
      R.GetItem(Bad);
      FAIL();
    } catch (const rtl::EListError& E) {
      EXPECT_EQ(std::string(E.what()), "List index out of bounds (" + std::to_string(Bad) + ")");
    }
    EXPECT_THROW(R.Delete(Bad), rtl::EListError);
  }
  // Neither the failing GetItem nor the failing Delete removed the single item.
  EXPECT_EQ(R.Count(), 1);
}

TEST(VirtualRecognizer, DefaultsAndAbstractExecute) {
  TVirtualRecognizer Base;
  EXPECT_EQ(Base.ExpectedCharacters(), 0);
  EXPECT_EQ(Base.Symbol1(), u':');
  EXPECT_EQ(Base.Symbol2(), u';');
  EXPECT_EQ(Base.Symbol3(), u'<');
  EXPECT_EQ(Base.Symbol4(), u'=');
  EXPECT_EQ(Base.RegExp(), "");
  EXPECT_EQ(Base.Result().Count(), 0);
  TDIB Image;
  // A 4x4 8-bit image is enough to reach Execute, which on the base class raises EAbstractError.
  Image.New(4, 4, pf8bit, 100, 100);
  try {
    Base.Execute(Image);
    FAIL();
  } catch (const rtl::EAbstractError& E) {
    EXPECT_STREQ(E.what(), "Abstract Error");
  }
}

TEST(VirtualRecognizer, OutputCodeReplacesTheFourSymbolsByOneByte) {
  TVirtualRecognizer R;
  // With the default symbols, ':' maps to itself.
  EXPECT_EQ(R.OutputCode(":"), ":");
  R.SetSymbol1(u'A');
  R.SetSymbol2(u'B');
  // OutputCode swaps ':' ';' '<' '=' for symbols 1 to 4 as one byte each: 0xE9 comes out as that
  // byte, while 0x263A has no one-byte form and becomes '?'. Other codes pass through unchanged.
  R.SetSymbol3(0xE9);    // one byte above 127
  R.SetSymbol4(0x263A);  // no 8-bit form
  EXPECT_EQ(R.OutputCode(":"), "A");
  EXPECT_EQ(R.OutputCode(";"), "B");
  EXPECT_EQ(R.OutputCode("<"), "\xE9");
  EXPECT_EQ(R.OutputCode("="), "?");
  EXPECT_EQ(R.OutputCode("7"), "7");
  EXPECT_EQ(R.OutputCode("?"), "?");
}

TEST(Recognizers, Defaults) {
  TE13BNewRecognizer T;
  // The template recognizer defaults to 35 characters, 150 dpi and analysis of all colour
  // channels; the matrix recognizer expects no count, reads spaces and starts with no prototypes.
  EXPECT_EQ(T.ExpectedCharacters(), 35);
  EXPECT_EQ(T.MaxResolution(), 150);
  EXPECT_TRUE(T.MultiSpectralAnalysis());
  EXPECT_EQ(T.RegExp(), "");
  TMatrixRecognizer M;
  EXPECT_EQ(M.ExpectedCharacters(), 0);
  EXPECT_TRUE(M.RecognizeSpaces());
  EXPECT_EQ(M.Prototypes().Count(), 0);
  EXPECT_EQ(M.Symbol1(), u':');
}

TEST(Recognizers, ReadsLeaveTheImageAlone) {
  TDIB Image;
  Image.New(20, 10, pf8bit, 200, 200);
  Image.FillAll(0x80);
  TE13BNewRecognizer T;
  TMatrixRecognizer M;
  // Both recognizers run through the base pointer on a uniform 0x80 image; the pixel and the width
  // are unchanged afterwards, so Execute only reads.
  TVirtualRecognizer* Both[] = {&T, &M};
  for (TVirtualRecognizer* R : Both) {
    R->Execute(Image);
    EXPECT_EQ(Image.GetPixelValue(3, 3), 0x80);
    EXPECT_EQ(Image.Width(), 20u);
  }
}
