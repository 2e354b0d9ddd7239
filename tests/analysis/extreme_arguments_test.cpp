// Page analysis and restoration under extreme arguments: every operation in the table is called
// on small images of each format with one argument at a time pushed to an extreme (0, -1,
// INT_MIN, INT_MAX, NaN, infinities, rectangles and list entries over the whole plane, inverted
// or outside), on pages of resolution 0 and 100000, and with the image as its own target. A case
// holds when the call returns, or raises the library's exception with the image as it was (the
// local binarisations may leave it grey). Each row runs in a child process under a watchdog, so
// a crash, a sanitizer report or a hang fails that row alone.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <csignal>

#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis_test_support.h"
#include "analysis/line_detector.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/point_lists.h"
#include "numerics/memory_watch.h"
#include "restoration/edge_lines.h"
#include "restoration/punch_holes.h"
#include "rtl/exceptions.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr int32_t Kinds = 6;
// Each extreme array holds Kinds entries, and TArgs::Kind indexes whichever array matches the type
// of the argument in its slot, so all three arrays must keep this length.
constexpr std::array<int32_t, Kinds> IntExtremes{0, -1, INT_MIN, INT_MAX, INT_MIN + 1, INT_MAX - 1};
// Entries 4 and 5 sit one step inside the limits. RunRow filters work counts with a rule of value
// below 1000000. That rule keeps 0, -1, INT_MIN and INT_MIN + 1, and drops INT_MAX and INT_MAX -
// 1.
constexpr std::array<double, Kinds> RealExtremes{0, -1, NaN, Inf, -Inf, 1e300};
// The real extremes add NaN and both infinities. 1e300 is finite, but its square exceeds the
// largest double.
constexpr std::array<TRect, Kinds> RectExtremes{TRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                                                TRect{INT_MAX, INT_MAX, INT_MIN, INT_MIN},
                                                TRect{40, 20, 60, 30},
                                                TRect{-9, -9, -2, -2},
                                                TRect{0, 0, 0, 0},
                                                TRect{INT_MAX - 1, 5, INT_MAX, 6}};

// The arguments of one case: argument Slot takes extreme Kind, the others their ordinary value.
struct TArgs {
  // Slot -1 matches no argument, so the default TArgs{} is the ordinary case that every page runs.
  // Kind must lie in [0, Kinds), because the accessors index without a check.
  int32_t Slot = -1, Kind = 0;
  // The extreme is returned only when n is the slot. For example, TArgs{1, 2}.I(1, 5) gives
  // INT_MIN, while I(0, 5) on the same case gives 5.
  int32_t I(int32_t n, int32_t Ordinary) const { return n == Slot ? IntExtremes[size_t(Kind)] : Ordinary; }
  // Slot numbers are shared across I, F and R, so a row numbers its arguments 0 to Slots - 1
  // whatever their types.
  double F(int32_t n, double Ordinary) const { return n == Slot ? RealExtremes[size_t(Kind)] : Ordinary; }
  TRect R(int32_t n, const TRect& Ordinary) const { return n == Slot ? RectExtremes[size_t(Kind)] : Ordinary; }
  // L with one entry, ordinary or, in its slot, an extreme rectangle.
  TBlobList& List(TBlobList& L, int32_t n, const TRect& Ordinary) const {
    // Each case builds its own list, so the list holds exactly this one entry, tagged 0.
    L.AddRectWithTag(R(n, Ordinary), 0);
    return L;
  }
};

// A TCase is one row of the table, and it becomes one test. RunRow calls it on every page with
// every case allowed for that page.
struct TCase {
  const char* Name;
  // RunRow makes Kinds cases for each slot below Slots. If a row counts more slots than its Call
  // reads, the extra cases repeat the ordinary call. If it counts fewer, some arguments never see
  // an extreme.
  int32_t Slots;  // arguments that take extremes
  // Call's result is not looked at. Only whether it returns, raises, crashes or hangs decides the
  // case.
  std::function<void(TDIB&, const TArgs&)> Call;
  // When GreyFirst is set, a refusal that leaves the image 8-bit is accepted whatever its pixels,
  // palette or size.
  bool GreyFirst = false;  // a refusal may leave the image converted to grey
  // The arguments (bit s for argument s) that count the work asked for (iterations, speckles):
  // a count in the billions is a request for that much work, so their large extremes are left
  // out.
  uint32_t WorkSlots = 0;
};

// Ink marks the block drawn in MakePage, and it is also the ordinary rectangle of several rows. On
// the 1 x 1 and 1 x 7 pages it lies past the right edge, so those pages get no ink block.
const TRect Ink{4, 3, 20, 9};

// A page of Format, W x H, white with a block of ink and a rule; Black1 puts black at index 1.
std::unique_ptr<TDIB> MakePage(TPixelFormat Format, int32_t W, int32_t H, int32_t Dpi, bool Black1) {
  // The page is made at the given resolution on both axes, and BlankAll clears it before anything
  // is drawn.
  auto D = std::make_unique<TDIB>();
  D->New(W, H, Format, Dpi, Dpi);
  D->BlankAll();
  // Ink is drawn at every pixel of the block except where (x + y) % 5 == 0; (5, 5), for example,
  // stays white. The rule is drawn at row H - 3. On a 33 x 17 page that is row 14. On a 1 x 7 page
  // it is the single pixel (0, 4). On a 1 x 1 page, H - 3 is -2, so the page stays blank.
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      if ((x >= Ink.Left && x <= Ink.Right && y >= Ink.Top && y <= Ink.Bottom && (x + y) % 5 != 0) || y == H - 3)
        D->SetPixelRGB(x, y, tagRGBQUAD{0, 0, 0, 0});
  // Pages() asks for Black1 only with pf1bit. The format test here keeps any other format
  // unchanged.
  if (Black1 && Format == pf1bit) D->InvertPaletteAnPixels();
  return D;
}

// What a caller sees of an image: padding bits may change, pixels may not.
struct TState {
  // Every TState field is compared, so a call that changes the format, size or resolution counts
  // as changing the image.
  TPixelFormat Format;
  uint32_t W, H;
  int32_t XRes, YRes;
  std::vector<int32_t> Pixels;
  std::vector<uint8_t> Palette;
  // The defaulted equality compares the pixel and palette vectors element by element.
  bool operator==(const TState&) const = default;
};

// Pixels are read one by one through GetPixelValue, so bits past the last pixel of a row never
// enter the state. The palette is read only when the image is palettized.
TState StateOf(const TDIB& D) {
  TState S{D.PixelFormat(), D.Width(), D.Height(), D.XResolution(), D.YResolution(), {}, {}};
  for (int32_t y = 0; y < int32_t(D.Height()); ++y)
    for (int32_t x = 0; x < int32_t(D.Width()); ++x) S.Pixels.push_back(D.GetPixelValue(x, y));
  if (D.IsPalettized())
    for (int32_t i = 0; i < (1 << std::min(8, int32_t(D.BitCount()))); ++i) {
      const tagRGBQUAD Q = D.GetPaletteEntry(i);
      // Only red, green and blue are kept, so a change to the fourth byte of an entry alone goes
      // unseen.
      S.Palette.insert(S.Palette.end(), {Q.rgbRed, Q.rgbGreen, Q.rgbBlue});
    }
  return S;
}

struct TPage {
  TPixelFormat Format;
  int32_t W, H, Dpi;
  bool Black1;
  // When ExtremeArgs is false, only the ordinary TArgs{} case runs on the page.
  bool ExtremeArgs;  // the pages of odd resolution take ordinary arguments only
};

// Each of the seven formats gets five pages, and 1-bit gets five more with Black1, for 40 pages in
// all. Sixteen of them take extreme arguments: the 33 x 17 and 1 x 1 pages at 300 dpi.
std::vector<TPage> Pages() {
  std::vector<TPage> P;
  for (TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit})
    for (bool Black1 : {false, true}) {
      // Only pf1bit gets the Black1 pages.
      if (Black1 && F != pf1bit) continue;
      P.push_back({F, 33, 17, 300, Black1, true});
      P.push_back({F, 1, 1, 300, Black1, true});
      // The 1 x 7 page and the pages at 0 and 100000 dpi run only the ordinary case.
      P.push_back({F, 1, 7, 300, Black1, false});
      P.push_back({F, 33, 17, 0, Black1, false});
      P.push_back({F, 33, 17, 100000, Black1, false});
    }
  return P;
}

// The name serves only the report built in RunRow. Formats outside the seven made by Pages() read
// as "other".
const char* FormatName(TPixelFormat F) {
  switch (F) {
    case pf1bit: return "1-bit";
    case pf4bit: return "4-bit";
    case pf8bit: return "8-bit";
    case pf15bit: return "15-bit";
    case pf16bit: return "16-bit";
    case pf24bit: return "24-bit";
    case pf32bit: return "32-bit";
    default: return "other";
  }
}

// Runs every case of Row; returns "" or what went wrong first. Each case is named in Current
// before it runs, for the report of a crash.
std::string RunRow(const TCase& Row, char* Current, size_t Size) {
  for (const TPage& P : Pages()) {
    // The ordinary case comes first on every page, so a row that fails even without extremes shows
    // that case.
    std::vector<TArgs> Cases{TArgs{}};
    // A row with Slots 2 and no WorkSlots gets 1 + 6 * 2 = 13 cases on each extreme page. If slot
    // 0 is a work slot, it loses its two large extremes, leaving 11.
    if (P.ExtremeArgs)
      for (int32_t s = 0; s < Row.Slots; ++s)
        for (int32_t k = 0; k < Kinds; ++k)
          if ((Row.WorkSlots >> s & 1) == 0 || IntExtremes[size_t(k)] < 1000000) Cases.push_back(TArgs{s, k});
    for (const TArgs& A : Cases) {
      // An example is "1-bit black 1 33x17 at 300 dpi, argument 1 extreme 2". The ordinary case
      // reads "argument -1 extreme 0".
      const std::string Where = std::string(FormatName(P.Format)) + (P.Black1 ? " black 1" : "") + " " +
                                std::to_string(P.W) + "x" + std::to_string(P.H) + " at " + std::to_string(P.Dpi) +
                                " dpi, argument " + std::to_string(A.Slot) + " extreme " + std::to_string(A.Kind);
      // strncpy pads with zeros up to Size - 1, so no tail of a longer earlier name survives. The
      // last byte keeps the zero from the memset, so the text always ends within the buffer.
      std::strncpy(Current, Where.c_str(), Size - 1);
      // Each case gets a fresh page, so no change from an earlier call carries over.
      auto D = MakePage(P.Format, P.W, P.H, P.Dpi, P.Black1);
      const TState Before = StateOf(*D);
      try {
        Row.Call(*D, A);
      } catch (const rtl::Exception&) {
        const TState After = StateOf(*D);
        if (!(After == Before) && !(Row.GreyFirst && After.Format == pf8bit))
          return Where + ": refused after changing the image";
      } catch (const std::exception& E) {
        // Any other standard exception fails the case, even with the image untouched.
        return Where + ": raised " + E.what();
      }
    }
  }
  // An empty string means every case on every page returned or refused cleanly.
  return "";
}

// MakePage tests Ink with <=. Read the same way, Whole reaches the last column and row of a 33 x
// 17 page and reaches past the 1 x 1 page.
const TRect Whole{0, 0, 32, 16};

// The template is a 5 x 4 1-bit image with one black pixel. A fresh one is built for each call,
// and it lives until the end of the call's full expression.
std::unique_ptr<TDIB> Template() {
  auto T = std::make_unique<TDIB>();
  T->New(5, 4, pf1bit, 300, 300);
  T->BlankAll();
  // GetBlackValue is used rather than a fixed index, so the pixel is black whatever the palette
  // order.
  T->SetPixelValue(1, 1, T->GetBlackValue());
  return T;
}

// The point takes slots 0 and 1 as its coordinates. The row's call then uses slots 2 and 3 for its
// own arguments.
TPointList& Points(TPointList& L, const TArgs& A) {
  L.Add(A.I(0, 3), A.I(1, 3), true);
  return L;
}

// The rows are built once per process. The parameter range, the test names and each test read the
// same vector, so a row's index and name stay tied. Names must remain distinct once the test names
// replace non-alphanumerics.
const std::vector<TCase>& Table() {
  static const std::vector<TCase> Rows{
      // ---- code lines
      {"FindCodeline", 2, [](TDIB& D, const TArgs& A) { D.FindCodeline(A.R(0, Whole), A.I(1, 5), true); }},
      {"FindCodeline2", 2, [](TDIB& D, const TArgs& A) { D.FindCodeline2(A.R(0, Whole), A.I(1, 5), false); }},
      {"FindCodelines", 4,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         D.FindCodelines(A.R(0, Whole), A.I(1, 3), A.I(2, 1), A.I(3, 2), true, L);
       }},
      {"FindCodelineEx", 3, [](TDIB& D, const TArgs& A) { D.FindCodelineEx(A.R(0, Whole), A.I(1, 14), A.I(2, 10), false); }},
      {"FindCharactersInCodeline", 2,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         D.FindCharactersInCodeline(A.R(0, Whole), A.I(1, 5), L, true);
       }},
      // ---- template search and offsets; the image is its own target
      {"FindTargetByPixelMatch", 2,
       [](TDIB& D, const TArgs& A) {
         double S;
         D.FindTargetByPixelMatch(*Template(), A.R(0, Whole), A.I(1, 50), S);
       }},
      {"FindTargetByCorrelation", 2,
       [](TDIB& D, const TArgs& A) {
         double S;
         D.FindTargetByCorrelation(*Template(), A.R(0, Whole), A.I(1, 50), S);
       }},
      {"FindTargetByPixelMatch itself", 1,
       [](TDIB& D, const TArgs& A) {
         double S;
         // The page is both the image searched and the template. Only the area and its ordinary
         // threshold vary.
         D.FindTargetByPixelMatch(D, A.R(0, Whole), 50, S);
       }},
      {"FindOffsetXor itself", 2, [](TDIB& D, const TArgs& A) { D.FindOffsetXor(D, A.I(0, 4), A.I(1, 4)); }},
      {"FindOffsetProjections itself", 4,
       [](TDIB& D, const TArgs& A) { D.FindOffsetProjections(D, A.I(0, 4), A.I(1, 4), A.F(2, 1), A.F(3, 1)); }},
      {"FindCorrelationOffset itself", 2,
       [](TDIB& D, const TArgs& A) {
         int32_t C;
         D.FindCorrelationOffset(D, A.I(0, 4), A.I(1, 4), C);
       }},
      // ---- borders and margins
      {"FindBlackBorder", 2, [](TDIB& D, const TArgs& A) { D.FindBlackBorder(A.F(0, 10), A.I(1, 2)); }},
      {"FindWhiteBorder", 2, [](TDIB& D, const TArgs& A) { D.FindWhiteBorder(A.F(0, 10), A.I(1, 2)); }},
      {"FindBlackBorderSoft", 0, [](TDIB& D, const TArgs&) { D.FindBlackBorderSoft(); }},
      {"FindBorderChange", 2, [](TDIB& D, const TArgs& A) { D.FindBorderChange(A.F(0, 20), A.F(1, 0.1), true); }},
      {"CleanBorders", 1, [](TDIB& D, const TArgs& A) { D.CleanBorders(A.R(0, TRect{2, 2, 30, 14})); }},
      {"CleanBordersSmart", 1, [](TDIB& D, const TArgs& A) { D.CleanBordersSmart(A.R(0, TRect{2, 2, 30, 14})); }},
      {"BorderIsBlack", 0, [](TDIB& D, const TArgs&) { D.BorderIsBlack(); }},
      {"AutoCrop", 2, [](TDIB& D, const TArgs& A) { D.AutoCrop(float(A.F(0, 10)), A.I(1, 2)); }},
      {"FindBlackBorderPoints", 3,
       [](TDIB& D, const TArgs& A) {
         TPoint P1, P2, P3, P4;
         D.FindBlackBorderPoints(A.F(0, 10), A.F(1, 5), A.R(2, TRect{8, 4, 24, 12}), P1, P2, P3, P4);
       }},
      {"FindSkewBlackBorderLeft8bit", 3,
       [](TDIB& D, const TArgs& A) { D.FindSkewBlackBorderLeft8bit(A.F(0, 10), A.R(1, TRect{8, 4, 24, 12}), A.F(2, 5)); }},
      {"DetectSkewUsingBlackBorders", 2,
       [](TDIB& D, const TArgs& A) {
         double H, V;
         D.DetectSkewUsingBlackBorders(A.F(0, 10), A.F(1, 5), H, V);
       }},
      {"FindSkewedBlackBorder", 1, [](TDIB& D, const TArgs& A) { D.FindSkewedBlackBorder(A.F(0, 10), aMedium); }},
      {"FindMultipleImagesOverBlackBackgroundUsingProjections", 3,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         D.FindMultipleImagesOverBlackBackgroundUsingProjections(L, A.I(0, 2), A.I(1, 3), A.I(2, 3));
       }},
      {"FindMultipleImagesOverBlackBackgroundUsingBlobs", 2,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         D.FindMultipleImagesOverBlackBackgroundUsingBlobs(L, A.I(0, 3), A.I(1, 3));
       }},
      {"GetBackGroundColor", 0, [](TDIB& D, const TArgs&) { D.GetBackGroundColor(); }},
      {"AutoCleanBorders", 2, [](TDIB& D, const TArgs& A) { D.AutoCleanBorders(A.F(0, 0.02), A.I(1, -1)); }},
      {"SmoothPath", 4,
       [](TDIB& D, const TArgs& A) {
         // Slot 3 is marked as a work count, so its INT_MAX extremes are skipped while slots 0 and
         // 1 move the point.
         TPointList L;
         D.SmoothPath(Points(L, A), A.I(2, 2), A.I(3, 2));
       },
       false, 1u << 3},
      {"IsBlank", 3, [](TDIB& D, const TArgs& A) { D.IsBlank(float(A.F(0, 99)), A.I(1, 2), A.I(2, 1)); }},
      {"IsBlack", 3, [](TDIB& D, const TArgs& A) { D.IsBlack(float(A.F(0, 99)), A.I(1, 2), A.I(2, 1)); }},
      {"AutoSize", 3, [](TDIB& D, const TArgs& A) { D.AutoSize(float(A.F(0, 5)), float(A.F(1, 0.1)), "A4", float(A.F(2, 5))); }},
      // ---- lines and forms
      {"FindUniqueHLines", 3,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         // The list's one entry becomes the extreme rectangle when the case's slot is 2. Otherwise
         // it stays {0, 0, 3, 3}.
         A.List(L, 2, TRect{0, 0, 3, 3});
         D.FindUniqueHLines(A.I(0, 5), A.I(1, 1), 2.0, L);
       }},
      {"FindUniqueVLines", 3,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         A.List(L, 2, TRect{0, 0, 3, 3});
         D.FindUniqueVLines(A.I(0, 5), A.I(1, 1), 2.0, L);
       }},
      {"FindGrayHLines", 4,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         D.FindGrayHLines(A.I(0, 5), A.I(1, 1), L, A.I(2, 0), A.I(3, 128));
       }},
      {"RemoveLines", 4, [](TDIB& D, const TArgs& A) { D.RemoveLines(A.I(0, 5), A.I(1, 1), A.F(2, 3), A.I(3, 5), 1, 3, true, true); }},
      {"RemoveHLines", 2, [](TDIB& D, const TArgs& A) { D.RemoveHLines(A.I(0, 5), A.I(1, 1), 3, true, true); }},
      {"FindLineBorderLeft", 2, [](TDIB& D, const TArgs& A) { D.FindLineBorderLeft(A.F(0, 0.1), A.I(1, 50)); }},
      {"FindLineBorderBottom", 2, [](TDIB& D, const TArgs& A) { D.FindLineBorderBottom(A.F(0, 0.1), A.I(1, 50)); }},
      {"FindRects", 4,
       [](TDIB& D, const TArgs& A) {
         TRectBoxList L;
         D.FindRects(A.I(0, 5), A.I(1, 1), A.I(2, 5), A.I(3, 1), L);
       }},
      {"RemoveRects", 2, [](TDIB& D, const TArgs& A) { D.RemoveRects(A.I(0, 5), A.I(1, 1), 5, 1, true); }},
      {"ChangeColorInRects", 2,
       [](TDIB& D, const TArgs& A) { D.ChangeColorInRects(A.R(0, Whole), tagRGBQUAD{0, 0, 0, 0}, A.I(1, 10), tagRGBQUAD{255, 255, 255, 0}); }},
      {"FindHighLightedRects", 1,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         D.FindHighLightedRects(tagRGBQUAD{0, 0, 0, 0}, A.I(0, 10), L);
       }},
      {"FindInvertedTextRects", 3,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         D.FindInvertedTextRects(A.I(0, 3), A.I(1, 3), A.F(2, 50), L);
       }},
      {"SplitParagraphInLines", 3,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         D.SplitParagraphInLines(A.R(0, Whole), nullptr, L, A.I(1, 0), A.I(2, 24));
       }},
      {"FindTextLines", 4,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         A.List(L, 3, TRect{0, 0, 3, 3});
         D.FindTextLines(L, A.I(0, 0), A.I(1, 1), A.I(2, 24));
       }},
      {"FindCharRects", 4,
       [](TDIB& D, const TArgs& A) {
         TRectBoxList L;
         TBlobList S;
         D.FindCharRects(A.I(0, 5), A.I(1, 1), A.I(2, 5), A.I(3, 1), L, S);
       }},
      {"RemoveCharRects", 3, [](TDIB& D, const TArgs& A) { D.RemoveCharRects(A.I(0, 5), 1, A.I(1, 5), 1, A.I(2, 3), true); }},
      {"RemoveDistCharSeparators", 2,
       [](TDIB& D, const TArgs& A) { D.RemoveDistCharSeparators(5, 1, 5, 1, A.I(0, 3), A.I(1, 4)); }},
      {"RemoveDistCharRects", 2,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         A.List(L, 1, Ink);
         D.RemoveDistCharRects(A.I(0, 5), 5, false, &L);
       }},
      {"RemoveCharBoxesNew", 3,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         D.RemoveCharBoxesNew(A.I(0, 3), A.I(1, 1), A.I(2, 1), &L);
       }},
      {"IpotizzaCaselle", 5,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         // Slot 4 is passed before slot 3. Slot numbers name cases, not positions, so any order
         // works as long as each slot is read once.
         D.IpotizzaCaselle(4, A.I(0, 8), 4, A.I(1, 8), 0, A.I(2, 2), A.I(4, 0), A.I(3, 2), 2, 1, &L, 1);
       }},
      // ---- layout
      {"FindBoundBox", 3, [](TDIB& D, const TArgs& A) { D.FindBoundBox(A.R(0, Whole), A.I(1, 1), A.I(2, 1)); }},
      {"IsTextLine", 1, [](TDIB& D, const TArgs& A) { D.IsTextLine(A.R(0, Whole)); }},
      {"FindImageAndTextRects", 0,
       [](TDIB& D, const TArgs&) {
         TBlobList T, I;
         D.FindImageAndTextRects(T, I);
       }},
      {"FindImageAndTextRectsOld", 2,
       [](TDIB& D, const TArgs& A) {
         TBlobList T, I;
         D.FindImageAndTextRectsOld(A.I(0, 3), A.I(1, 30), I, T);
       }},
      {"FindDitheredRects", 2, [](TDIB& D, const TArgs& A) { D.FindDitheredRects(A.I(0, 3), A.I(1, 3), nullptr); }},
      {"CalcAverageCharSize", 2,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         A.List(L, 1, Ink);
         D.CalcAverageCharSize(A.R(0, Whole), &L);
       }},
      {"XYCut", 2,
       [](TDIB& D, const TArgs& A) {
         TBlobList P;
         D.XYCut(P, nullptr, nullptr, true, false, A.F(0, 2), A.F(1, 2));
       }},
      {"CountHSimilarPixels", 3, [](TDIB& D, const TArgs& A) { D.CountHSimilarPixels(A.I(0, 3), A.I(1, 3), A.I(2, 1)); }},
      {"CountVSimilarPixels", 3, [](TDIB& D, const TArgs& A) { D.CountVSimilarPixels(A.I(0, 3), A.I(1, 3), A.I(2, 1)); }},
      {"DetectOrientation", 0, [](TDIB& D, const TArgs&) { D.DetectOrientation(true); }},
      {"DetectOrientationHandwritten", 0, [](TDIB& D, const TArgs&) { D.DetectOrientationHandwritten(true); }},
      {"DetectOrientationOld", 2, [](TDIB& D, const TArgs& A) { D.DetectOrientationOld(A.I(0, 3), A.I(1, 3)); }},
      {"AutoInvert", 0, [](TDIB& D, const TArgs&) { D.AutoInvert(); }},
      {"AutoOrient", 0, [](TDIB& D, const TArgs&) { D.AutoOrient(); }},
      {"FindBestPeriod", 3,
       [](TDIB&, const TArgs& A) {
         // The histogram has 40 entries, with 9 at indices 0, 5 through 35 and 0 elsewhere. That
         // gives eight peaks five apart.
         PIntArray H(40, 0);
         for (size_t i = 0; i < H.size(); i += 5) H[i] = 9;
         // The first call varies slots 0 and 1 with the true length. The second passes slot 2 as
         // the count with the same 40-entry array.
         FindBestPeriod(H, 40, A.I(0, 2), A.I(1, 20));
         FindBestPeriod(H, A.I(2, 40), 2, 20);
       }},
      // ---- segmentation
      {"SegmentBlob", 4,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         // Slots 0 to 3 take the four integers, and the last one is ordinarily -1.
         D.SegmentBlob(ctFull, A.I(0, 0), A.I(1, 0), A.I(2, 0), &L, A.I(3, -1));
       }},
      {"SegmentColorBlobs", 1,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         D.SegmentColorBlobs(&L, A.R(0, Whole));
       }},
      {"GetBlobFromPoint", 3, [](TDIB& D, const TArgs& A) { D.GetBlobFromPoint(A.I(0, 5), A.I(1, 5), A.R(2, Whole)); }},
      {"SegmentBlob2", 4,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         // The ordinary rectangle here has no extent. The case with slot 3 swaps it for each
         // extreme rectangle.
         D.SegmentBlob2(A.I(0, 0), A.I(1, 0), 0, A.I(2, 1000), 1000, 1000, &L, A.R(3, TRect{0, 0, 0, 0}));
       }},
      {"SegmentBlobRect", 3,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         D.SegmentBlobRect(A.R(0, Whole), A.I(1, 0), 0, 0, A.I(2, 0), &L, -1);
       }},
      {"SegmentBlobRecursive", 0,
       [](TDIB& D, const TArgs&) {
         TBlobList L;
         D.SegmentBlobRecursive(&L, true);
       }},
      {"SegmentBlobGray", 1,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         D.SegmentBlobGray(A.I(0, 128), &L);
       }},
      {"CountVGrayPixelInRange", 3, [](TDIB& D, const TArgs& A) { D.CountVGrayPixelInRange(A.I(0, 3), A.I(1, 0), A.I(2, 128)); }},
      {"FindBorderRect1Bit", 3, [](TDIB& D, const TArgs& A) { D.FindBorderRect1Bit(A.I(0, 0), A.I(1, 2), A.F(2, 50)); }},
      {"FindBorderRect8Bit", 4, [](TDIB& D, const TArgs& A) { D.FindBorderRect8Bit(A.I(0, 0), A.I(1, 128), A.F(2, 50), A.I(3, 2)); }},
      {"FindBorderRect24Bit", 4,
       [](TDIB& D, const TArgs& A) { D.FindBorderRect24Bit(A.I(0, 0), A.I(1, 128), A.F(2, 50), A.I(3, 2), gcWeighed); }},
      {"ClusterizeBlob", 2,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         A.List(L, 1, Ink);
         int32_t N;
         D.ClusterizeBlob(L, float(A.F(0, 10)), N);
       }},
      // ---- skew and slant
      {"DetectSkew", 4, [](TDIB& D, const TArgs& A) { D.DetectSkew(A.F(0, 5), A.F(1, 0.5), A.I(2, 1), A.I(3, 0)); }},
      {"AutoDeskew", 4, [](TDIB& D, const TArgs& A) { D.AutoDeskew(A.F(0, 5), A.F(1, 0.5), 1, A.I(2, 0), A.I(3, 255), false); }},
      {"CorrectSkew", 3, [](TDIB& D, const TArgs& A) { D.CorrectSkew(A.F(0, 2), A.F(1, 2), A.I(2, -1), false, true); }},
      {"CorrectSkewGenericNoInterpolation", 2,
       [](TDIB& D, const TArgs& A) { D.CorrectSkewGenericNoInterpolation(A.F(0, 2), A.I(1, -1), true); }},
      {"DetectSkewNew", 3, [](TDIB& D, const TArgs& A) { D.DetectSkewNew(A.I(0, 5), A.R(1, Whole), A.F(2, 0.5)); }},
      {"EvaluateSlant", 2, [](TDIB& D, const TArgs& A) { D.EvaluateSlant(A.R(0, Whole), A.I(1, 2)); }, false, 1u << 1},
      {"CorrectLocalSlant", 1, [](TDIB& D, const TArgs& A) { D.CorrectLocalSlant(A.I(0, 2)); }, false, 1},
      {"CountEdgePixels", 2, [](TDIB& D, const TArgs& A) { D.CountEdgePixels(A.R(0, Whole), A.I(1, 0)); }},
      {"CountEdgePixelsPercentage", 1, [](TDIB& D, const TArgs& A) { D.CountEdgePixelsPercentage(A.R(0, Whole)); }},
      {"FindSkewBlackBorderTop", 2,
       [](TDIB& D, const TArgs& A) { D.FindSkewBlackBorderTop(A.F(0, 5), true, nullptr, nullptr, A.F(1, 10)); }},
      // ---- restoration: binding, clean-up, smearing
      {"FindBindingByValleys", 2,
       [](TDIB& D, const TArgs& A) {
         int32_t T, B;
         D.FindBindingByValleys(A.R(0, Whole), A.I(1, 2), T, B);
       }},
      {"FindBindingByLine", 2,
       [](TDIB& D, const TArgs& A) {
         int32_t T, B;
         D.FindBindingByLine(A.R(0, Whole), A.I(1, 2), T, B);
       }},
      {"FindBindingByText", 1,
       [](TDIB& D, const TArgs& A) {
         int32_t T, B;
         D.FindBindingByText(A.R(0, Whole), T, B);
       }},
      {"Smear", 1, [](TDIB& D, const TArgs& A) { D.Smear(A.I(0, 3)); }},
      {"Smear1BitVert", 1, [](TDIB& D, const TArgs& A) { D.Smear1BitVert(A.I(0, 3)); }},
      {"Voronoi", 2, [](TDIB& D, const TArgs& A) { D.Voronoi(A.I(0, 3), A.I(1, 0)); }},
      {"DespeckleCrimmins", 1, [](TDIB& D, const TArgs& A) { D.DespeckleCrimmins(A.I(0, 1)); }, false, 1},
      {"Despeckle", 2, [](TDIB& D, const TArgs& A) { D.Despeckle(A.I(0, 2), A.I(1, 2)); }},
      {"AutoDespeckle", 0, [](TDIB& D, const TArgs&) { D.AutoDespeckle(); }},
      {"DespeckleUsingZones", 4, [](TDIB& D, const TArgs& A) { D.DespeckleUsingZones(A.I(0, 2), A.I(1, 2), A.I(2, 3), A.I(3, 8)); }},
      {"DespeckleSmart", 2, [](TDIB& D, const TArgs& A) { D.DespeckleSmart(A.I(0, 2), A.I(1, 2), true); }},
      {"AddSpeckle", 2, [](TDIB& D, const TArgs& A) { D.AddSpeckle(A.I(0, 5), A.I(1, 1), false); }, false, 3},
      {"RemoveBackground", 0, [](TDIB& D, const TArgs&) { D.RemoveBackground(); }},
      {"RemoveWires", 0, [](TDIB& D, const TArgs&) { D.RemoveWires(true, true); }},
      {"RemoveIntrusions", 1, [](TDIB& D, const TArgs& A) { D.RemoveIntrusions(A.F(0, 10)); }},
      {"RemoveSmallElements", 3,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         A.List(L, 2, Ink);
         D.RemoveSmallElements(A.I(0, 3), A.I(1, 3), -1, true, &L);
       }},
      {"RemoveLargeElements", 3,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         A.List(L, 2, Ink);
         D.RemoveLargeElements(A.I(0, 3), A.I(1, 3), -1, true, &L);
       }},
      {"RemoveSmallElements own", 2, [](TDIB& D, const TArgs& A) { D.RemoveSmallElements(A.I(0, 3), A.I(1, 3), -1, false, nullptr); }},
      {"RemoveLargeElements own", 2, [](TDIB& D, const TArgs& A) { D.RemoveLargeElements(A.I(0, 3), A.I(1, 3), -1, false, nullptr); }},
      {"RemoveLightElements", 1, [](TDIB& D, const TArgs& A) { D.RemoveLightElements(A.I(0, 3), false, nullptr); }},
      {"Smooth", 1, [](TDIB& D, const TArgs& A) { D.Smooth(A.I(0, 2), false); }},
      {"ClearBlobRects", 3,
       [](TDIB& D, const TArgs& A) {
         TBlobList L;
         A.List(L, 2, Ink);
         ClearBlobRects(D, L, A.I(0, 0), A.I(1, 0), 0);
       }},
      // ---- restoration: transforms, filters, ghosts, holes
      {"HoughtTransform", 2, [](TDIB& D, const TArgs& A) { D.HoughtTransform(A.I(0, 0), A.I(1, 10)); }},
      {"HoughtTransformCircle", 6,
       [](TDIB& D, const TArgs& A) { D.HoughtTransformCircle(A.I(0, 3), A.I(1, 8), A.I(2, 0), A.I(3, 0), A.I(4, 32), A.I(5, 16)); }},
      {"MyFilter", 0, [](TDIB& D, const TArgs&) { D.MyFilter(); }},
      {"HaarWavelet", 1, [](TDIB& D, const TArgs& A) { D.HaarWavelet(A.I(0, 2)); }},
      {"HaarWaveletInverse", 1, [](TDIB& D, const TArgs& A) { D.HaarWaveletInverse(A.I(0, 2)); }},
      {"Watershed", 0, [](TDIB& D, const TArgs&) { D.Watershed(); }},
      // The points are the caller's array of four: only the coefficient count varies.
      {"Warp", 1,
       [](TDIB& D, const TArgs& A) {
         // These are sixteen doubles for four points, and the count passed with them stays 4.
         const double P[] = {0, 0, 0, 0, 32, 0, 32, 0, 0, 16, 0, 16, 32, 16, 32, 16};
         D.Warp(P, 4, A.I(0, 3), ipBilinear, 255);
       }},
      {"Affine", 3,
       [](TDIB& D, const TArgs& A) { D.Affine(A.F(0, 0), A.F(1, 1), 0, A.F(2, 0), 0, 1, ipCubic, 255); }},
      {"RotateAffine", 3, [](TDIB& D, const TArgs& A) { D.RotateAffine(A.F(0, 3), A.I(1, 16), A.I(2, 8), 255); }},
      {"Check21", 0,
       [](TDIB& D, const TArgs&) {
         TPoint P1, P2, P3, P4;
         TBlobList T, R, B, L;
         bool Piggy;
         // Check21 takes no arguments, so only the ordinary case runs. Piggy is an output only.
         D.Check21(P1, P2, P3, P4, T, R, B, L, Piggy);
       }},
      {"IsEdge", 2, [](TDIB& D, const TArgs& A) { D.IsEdge(A.I(0, 3), A.I(1, 3)); }},
      {"RemoveGhost itself", 1, [](TDIB& D, const TArgs& A) { D.RemoveGhost(D, A.I(0, 20), true, true, true); }},
      {"RemoveGhostPixels itself", 1, [](TDIB& D, const TArgs& A) { D.RemoveGhostPixels(D, A.I(0, 20)); }},
      {"RemoveGhost2 itself", 1, [](TDIB& D, const TArgs& A) { D.RemoveGhost2(D, A.I(0, 20)); }},
      {"ThinCHR itself", 0, [](TDIB& D, const TArgs&) { D.ThinCHR(&D); }},
      {"Thin", 0, [](TDIB& D, const TArgs&) { D.Thin(true); }},
      {"Outline", 0, [](TDIB& D, const TArgs&) { D.Outline(false); }},
      {"RemoveGrayNoise", 1, [](TDIB& D, const TArgs& A) { D.RemoveGrayNoise(A.I(0, 20)); }},
      {"RemoveBleedThrough", 1, [](TDIB& D, const TArgs& A) { D.RemoveBleedThrough(A.I(0, 20)); }},
      {"RemovePunchHoles", 6,
       [](TDIB& D, const TArgs& A) { D.RemovePunchHoles(A.I(0, 15), A.I(1, 0), A.F(2, 0.05), A.F(3, 0.01), A.F(4, 0.02), A.F(5, 10)); }},
      {"RemovePunchHolesOld", 4,
       [](TDIB& D, const TArgs& A) { D.RemovePunchHolesOld(A.I(0, 15), A.I(1, 0), A.F(2, 0.05), A.F(3, 0.02)); }},
      {"FlatFielding itself", 1, [](TDIB& D, const TArgs& A) { D.FlatFielding(&D, &D, A.I(0, 200)); }},
      {"EdgeThreshold", 4,
       [](TDIB& D, const TArgs& A) { D.EdgeThreshold(A.I(0, 3), A.I(1, 3), A.I(2, -1), A.I(3, 0), false, 0, 255); },
       true},
      {"PunchHoleScore", 1, [](TDIB& D, const TArgs& A) { PunchHoleScore(D, A.R(0, Ink)); }},
      {"Circles", 2,
       [](TDIB&, const TArgs& A) {
         // These free functions work on rectangles alone, and the page passed to the row is
         // unused.
         CircleInCircle(A.R(0, Ink), A.R(1, Whole));
         CircleIntersectionArea(A.R(0, Ink), A.R(1, Whole));
         CircleAreaOfRect(A.R(0, Ink));
       }},
      {"FillEllipseInRect", 1, [](TDIB& D, const TArgs& A) { FillEllipseInRect(D, A.R(0, Ink), 0); }},
      {"FillEllipseInRectGrown", 1, [](TDIB& D, const TArgs& A) { FillEllipseInRectGrown(D, A.R(0, Ink), 0); }},
      {"RunTouches", 2,
       [](TDIB&, const TArgs& A) {
         TBlobItem E, R;
         // Only the two items' rectangles are set, and they take the extremes of slots 0 and 1.
         E.Rect = A.R(0, Ink);
         R.Rect = A.R(1, Whole);
         RunTouchesVertically(E, R);
         RunTouchesHorizontally(E, R);
       }},
      // ---- restoration: photographed documents
      {"FindPageByEdges", 2,
       [](TDIB& D, const TArgs& A) {
         TPoint P1, P2, P3, P4;
         D.FindPageByEdges(P1, P2, P3, P4, A.I(0, 5), A.I(1, 1));
       }},
      {"CropPageByEdges", 2, [](TDIB& D, const TArgs& A) { D.CropPageByEdges(A.I(0, 5), A.I(1, 1)); }},
      {"CorrectPerspectiveAndCrop", 2,
       [](TDIB& D, const TArgs& A) {
         // Only the first corner moves. The other three stay inside a 33 x 17 page.
         D.CorrectPerspectiveAndCrop(TPoint{A.I(0, 1), A.I(1, 1)}, TPoint{30, 1}, TPoint{30, 15}, TPoint{1, 15});
       }},
      {"ConvertPhotoToDocument", 4,
       [](TDIB& D, const TArgs& A) { D.ConvertPhotoToDocument(A.I(0, 30), A.I(1, 15), A.I(2, 300), A.I(3, 300), false); }},
  };
  return Rows;
}

// Seconds of processor time a row may take: the longest, AutoDespeckle with its 100000 dpi pages,
// takes a few, so only a walk without end comes near.
constexpr unsigned WatchSeconds = 120;

class ExtremeArguments : public ::testing::TestWithParam<size_t> {};

TEST_P(ExtremeArguments, CallsDoTheirJobOrRefuseWithTheImageAsItWas) {
  // GetParam is an index into Table(), kept within range by the Range in the instantiation.
  const TCase& Row = Table()[GetParam()];
  // The row runs in a child under a watchdog: a sanitizer report or a crash ends it, and so does a
  // hang. The case under way, and then the fault found, stand in memory the child shares.
  constexpr size_t Size = 1024;
  // MAP_SHARED lets the child's writes reach this process. A private mapping would leave the child
  // writing its own copy.
  char* Current = static_cast<char*>(mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(Current, MAP_FAILED);
  // Current starts empty, so a child that ends before writing anything leaves no text.
  std::memset(Current, 0, Size);
  std::fflush(nullptr);  // nothing buffered is written twice
  const int Exit = memory_watch::ExitOfChild(
      0,
      [&] {
        // On success the empty Fault is copied, zero-filling the case name away. A failure leaves
        // its message. A crash or hang leaves the name of the case under way.
        const std::string Fault = RunRow(Row, Current, Size);
        std::strncpy(Current, Fault.c_str(), Size - 1);
        return Fault.empty();
      },
      WatchSeconds);
  // A hang on a case gives a report such as "8-bit 33x17 at 300 dpi, argument 0 extreme 3: no end
  // within the watchdog's time".
  std::string Fault = Current;
  // A status of 128 + SIGALRM is read as the watchdog ending the child. Statuses 0 and 4 add
  // nothing to the text.
  if (Exit == 128 + SIGALRM)
    Fault += ": no end within the watchdog's time";
  else if (Exit != 0 && Exit != 4)
    Fault += ": crashed or reported, status " + std::to_string(Exit);
  // The text is copied into Fault before the mapping is released.
  munmap(Current, Size);
  // Only status 0 passes. Any other status, 4 included, fails with the row's name and whatever
  // text was left.
  EXPECT_EQ(Exit, 0) << Row.Name << ", " << Fault;
}

// Each row becomes one test named after the row, so a single row can be run or filtered alone.
INSTANTIATE_TEST_SUITE_P(Table, ExtremeArguments, ::testing::Range<size_t>(0, Table().size()),
                         [](const ::testing::TestParamInfo<size_t>& Info) {
                           std::string Name = Table()[Info.param].Name;
                           // "FindTargetByPixelMatch itself" becomes
                           // "FindTargetByPixelMatch_itself", and "RemoveSmallElements own" stays
                           // distinct from "RemoveSmallElements".
                           for (char& c : Name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return Name;
                         });

}  // namespace
