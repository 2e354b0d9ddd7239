#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "analysis/messages.h"
#include "image/blob_list.h"
#include "image/dibunit.h"

namespace {

namespace fs = std::filesystem;

// A white 8-bit image; Ink(x, y) true paints black.
template <class F>
std::unique_ptr<TDIB> Page(int32_t W, int32_t H, F Ink) {
  auto D = std::make_unique<TDIB>();
  D->New(W, H, pf8bit, 150, 150);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) D->ScanLine(y)[x] = Ink(x, y) ? 0 : 255;
  return D;
}

bool SameRect(const TRect& A, const TRect& B) {
  return A.Left == B.Left && A.Top == B.Top && A.Right == B.Right && A.Bottom == B.Bottom;
}
#define EXPECT_RECT(A, L, T, R, B) EXPECT_TRUE(SameRect(A, TRect{L, T, R, B})) << (A).Left << "," << (A).Top << "," << (A).Right << "," << (A).Bottom

// A folder of its own under the build tree for the diagnostic files.
class DiagnosticsFolderFixture : public ::testing::Test {
protected:
  void SetUp() override {
    Old = DiagnosticsFolder();
    Folder = fs::temp_directory_path() / ("halve13b-diag-" + std::to_string(getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Folder);
    SetDiagnosticsFolder(Folder.string());
  }
  void TearDown() override {
    SetDiagnosticsFolder(Old);
    fs::remove_all(Folder);
  }
  std::string Old;
  fs::path Folder;
};

TEST(FindCodeline, WindowsAndWinners) {
  // Rows 10..14 and 30..34 hold equal ink: the upper band wins.
  auto D = Page(20, 50, [](int x, int y) { return x < 10 && ((y >= 10 && y <= 14) || (y >= 30 && y <= 34)); });
  EXPECT_RECT(D->FindCodeline(TRect{0, 0, 19, 49}, 5, true), 0, 10, 19, 15);
  // A wider ink stretch below wins over the equal-height one above.
  D->ScanLine(32)[15] = 0;
  EXPECT_RECT(D->FindCodeline(TRect{0, 0, 19, 49}, 5, true), 0, 30, 19, 35);
  // The region offsets the result; unthresholded darkness counts the same on pure black.
  EXPECT_RECT(D->FindCodeline(TRect{2, 5, 17, 25}, 5, false), 2, 10, 17, 15);
}

TEST(FindCodeline, RegionsWithoutAWinnerComeBackWhole) {
  auto Blank = Page(10, 20, [](int, int) { return false; });
  EXPECT_RECT(Blank->FindCodeline(TRect{0, 0, 9, 19}, 5, true), 0, 0, 9, 19);
  // Ink only on the last row: no tried window reaches it.
  auto Last = Page(10, 20, [](int, int y) { return y == 19; });
  EXPECT_RECT(Last->FindCodeline(TRect{0, 0, 9, 19}, 5, true), 0, 0, 9, 19);
  // CharHeight + 1 rows try s = 0 only; CharHeight rows try none.
  auto Full = Page(10, 20, [](int, int) { return true; });
  EXPECT_RECT(Full->FindCodeline(TRect{0, 4, 9, 9}, 5, true), 0, 4, 9, 9);
  EXPECT_RECT(Full->FindCodeline(TRect{0, 4, 9, 8}, 5, true), 0, 4, 9, 8);
  EXPECT_RECT(Full->FindCodeline(TRect{0, 4, 9, 9}, 0, true), 0, 4, 9, 9);
}

TEST(FindCodelines, LinesAtACommonSpacing) {
  auto D = Page(10, 40, [](int, int y) { return (y >= 3 && y <= 12) || (y >= 28 && y <= 37); });
  TBlobList Lines;
  D->FindCodelines(TRect{0, 0, 9, 39}, 10, 5, 2, true, Lines);
  ASSERT_EQ(Lines.Count(), 2);
  EXPECT_RECT(Lines.GetItem(0)->Rect, 0, 3, 9, 13);
  EXPECT_RECT(Lines.GetItem(1)->Rect, 0, 28, 9, 38);
  // A blank region appends the region once, after what the list held.
  auto Blank = Page(10, 40, [](int, int) { return false; });
  Blank->FindCodelines(TRect{0, 0, 9, 39}, 10, 5, 2, true, Lines);
  ASSERT_EQ(Lines.Count(), 3);
  EXPECT_RECT(Lines.GetItem(2)->Rect, 0, 0, 9, 39);
  // Interlines so negative that the lines would overlap above the profile are not tried.
  D->FindCodelines(TRect{0, 0, 9, 39}, 10, -30, 3, true, Lines);
  EXPECT_THROW(D->FindCodelines(TRect{0, 0, 9, 39}, 10, 5, 1, true, Lines), EHalvenmoricException);
  try {
    D->FindCodelines(TRect{0, 0, 9, 39}, 10, 5, 1, true, Lines);
  } catch (const EHalvenmoricException& E) {
    EXPECT_EQ(E.Message(), "FindCodelines cannot find just one line!");
  }
}

TEST(FindCodelines, ExtremeInterlinesStayInsideTheProfile) {
  auto D = Page(600, 200, [](int, int y) { return y >= 50 && y <= 69; });
  for (int32_t MinInterline : {INT32_MIN, -100000, -21}) {
    TBlobList Lines;
    D->FindCodelines(TRect{0, 0, 599, 199}, 20, MinInterline, 2, true, Lines);
    // Both lines on the one band of ink: the interline -20 puts them on the same rows.
    ASSERT_EQ(Lines.Count(), 2) << MinInterline;
    EXPECT_RECT(Lines.GetItem(0)->Rect, 0, 50, 599, 70);
    EXPECT_RECT(Lines.GetItem(1)->Rect, 0, 50, 599, 70);
  }
}

TEST(FindCodelineEx, DensestStretchAfterABlankLeadIn) {
  // Band rows 2..7 (CodelineHeight 5, half 2). Columns 8..13 hold 5 ink each but are led in by
  // light ink at 4..7, so their windows of sum 20 are refused; 20..22 (sum 15) win.
  auto D = Page(40, 12, [](int x, int y) {
    if (y < 2 || y > 6) return false;
    return (x >= 8 && x <= 13) || (x >= 20 && x <= 22) || (x >= 4 && x <= 7 && y == 2);
  });
  EXPECT_RECT(D->FindCodelineEx(TRect{0, 0, 39, 11}, 5, 4, true), 19, 2, 23, 7);
  auto Blank = Page(40, 12, [](int, int) { return false; });
  EXPECT_RECT(Blank->FindCodelineEx(TRect{0, 0, 39, 11}, 5, 4, true), 0, 0, 39, 11);
}

// Formats without a black profile (4, 15, 16 and 32 bits) read as pages without ink, as in
// FindCodeline; widths of 0 or less, even INT_MIN, win nothing either.
TEST_F(DiagnosticsFolderFixture, FormatsWithoutAProfileAndEmptyWidthsFindNoInk) {
  for (TPixelFormat F : {pf4bit, pf15bit, pf16bit, pf32bit}) {
    TDIB D;
    D.New(300, 200, F, 300, 300);
    D.BlankAll();
    const TRect All{0, 0, 299, 199};
    EXPECT_RECT(D.FindCodelineEx(All, 14, 0, false), 0, 0, 299, 199);
    EXPECT_RECT(D.FindCodelineEx(All, 14, 150, true), 0, 0, 299, 199);
    TBlobList Cells;
    EXPECT_EQ(D.FindCharactersInCodeline(All, 10, Cells, false), 0);
  }
  auto D = Page(40, 12, [](int x, int y) { return y >= 2 && y <= 6 && x >= 8 && x <= 13; });
  for (int32_t Width : {0, -1, -100, INT32_MIN})
    EXPECT_RECT(D->FindCodelineEx(TRect{0, 0, 39, 11}, 5, Width, true), 0, 2, 39, 7);
}

TEST_F(DiagnosticsFolderFixture, FindCodeline2WritesTheProfile) {
  auto D = Page(10, 12, [](int x, int y) { return y >= 4 && y <= 6 && x < 3; });
  // The folder does not exist yet: it is made.
  EXPECT_RECT(D->FindCodeline2(TRect{0, 0, 9, 11}, 3, true), 0, 4, 9, 7);
  std::ifstream In(Folder / "histo.txt");
  std::stringstream Text;
  Text << In.rdbuf();
  EXPECT_EQ(Text.str(), "0\r\n0\r\n0\r\n0\r\n3\r\n3\r\n3\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");
}

TEST_F(DiagnosticsFolderFixture, DiagnosticFilesAreNotWrittenThroughLinks) {
  fs::create_directories(Folder);
  const fs::path Target = Folder / "target.txt";
  { std::ofstream(Target) << "keep"; }
  fs::create_symlink(Target, Folder / "histo.txt");
  auto D = Page(10, 12, [](int, int) { return false; });
  EXPECT_THROW(D->FindCodeline2(TRect{0, 0, 9, 11}, 3, true), rtl::EOSError);
  std::ifstream In(Target);
  std::string Kept;
  In >> Kept;
  EXPECT_EQ(Kept, "keep");
  // Nor is a folder that is a link.
  const fs::path Link = Folder / "linked";
  fs::create_symlink(Folder, Link);
  SetDiagnosticsFolder(Link.string());
  EXPECT_THROW(WriteDiagnosticFile("x.txt", "x", 1), rtl::EOSError);
}

TEST_F(DiagnosticsFolderFixture, CharactersCutAtTheirPitch) {
  // Three 8-column characters at a pitch of 10 from column 20, then a gap and two more.
  auto Ink = [](int x, int y) {
    if (y < 2 || y > 9) return false;
    const bool First = x >= 20 && x < 50 && (x - 20) % 10 < 8;
    const bool Second = x >= 90 && x < 110 && (x - 90) % 10 < 8;
    return First || Second;
  };
  auto D = Page(130, 12, Ink);
  TBlobList Cells;
  Cells.Add(0, 0, 1, 1);  // cleared first
  const int32_t Count = D->FindCharactersInCodeline(TRect{0, 0, 129, 11}, 10, Cells, true);
  EXPECT_EQ(Count, Cells.Count());
  ASSERT_GE(Count, 5);
  for (int32_t i = 0; i < Cells.Count(); ++i) {
    const TRect R = Cells.GetItem(i)->Rect;
    EXPECT_EQ(R.Top, 0);
    EXPECT_EQ(R.Bottom, 11);
    EXPECT_TRUE((R.Left >= 14 && R.Left <= 48) || (R.Left >= 84 && R.Left <= 108)) << R.Left;
  }
  EXPECT_TRUE(fs::exists(Folder / "charincodeline.bmp"));
  TDIB Picture;
  Picture.LoadFromFile((Folder / "charincodeline.bmp").string());
  EXPECT_EQ(Picture.PixelFormat(), pf24bit);
  EXPECT_EQ(Picture.Width(), 130u);
  // A pitch of 1 or less still ends.
  EXPECT_GE(D->FindCharactersInCodeline(TRect{0, 0, 129, 11}, 1, Cells, true), 1);
  EXPECT_GE(D->FindCharactersInCodeline(TRect{0, 0, 129, 11}, 0, Cells, true), 0);
  // A pitch wider than the region ends too; a cell reaching past the last position keeps it.
  EXPECT_EQ(D->FindCharactersInCodeline(TRect{2, 0, 129, 11}, INT32_MAX, Cells, true), 1);
  EXPECT_EQ(Cells.GetItem(0)->Rect.Right, INT32_MAX);
  // A blank region has no cells.
  auto Blank = Page(40, 12, [](int, int) { return false; });
  EXPECT_EQ(Blank->FindCharactersInCodeline(TRect{0, 0, 39, 11}, 10, Cells, true), 0);
}

}  // namespace
