/*
 * Tests the text format of prototype sets and items: loading from memory streams and files, saving
 * back byte for byte, the refusals for wrong line counts, bad number formatting and sizes that do
 * not fit, plus distance and bitmap export. The helpers turn literals into string lists or memory
 * streams and read the embedded "E13B" resource as text. Message turns a raised exception into its
 * text so tests can compare exact messages. SeparatorScope sets the process-wide decimal separator
 * for one test and puts the old one back, because parsing and saving follow that separator.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "engine/HalvenmoricE13B.h"
#include "image/dibunit.h"
#include "platform/resources.h"
#include "rtl/exceptions.h"

namespace {

rtl::TStringList Lines(std::initializer_list<const char*> Text) {
  rtl::TStringList L;
  for (const char* Line : Text) L.Add(Line);
  return L;
}

// Loads through the same stream path as the resource, so the parser sees exactly these bytes, line
// endings included.
void LoadText(TPrototypes& P, const std::string& Text) {
  rtl::TReadOnlyMemoryStream S(Text.data(), int64_t(Text.size()));
  P.LoadFromStream(S);
}

// E is used unchecked, so the "E13B" resource must be linked into the test binary.
std::string EmbeddedText() {
  const auto* E = platform::FindResource("E13B", "USERDATA");
  return std::string(reinterpret_cast<const char*>(E->Data), E->Size);
}

// Only std::exception and its subclasses are caught; the placeholder text makes a missing throw
// fail with a readable mismatch.
std::string Message(const std::function<void()>& F) {
  try {
    F();
  } catch (const std::exception& E) {
    return E.what();
  }
  return "(nothing raised)";
}

// Restores the decimal separator however a test ends.
struct SeparatorScope {
  explicit SeparatorScope(char S) : Old(rtl::DecimalSeparator()) { rtl::SetDecimalSeparator(S); }
  ~SeparatorScope() { rtl::SetDecimalSeparator(Old); }
  char Old;
};

}  // namespace

TEST(Prototypes, EmbeddedSetHasFourteenSevenByNinePrototypes) {
  TPrototypes P;
  LoadText(P, EmbeddedText());
  ASSERT_EQ(P.Count(), 14);
  EXPECT_EQ(P.Columns(), 7);
  EXPECT_EQ(P.Rows(), 9);
  std::string Codes;
  for (int32_t i = 0; i < P.Count(); ++i) {
    Codes += P.GetItem(i).ASCII();
    EXPECT_EQ(P.GetItem(i).Columns(), 7);
    EXPECT_EQ(P.GetItem(i).Rows(), 9);
  }
  EXPECT_EQ(Codes, E13BClassCodes);
  const TPrototypeItem& Zero = P.GetItem(0);
  EXPECT_EQ(Zero.GetMatrix(0, 0), 0.5);
  EXPECT_EQ(Zero.GetMatrix(1, 0), 1.0);
  EXPECT_EQ(Zero.GetMatrix(1, 1), 0.1);
  EXPECT_EQ(Zero.GetMatrix(3, 4), 0.0);
  EXPECT_EQ(P.GetItem(13).GetMatrix(6, 3), 1.0);  // "=" row 4: XX.XX.X
  EXPECT_EQ(P.GetItem(13).GetMatrix(5, 3), 0.0);
}

// Saving writes numbers with the current separator, so the comma scope is what lets the output
// match the embedded bytes.
TEST(Prototypes, SavingTheEmbeddedSetGivesItsBytesBack) {
  SeparatorScope Comma(',');
  TPrototypes P;
  LoadText(P, EmbeddedText());
  rtl::TMemoryStream Out;
  P.SaveToStream(Out);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Out.Memory()), size_t(Out.Size())), EmbeddedText());
}

// The first block ends in CRLF and the second in lone LF; both items are 2 columns by 1 row, and
// so is the set.
TEST(Prototypes, LastBlockWithoutEmptyLineAndLoneLineFeeds) {
  TPrototypes P;
  LoadText(P, "A\r\n2\r\n1\r\n0,50 1,00 \r\n\r\nB\n2\n1\n0.25 0.75 \n");
  ASSERT_EQ(P.Count(), 2);
  EXPECT_EQ(P.GetItem(1).ASCII(), "B");
  EXPECT_EQ(P.GetItem(1).GetMatrix(1, 0), 0.75);
  EXPECT_EQ(P.Columns(), 2);
  EXPECT_EQ(P.Rows(), 1);
  // A last line without a line feed is dropped: here it makes the block one line short.
  EXPECT_EQ(Message([&] { LoadText(P, "C\r\n1\r\n1\r\n0,50 "); }), "Bad number of text lines !");
}

// The second load adds A and then fails on the trailing empty block; P keeps what it had read
// rather than being emptied.
TEST(Prototypes, EmptyStreamOrEmptyBlockRaisesTheListError) {
  TPrototypes P;
  EXPECT_THROW(LoadText(P, ""), rtl::EListError);
  EXPECT_THROW(LoadText(P, "A\r\n1\r\n1\r\n1,00 \r\n\r\n\r\n"), rtl::EListError);
  EXPECT_EQ(P.Count(), 2);  // what was read before the failure stays
}

// A block is code, columns, rows, then one line per row: the first case declares 2 rows but gives
// one, the second declares 1 but gives two.
TEST(PrototypeItem, ImportRefusesWrongLineCounts) {
  TPrototypeItem Item(9, 7);
  EXPECT_EQ(Message([&] { Item.ImportFromText(Lines({"1", "2", "2", "1,00 1,00 "})); }),
            "Bad number of text lines !");
  EXPECT_EQ(Message([&] { Item.ImportFromText(Lines({"1", "2", "1", "1,00 1,00 ", "1,00 "})); }),
            "Bad number of text lines !");
  EXPECT_THROW(Item.ImportFromText(Lines({"1", "x", "1", "1 "})), rtl::EConvertError);
}

// With the default separator both "0.50" and "0,50" read as 0.5; "-1,00" reads as 1.0 and "2a5" as
// 25, while a doubled space or a second separator is refused.
TEST(PrototypeItem, NumberRules) {
  TPrototypeItem Item(9, 7);
  Item.ImportFromText(Lines({"n", "4", "1", "0.50 0,50 -1,00 2a5"}));
  EXPECT_EQ(Item.GetMatrix(0, 0), 0.5);
  EXPECT_EQ(Item.GetMatrix(1, 0), 0.5);
  EXPECT_EQ(Item.GetMatrix(2, 0), 1.0);  // the minus sign is dropped
  EXPECT_EQ(Item.GetMatrix(3, 0), 25.0);  // the last character ends the last number
  EXPECT_EQ(Message([&] { Item.ImportFromText(Lines({"n", "2", "1", "1,00  1,00 "})); }),
            "Bad digit formatting in text lines !");
  EXPECT_THROW(Item.ImportFromText(Lines({"n", "1", "1", "1,0,0 "})), rtl::EConvertError);
}

// Under a comma separator the same "0.50" that loaded before no longer converts.
TEST(PrototypeItem, CommaLocaleRefusesPoints) {
  SeparatorScope Comma(',');
  TPrototypeItem Item(9, 7);
  Item.ImportFromText(Lines({"n", "1", "1", "0,50 "}));
  EXPECT_EQ(Item.GetMatrix(0, 0), 0.5);
  EXPECT_THROW(Item.ImportFromText(Lines({"n", "1", "1", "0.50 "})), rtl::EConvertError);
}

TEST(PrototypeItem, BlocksThatDoNotFitTheCellsAreRefused) {
  TPrototypeItem Item(9, 7);  // 63 cells
  Item.SetASCII("k");
  // 8 x 9 = 72 cells: nothing is stored and the item keeps its size and code.
  std::vector<std::string> Block = {"x", "8", "9"};
  for (int i = 0; i < 9; ++i) Block.push_back("1,00 1,00 1,00 1,00 1,00 1,00 1,00 1,00 ");
  rtl::TStringList Text;
  for (const auto& L : Block) Text.Add(L);
  EXPECT_EQ(Message([&] { Item.ImportFromText(Text); }), "Bad number of text lines !");
  EXPECT_EQ(Item.Columns(), 7);
  EXPECT_EQ(Item.Rows(), 9);
  EXPECT_EQ(Item.ASCII(), "k");
  // A row with more numbers than Columns.
  EXPECT_EQ(Message([&] { Item.ImportFromText(Lines({"x", "2", "1", "1,00 1,00 1,00 "})); }),
            "Bad digit formatting in text lines !");
  // A set's first prototypes have 16 x 16 cells.
  TPrototypes P;
  // 17 columns do not fit the 16 x 16 item that a new set starts with.
  EXPECT_EQ(Message([&] { LoadText(P, "w\r\n17\r\n16\r\n"); }), "Bad number of text lines !");
  EXPECT_EQ(P.GetItem(0).Columns(), 16);
}

// The second export line is the column count (3) and the third the row count (2); 0.125 is written
// as "0.12" and 0.994 as "0.99", hence the 0.0051 tolerance.
TEST(PrototypeItem, ExportAndImportAgreeToTwoDecimals) {
  TPrototypeItem A(2, 3);
  A.SetASCII(":");
  const double Values[] = {0.0, 0.125, 0.5, 1.0, 0.333, 0.994};
  for (int i = 0; i < 6; ++i) A.SetMatrix(i % 3, i / 3, Values[i]);
  rtl::TStringList Text;
  A.ExportToText(Text);
  ASSERT_EQ(Text.Count(), 5);
  EXPECT_EQ(Text.Strings(0), ":");
  EXPECT_EQ(Text.Strings(1), "3");
  EXPECT_EQ(Text.Strings(2), "2");
  EXPECT_EQ(Text.Strings(3), "0.00 0.12 0.50 ");
  TPrototypeItem B(2, 3);
  B.ImportFromText(Text);
  EXPECT_EQ(B.ASCII(), ":");
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(B.GetMatrix(i % 3, i / 3), Values[i], 0.0051);
}

TEST(PrototypeItem, CalcDistance) {
  TPrototypeItem Zeros(9, 7), Ones(9, 7), Small(3, 3);
  for (int x = 0; x < 7; ++x)
    for (int y = 0; y < 9; ++y) Ones.SetMatrix(x, y, 1.0);
  EXPECT_EQ(Ones.CalcDistance(Ones), 0.0);
  // Each of the 63 cells differs by exactly 1, so the distance is 63.
  EXPECT_EQ(Zeros.CalcDistance(Ones), 63.0);
  EXPECT_EQ(Message([&] { Zeros.CalcDistance(Small); }), "Different matrix size !");
}

// Grey is 255 minus the rounded cell value times 255: a corner cell of 0.5 gives 255 - 128 = 127,
// a cell of 1.0 gives 0 and a cell of 0.0 gives 255.
TEST(PrototypeItem, ExportToBmpOfTheZero) {
  TPrototypes P;
  LoadText(P, EmbeddedText());
  auto Image = P.GetItem(0).ExportToBmp();
  EXPECT_EQ(Image->PixelFormat(), pf8bit);
  EXPECT_EQ(Image->Width(), 7u);
  EXPECT_EQ(Image->Height(), 9u);
  EXPECT_EQ(Image->XResolution(), 96);
  for (auto [x, y] : {std::pair{0, 0}, {6, 0}, {0, 8}, {6, 8}}) EXPECT_EQ(Image->GetPixelValue(x, y), 127);
  EXPECT_EQ(Image->GetPixelValue(0, 4), 0);
  EXPECT_EQ(Image->GetPixelValue(3, 0), 0);
  EXPECT_EQ(Image->GetPixelValue(3, 4), 255);
  EXPECT_EQ(Image->GetPixelValue(1, 1), 255 - 26);  // Round(0.1 x 255) = 26
}

TEST(Prototypes, FileRoundTrip) {
  // mkstemp creates a unique empty file; its descriptor is closed so SaveToFile can open the file
  // again by name.
  char Name[] = "/tmp/prototypesXXXXXX";
  const int Fd = mkstemp(Name);
  ASSERT_GE(Fd, 0);
  close(Fd);
  TPrototypes A, B;
  LoadText(A, EmbeddedText());
  A.SaveToFile(Name);
  B.LoadFromFile(Name);
  // The file is removed before the assertions, so a failing check does not leave it behind.
  std::remove(Name);
  ASSERT_EQ(B.Count(), 14);
  for (int32_t i = 0; i < 14; ++i) EXPECT_EQ(A.GetItem(i).CalcDistance(B.GetItem(i)), 0.0);
  EXPECT_THROW(B.LoadFromFile("/nonexistent/prototypes.txt"), rtl::EFOpenError);
}
