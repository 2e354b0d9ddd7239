// The public operations of the image and its platform under extreme arguments: sizes and ranges
// at INT_MIN and INT_MAX, rectangles inverted, huge and outside, NaN and infinity, the image as
// its own source, released, empty and viewed images, on small images of every format. A call
// holds when it does its job or raises the library's exception with the image as it was (or
// empty, where the operation releases the image first). Each row runs in a child process under
// a time and memory watch, so a hang, a runaway allocation or a sanitizer report names its call.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/point_lists.h"
#include "numerics/memory_watch.h"
#include "platform/gdi.h"
#include "platform/global_memory.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

using namespace platform;

namespace {

// Lo and Hi are the two ends of int32; Str prints them as MIN and MAX in the call names.
constexpr int32_t Lo = INT32_MIN, Hi = INT32_MAX;
// Coordinates, counts and values at the ends of the range and around zero.
const int32_t Ints[] = {Lo, -1, 0, 1, Hi};
// Adds 4, a length that fits inside the 9 x 4 pattern.
const int32_t Sizes[] = {Lo, -1, 0, 1, 4, Hi};
// Width and height pairs: INT_MAX beside a size that no block holds or that is refused, so no
// call makes a legal picture of a gigabyte.
const std::pair<int32_t, int32_t> SizePairs[] = {{Lo, 4}, {-1, 4}, {0, 4}, {4, 0}, {4, -1}, {4, Lo}, {1, 1}, {6, 5},
                                                 {Hi, Hi}, {Hi, Lo}, {Lo, Hi}, {Hi, 0}, {0, Hi}, {Hi, -1}, {Lo, Lo}};
// NaN, both infinities, zero, a negative value and a huge one, for angles, scales and HSL parts.
const double Reals[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), 0.0, -1.0, 1e300};
// Rectangles over the whole int range, inverted, exactly the 9 x 4 image ({0,0,8,3}), partly
// outside, wholly outside and a small one inside.
const TRect Rects[] = {{Lo, Lo, Hi, Hi}, {0, 0, Hi, Hi}, {Lo, Lo, 0, 0}, {Hi, Hi, Lo, Lo}, {4, 3, 1, 1},
                       {0, 0, -1, -1}, {20, 20, 30, 30}, {-9, -9, -2, -2}, {0, 0, 8, 3}, {1, 1, 3, 2}};
// Points at both extremes, just left of the image, on a huge row, and one inside.
const TPoint Points[] = {{Lo, Lo}, {Hi, Hi}, {-1, 0}, {0, Hi}, {2, 1}};
const TPixelFormat AllFormats[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit};

std::string Str(int32_t V) {
  if (V == Lo) return "MIN";
  if (V == Hi) return "MAX";
  return std::to_string(V);
}
std::string Str(double V) { return std::to_string(V); }
std::string Str(const TRect& R) {
  return "{" + Str(R.Left) + "," + Str(R.Top) + "," + Str(R.Right) + "," + Str(R.Bottom) + "}";
}
std::string Str(const TPoint& P) { return "(" + Str(P.X) + "," + Str(P.Y) + ")"; }

// A 9 x 4 image of format F with a pattern in every pixel.
void Patterned(TDIB& D, TPixelFormat F) {
  // 37x + 91y differs for every pixel of the 9 x 4 image, and multiplying by an odd constant keeps
  // 32-bit values distinct, so each pixel starts with its own value before the format keeps the
  // part it can store.
  D.New(9, 4, F, 300, 300);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 9; ++x) D.SetPixelValue(x, y, int32_t(uint32_t(x * 37 + y * 91) * 0x01030507u));
}

// The images each call starts from; a view shows the block of a second image.
struct TState {
  std::string Name;
  // Builds the starting image in D; only the view state also uses Shown.
  std::function<void(TDIB& D, TDIB& Shown)> Make;
};
// One state per format, then an image never allocated, one released after a 32-bit pattern, and
// one built over another image's block.
std::vector<TState> States() {
  std::vector<TState> S;
  for (const TPixelFormat F : AllFormats)
    S.push_back({"format " + std::to_string(int(F)), [F](TDIB& D, TDIB&) { Patterned(D, F); }});
  S.push_back({"empty", [](TDIB&, TDIB&) {}});
  S.push_back({"released", [](TDIB& D, TDIB&) {
                 Patterned(D, pf32bit);
                 D.Deallocate();
               }});
  S.push_back({"view", [](TDIB& D, TDIB& Shown) {
                 Patterned(Shown, pf8bit);
                 // D shows Shown's block, so Shown must outlive D; operator() makes sure of this
                 // by destroying D first.
                 D.InitFromDIBPointer(Shown.DibInfoPointer(), Shown.MemorySize());
               }});
  return S;
}

// Everything a refused call must leave as it was.
struct TSnapshot {
  bool Empty;
  uint32_t Width, Height;
  TPixelFormat Format;
  std::vector<uint8_t> Bytes;
  // An empty image records only its flags and size; otherwise the header, the palette and every
  // row are copied.
  explicit TSnapshot(const TDIB& D)
      : Empty(D.Empty()), Width(D.Width()), Height(D.Height()), Format(D.PixelFormat()) {
    if (Empty) return;
    const uint8_t* Header = D.DibInfoPointer();
    // The 40-byte bitmap info header followed by one 4-byte entry per palette colour.
    Bytes.assign(Header, Header + 40 + 4 * size_t(D.Colors()));
    // Each row is copied whole, padding included, so a stray write into the padding also counts as
    // a change.
    for (uint32_t y = 0; y < Height; ++y) Bytes.insert(Bytes.end(), D.ScanLine(int32_t(y)), D.ScanLine(int32_t(y)) + D.BytesPerLine());
  }
  bool operator==(const TSnapshot&) const = default;
};

// Keeps: a refused call must leave the snapshot equal. Releases: an image left empty after the
// refusal is accepted as well.
enum TRefusal { Keeps, Releases };  // Releases: New, SetHandle and the loaders release first

// The call a row's child is making, in memory shared with the parent, which names it when the
// child is stopped or a sanitizer ends it.
constexpr size_t CurrentSize = 512;
// The mapping is made once, shared and anonymous, so what a forked child writes here can still be
// read by the parent after the child has ended.
char* Current() {
  static char* const Shared = static_cast<char*>(
      mmap(nullptr, CurrentSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  return Shared;
}

// Runs the calls of one row on every state and reports the calls that break the rule.
class TProbe {
public:
  TProbe(const std::string& Row, TRefusal Refusal) : FRow(Row), FRefusal(Refusal) {}
  // Runs Call once on a fresh image of each state. A call that returns normally is accepted as it
  // is; only a refusal is checked against the snapshot.
  void operator()(const std::string& What, const std::function<void(TDIB&)>& Call) {
    for (const TState& S : FStates) {
      // The name is written before the call, so a hang or a crash inside the call can still be
      // traced to it.
      std::snprintf(Current(), CurrentSize, "%s on %s", What.c_str(), S.Name.c_str());
      // Shown is made before D and D is reset first, so a view never outlives the image whose
      // block it shows.
      auto Shown = std::make_unique<TDIB>();
      auto D = std::make_unique<TDIB>();
      S.Make(*D, *Shown);
      const TSnapshot Before(*D);
      try {
        Call(*D);
      } catch (const rtl::Exception&) {
        const TSnapshot After(*D);
        if (!(After == Before) && !(FRefusal == Releases && After.Empty)) Fail("changed the image, then refused");
      } catch (const std::exception& E) {
        Fail(std::string("raised a foreign exception: ") + E.what());
      }
      D.reset();
    }
  }
  // Read by the child at the end of a row; zero means the row held.
  int Failures() const { return FFailures; }

private:
  // Counts a failure and prints the row and the current call, so every broken call is named in the
  // log.
  void Fail(const std::string& Text) {
    ++FFailures;
    std::fprintf(stderr, "%s %s: %s\n", FRow.c_str(), Current(), Text.c_str());
  }
  std::string FRow;
  TRefusal FRefusal;
  // Each probe builds its own starting states.
  std::vector<TState> FStates = States();
  int FFailures = 0;
};

// One row of the table: its name, the calls it makes through the probe, and the refusal rule those
// calls are judged by.
struct TRow {
  const char* Name;
  std::function<void(TProbe& P)> Calls;
  TRefusal Refusal = Keeps;
};

// A second image of D's format for the operations that take a source.
void Like(const TDIB& D, TDIB& Other) { Patterned(Other, D.Empty() ? pf8bit : D.PixelFormat()); }

// clang-format off
const TRow Table[] = {
  // ---- Container, pixels and palette ----
  {"New", [](TProbe& P) {
     // Each size pair is tried with a 1-bit, a 32-bit and an undefined format value.
     for (auto [W, H] : SizePairs) for (TPixelFormat F : {pf1bit, pf32bit, TPixelFormat(15)})
       P("New " + Str(W) + "x" + Str(H) + " f" + std::to_string(int(F)), [=](TDIB& D) { D.New(W, H, F, 300, 300); });
     for (int32_t R : Ints) P("New res " + Str(R), [=](TDIB& D) { D.New(4, 4, pf8bit, R, R); });
     // The named-size form of New, with every extreme resolution.
     for (int32_t R : Ints) P("New A4 " + Str(R), [=](TDIB& D) { D.New("A4", pf1bit, R); });
     // The image's own handle used as the source of its new content.
     P("New from own handle", [](TDIB& D) { D.New(D.Handle()); });
     P("New from handle 0", [](TDIB& D) { D.New(HGLOBAL(0)); });
   }, Releases},
  {"SetHandle", [](TProbe& P) {
     // An image given its own handle, and one given a handle value that was never allocated.
     P("own handle", [](TDIB& D) { D.SetHandle(D.Handle()); });
     P("unknown handle", [](TDIB& D) { D.SetHandle(HGLOBAL(0x7FFFFFF0)); });
   }, Releases},
  {"Views of the own block", [](TProbe& P) {
     // The image rebuilt as a view of its own block.
     P("InitFromDIBPointer", [](TDIB& D) { D.InitFromDIBPointer(D.DibInfoPointer(), D.MemorySize()); });
     P("InitFromFilePointer", [](TDIB& D) { D.InitFromFilePointer(D.DibInfoPointer(), D.MemorySize()); });
   }, Releases},
  {"ReplaceContent own", [](TProbe& P) { P("ReplaceContent", [](TDIB& D) { D.ReplaceContent(D); }); }},
  {"Resolution", [](TProbe& P) {
     // Each extreme resolution is tried on each axis on its own.
     for (int32_t R : Ints) {
       P("SetXResolution " + Str(R), [=](TDIB& D) { D.SetXResolution(R); });
       P("SetYResolution " + Str(R), [=](TDIB& D) { D.SetYResolution(R); });
     }
   }},
  {"Pixel accessors", [](TProbe& P) {
     // Coordinates are the caller's duty: in range, so only the image's state is probed.
     P("GetPixelValue", [](TDIB& D) { D.GetPixelValue(1, 1); });
     // Hi is larger than any pixel a format can hold.
     P("SetPixelValue", [](TDIB& D) { D.SetPixelValue(1, 1, Hi); });
     P("InvertPixelValue", [](TDIB& D) { D.InvertPixelValue(1, 1); });
     P("GetPixelThresholded", [](TDIB& D) { D.GetPixelThresholded(1, 1, 128, 0, 1); });
     // A valid gray mode and an undefined one.
     for (TGrayConversionMode M : {gcAverage, TGrayConversionMode(15)})
       P("GetPixelGray " + std::to_string(int(M)), [=](TDIB& D) { D.GetPixelGray(1, 1, M); });
     P("SetPixelGray", [](TDIB& D) { D.SetPixelGray(1, 1, 200); });
     P("GetPixelRGB", [](TDIB& D) { D.GetPixelRGB(1, 1); });
     P("SetPixelRGB", [](TDIB& D) { D.SetPixelRGB(1, 1, tagRGBQUAD{1, 2, 3, 0}); });
     P("GetPixelHSL", [](TDIB& D) { D.GetPixelHSL(1, 1); });
     P("GetPixelHSLByte", [](TDIB& D) { D.GetPixelHSLByte(1, 1); });
     // HSL with all three parts NaN, infinite, zero, negative or huge.
     for (double V : Reals) P("SetPixelHSL " + Str(V), [=](TDIB& D) { D.SetPixelHSL(1, 1, THSL{V, V, V}); });
     P("PixelColour", [](TDIB& D) { PixelColour(D, 1, 1); });
     // The Safe setter is the only pixel call given coordinates outside the image.
     for (int32_t X : Ints) for (int32_t Y : Ints)
       P("SetPixelValueSafe " + Str(X) + "," + Str(Y), [=](TDIB& D) { D.SetPixelValueSafe(X, Y, 1); });
   }},
  {"Whole image", [](TProbe& P) {
     // Operations on the whole image, which take no coordinates and depend only on its state.
     P("FillAll", [](TDIB& D) { D.FillAll(7); });
     P("BlankAll", [](TDIB& D) { D.BlankAll(); });
     P("BlackAll", [](TDIB& D) { D.BlackAll(); });
     P("BlankUnusedPixel", [](TDIB& D) { D.BlankUnusedPixel(true); });
     P("Invert", [](TDIB& D) { D.Invert(); });
     P("InvertPaletteAnPixels", [](TDIB& D) { D.InvertPaletteAnPixels(); });
     P("FixGrayPalette", [](TDIB& D) { D.FixGrayPalette(); });
     P("FixMonoPalette", [](TDIB& D) { D.FixMonoPalette(); });
     P("GrayToPseudoColors", [](TDIB& D) { D.GrayToPseudoColors(); });
     P("ApplyLUT", [](TDIB& D) { TGrayLut L{}; D.ApplyLUT(L); });
     P("ApplyLUTOnPalette", [](TDIB& D) { TGrayLut L{}; D.ApplyLUTOnPalette(L); });
     P("White and black", [](TDIB& D) { D.GetWhiteValue(); D.GetBlackValue(); });
     P("IsPaletteGrayNormalized", [](TDIB& D) { D.IsPaletteGrayNormalized(); });
     P("ImageRect", [](TDIB& D) { D.ImageRect(); });
     P("GetHashSHA1", [](TDIB& D) { D.GetHashSHA1(); });
     // Encrypt over every pair of the extreme ints.
     for (int32_t K : Ints) for (int32_t S : Ints)
       P("Encrypt " + Str(K) + "," + Str(S), [=](TDIB& D) { D.Encrypt(K, S); });
   }},
  // ---- Conversions ----
  {"Conversions", [](TProbe& P) {
     // Every format value from 0 to 15, named or not.
     for (int F = 0; F <= 15; ++F)
       P("SetPixelFormat " + std::to_string(F), [=](TDIB& D) { D.SetPixelFormat(TPixelFormat(F)); });
     // Two valid conversion modes and an undefined one, each used both in place and as a copy.
     for (TGrayConversionMode M : {gcAverage, gcBlueComponent, TGrayConversionMode(15)}) {
       P("TrueColorToGray256 " + std::to_string(int(M)), [=](TDIB& D) { D.TrueColorToGray256(M, true, false, true); });
       P("TrueColorToGray256Copy " + std::to_string(int(M)), [=](TDIB& D) { D.TrueColorToGray256Copy(M, false, false, false); });
     }
     P("ConvertToGrayScale", [](TDIB& D) { D.ConvertToGrayScale(); });
     // The lowest and the highest sepia depth.
     for (uint8_t Depth : {0, 255}) P("ConvertToSepia", [=](TDIB& D) { D.ConvertToSepia(Depth); });
     P("GetDominantRGBColor", [](TDIB& D) { D.GetDominantRGBColor(); });
     // Every extreme value for GetDominantPrimaryColor's argument.
     for (int32_t T : Ints) P("GetDominantPrimaryColor " + Str(T), [=](TDIB& D) { D.GetDominantPrimaryColor(T); });
     P("Darkize", [](TDIB& D) { D.Darkize(); });
     // The image as all three channel sources of itself.
     P("SetRGBChannels own", [](TDIB& D) { D.SetRGBChannels(D, D, D); });
     P("NewColorImageFromChannels own", [](TDIB& D) { D.NewColorImageFromChannels(D, D, D); });
     P("NewColorImageFromPR2Channels own", [](TDIB& D) { D.NewColorImageFromPR2Channels(D, D, D); });
   }},
  // ---- Geometry ----
  {"Copies and shifts", [](TProbe& P) {
     // Copies, shifts and flips of the image, including copies of itself.
     P("Duplicate", [](TDIB& D) { D.Duplicate(); });
     for (int32_t C : Ints) P("DuplicateEmpty " + Str(C), [=](TDIB& D) { D.DuplicateEmpty(C); });
     P("Copy own", [](TDIB& D) { D.Copy(D); });
     for (auto [W, H] : SizePairs)  // INT_MAX x INT_MAX: the canvas size of the scaling mends
       P("Resize " + Str(W) + "x" + Str(H), [=](TDIB& D) { D.Resize(W, H, 0x55); });
     // Every row and shift pair, with Hi as the fill value.
     for (int32_t Y : Ints) for (int32_t Delta : Ints)
       P("ShiftLine " + Str(Y) + " by " + Str(Delta), [=](TDIB& D) { D.ShiftLine(Y, Delta, Hi); });
     for (int32_t Delta : Ints) {
       // Shifts by every extreme amount, with Lo as the fill value.
       P("ShiftHorizontal " + Str(Delta), [=](TDIB& D) { D.ShiftHorizontal(Delta, Lo); });
       P("ShiftVertical " + Str(Delta), [=](TDIB& D) { D.ShiftVertical(Delta, Lo); });
     }
     P("FlipVertical", [](TDIB& D) { D.FlipVertical(); });
     P("FlipHorizontal", [](TDIB& D) { D.FlipHorizontal(); });
     P("Rotate90", [](TDIB& D) { D.Rotate90(); });
     P("Rotate180", [](TDIB& D) { D.Rotate180(); });
     P("Rotate270", [](TDIB& D) { D.Rotate270(); });
   }},
  {"Scale", [](TProbe& P) {  // Scale, ScaledCopy and Resample: the scaling mends
     for (auto [W, H] : SizePairs) {
       // Scale is tried with its flag both true and false, and next to ScaledCopy, for every size
       // pair.
       P("Scale " + Str(W) + "x" + Str(H), [=](TDIB& D) { D.Scale(W, H, true); });
       P("Scale plain " + Str(W) + "x" + Str(H), [=](TDIB& D) { D.Scale(W, H, false); });
       P("ScaledCopy " + Str(W) + "x" + Str(H), [=](TDIB& D) { D.ScaledCopy(W, H); });
     }
     // Sizes of MAX by 1 and larger ones, tried on their own.
     P("Scale MAXx1", [](TDIB& D) { D.Scale(Hi, 1, true); });
     P("ScaledCopy MAXx1", [](TDIB& D) { D.ScaledCopy(Hi, 1); });
     P("Scale 32-bit past 64 bits", [](TDIB& D) { D.Scale(Hi, 1288490188, false); });
     // Resample over every pair of extreme sizes.
     for (int32_t X : Ints) for (int32_t Y : Ints)
       P("Resample " + Str(X) + "," + Str(Y), [=](TDIB& D) { D.Resample(X, Y, false); });
     // A resample 300 wide and 60000000 high.
     P("Resample 60000000", [](TDIB& D) { D.Resample(300, 60000000, false); });
   }},
  {"Rotate", [](TProbe& P) {
     // Every extreme angle, with and without resizing, filling with Hi.
     for (double A : Reals) for (bool Resize : {false, true})
       P("Rotate " + Str(A), [=](TDIB& D) { D.Rotate(A, Resize, Hi); });
   }},
  // ---- Regions ----
  {"Sub-images and crops", [](TProbe& P) {
     for (const TRect& R : Rects) {
       // Sub-images and crops over every test rectangle, with and without blanking.
       P("GetSubImage " + Str(R), [=](TDIB& D) { D.GetSubImage(R, false); });
       P("GetSubImage blank " + Str(R), [=](TDIB& D) { D.GetSubImage(R, true); });
       P("Crop " + Str(R), [=](TDIB& D) { D.Crop(R); });
     }
     for (const TPoint& A : Points) for (const TPoint& B : Points) {
       // Two corners taken from the extreme points and two kept fixed.
       P("CleanTrapezoid " + Str(A) + Str(B), [=](TDIB& D) { D.CleanTrapezoid(A, B, TPoint{2, 2}, TPoint{0, 3}, Hi); });
       P("CropTrapezoid " + Str(A) + Str(B), [=](TDIB& D) { D.CropTrapezoid(TPoint{0, 0}, A, B, TPoint{0, 3}, Lo); });
     }
     // Every border size and colour pair; only the size appears in the call name.
     for (int32_t S : Ints) for (int32_t C : Ints) P("AddBorder " + Str(S), [=](TDIB& D) { D.AddBorder(S, C); });
   }},
  {"Merges", [](TProbe& P) {
     for (int32_t X : Ints) for (int32_t Y : Ints) {
       // Merging the image into itself, and then a second image of the same format, at every
       // extreme offset.
       P("Merge own " + Str(X) + "," + Str(Y), [=](TDIB& D) { D.Merge(D, X, Y); });
       P("MergeTransparent own " + Str(X) + "," + Str(Y), [=](TDIB& D) { D.MergeTransparent(D, X, Y, 0); });
       P("Merge " + Str(X) + "," + Str(Y), [=](TDIB& D) { TDIB O; Like(D, O); D.Merge(O, X, Y); });
     }
   }},
  {"Reduced images", [](TProbe& P) {
     // Reduced images and running sums of the image.
     P("GetRunningSum", [](TDIB& D) { D.GetRunningSum(); D.GetRunningSum2(); });
     for (int32_t F : Ints) P("GetScaledBlackDIB " + Str(F), [=](TDIB& D) { D.GetScaledBlackDIB(F); });
     P("GetQuarterResolutionBlackDIB", [](TDIB& D) { D.GetQuarterResolutionBlackDIB(); });
     P("GetSmallBlackDIB", [](TDIB& D) { D.GetSmallBlackDIB(); });
     // Each extreme zoom paired with each extreme int.
     for (double Z : Reals) for (int32_t G : Ints)
       P("GetScaleToGrayDIB " + Str(Z) + "," + Str(G), [=](TDIB& D) { D.GetScaleToGrayDIB(Z, G); });
   }},
  {"MultiplyResolution and ScaleAndCenterTo", [](TProbe& P) {  // the 15- and 16-bit averaging mends
     // Every extreme factor for MultiplyResolution.
     for (int32_t M : Ints) P("MultiplyResolution " + Str(M), [=](TDIB& D) { D.MultiplyResolution(M); });
     for (const TRect& R : Rects) {
       // Scaling and centring into every test rectangle, from the image itself and from a like
       // image.
       P("ScaleAndCenterTo own " + Str(R), [=](TDIB& D) { D.ScaleAndCenterTo(R, D); });
       P("ScaleAndCenterTo " + Str(R), [=](TDIB& D) { TDIB O; Like(D, O); D.ScaleAndCenterTo(R, O); });
     }
   }},
  // ---- Counts and profiles ----
  {"Row and column counts", [](TProbe& P) {
     // Whole-row and whole-column counts at each extreme index.
     for (int32_t V : Ints) {
       P("CountHOnePixel1Bit " + Str(V), [=](TDIB& D) { D.CountHOnePixel1Bit(V); });
       P("CountVOnePixel1Bit " + Str(V), [=](TDIB& D) { D.CountVOnePixel1Bit(V); });
       P("CountHOnePixel8Bit " + Str(V), [=](TDIB& D) { D.CountHOnePixel8Bit(V, 128); });
     }
     // Every start X, start Y and length from Sizes; the 8- and 24-bit variants run on every
     // format.
     for (int32_t X : Ints) for (int32_t Y : Ints) for (int32_t N : Sizes) {
       const std::string A = Str(X) + "," + Str(Y) + "," + Str(N);
       P("CountHPixelSegment1Bit " + A, [=](TDIB& D) { D.CountHPixelSegment1Bit(X, Y, N, 1); });
       P("CountVPixelSegment1Bit " + A, [=](TDIB& D) { D.CountVPixelSegment1Bit(X, Y, N, 0); });
       P("CountHPixelSegmentInRange8Bit " + A, [=](TDIB& D) { D.CountHPixelSegmentInRange8Bit(X, Y, N, 0, 255); });
       P("CountVPixelSegmentInRange8Bit " + A, [=](TDIB& D) { D.CountVPixelSegmentInRange8Bit(X, Y, N, 0, 255); });
       P("CountHPixelSegmentUnderThreshold8Bit " + A, [=](TDIB& D) { D.CountHPixelSegmentUnderThreshold8Bit(X, Y, N, 9); });
       P("CountVPixelSegmentUnderThreshold8Bit " + A, [=](TDIB& D) { D.CountVPixelSegmentUnderThreshold8Bit(X, Y, N, 9); });
       P("CountHPixelSegmentInRange24Bit " + A, [=](TDIB& D) { D.CountHPixelSegmentInRange24Bit(X, Y, N, 0, 255, gcMax); });
       P("CountVPixelSegmentInRange24Bit " + A, [=](TDIB& D) { D.CountVPixelSegmentInRange24Bit(X, Y, N, 0, 255, gcMin); });
       P("CountHPixelSegmentUnderThreshold24Bit " + A, [=](TDIB& D) { D.CountHPixelSegmentUnderThreshold24Bit(X, Y, N, 9, gcWeighed); });
       P("CountVPixelSegmentUnderThreshold24Bit " + A, [=](TDIB& D) { D.CountVPixelSegmentUnderThreshold24Bit(X, Y, N, 9, gcAverage); });
       P("CountHBlackPixelSegment " + A, [=](TDIB& D) { D.CountHBlackPixelSegment(X, Y, N); });
       P("CountVBlackPixelSegment " + A, [=](TDIB& D) { D.CountVBlackPixelSegment(X, Y, N); });
       P("SetHOnePixelSegment " + A, [=](TDIB& D) { D.SetHOnePixelSegment(X, Y, N); });
     }
     // TestPatternBytes on every starting state.
     P("TestPatternBytes", [](TDIB& D) { D.TestPatternBytes(); });
   }},
  {"Rectangle counts and profiles", [](TProbe& P) {
     // Counts and profiles over every test rectangle.
     for (const TRect& R : Rects) {
       const std::string A = Str(R);
       P("CountBlackPixels " + A, [=](TDIB& D) { D.CountBlackPixels(R); });
       P("CountBlackPixelsPercentage " + A, [=](TDIB& D) { D.CountBlackPixelsPercentage(R); });
       // The flag T is tried both false and true for each profile that takes it.
       for (bool T : {false, true}) {
         P("CreateXHistBlack " + A, [=](TDIB& D) { D.CreateXHistBlack(R, T); });
         P("CreateYHistBlack " + A, [=](TDIB& D) { D.CreateYHistBlack(R, T); });
         P("CreateXHist1Bit " + A, [=](TDIB& D) { D.CreateXHist1Bit(T, R); });
         P("CreateHorzSizesHist1Bit " + A, [=](TDIB& D) { D.CreateHorzSizesHist1Bit(T, R); });
         P("CreateVertSizesHist1Bit " + A, [=](TDIB& D) { D.CreateVertSizesHist1Bit(T, R); });
         P("CreateXHist8bitProportional " + A, [=](TDIB& D) { D.CreateXHist8bitProportional(R, T); });
       }
       // Brightness profiles over every test rectangle.
       P("CreateXHistBrightness " + A, [=](TDIB& D) { D.CreateXHistBrightness(R); });
       P("CreateYHistBrightness " + A, [=](TDIB& D) { D.CreateYHistBrightness(R); });
       P("CreateXHist8BitBrightness " + A, [=](TDIB& D) { D.CreateXHist8BitBrightness(R); });
       P("CreateYHist8BitBrightness " + A, [=](TDIB& D) { D.CreateYHist8BitBrightness(R); });
       P("CreateXHist24BitBrightness " + A, [=](TDIB& D) { D.CreateXHist24BitBrightness(R); });
       P("CreateYHist24BitBrightness " + A, [=](TDIB& D) { D.CreateYHist24BitBrightness(R); });
       P("CreateYHist1Bit " + A, [=](TDIB& D) { D.CreateYHist1Bit(1, R); });
       P("CreateYHist8bitProportional " + A, [=](TDIB& D) { D.CreateYHist8bitProportional(R); });
       // Each threshold and rotation value is paired with the rectangle.
       for (int32_t M : Ints) {
         P("CreateXHist8bitThresholded " + A, [=](TDIB& D) { D.CreateXHist8bitThresholded(M, Hi, R); });
         P("CreateYHist8bitThresholded " + A, [=](TDIB& D) { D.CreateYHist8bitThresholded(Lo, M, R); });
         P("CreateXHist24bitThresholded " + A, [=](TDIB& D) { D.CreateXHist24bitThresholded(M, Hi, R); });
         P("CreateYHist24bitThresholded " + A, [=](TDIB& D) { D.CreateYHist24bitThresholded(Lo, M, R); });
         P("CreateYHist1BitRotated " + A + " " + Str(M), [=](TDIB& D) { D.CreateYHist1BitRotated(1, R, M); });
       }
     }
     // Run-length profiles over every pair of extreme ints.
     for (int32_t A : Ints) for (int32_t B : Ints) {
       P("CreateYRLHist8bit " + Str(A) + "," + Str(B), [=](TDIB& D) { D.CreateYRLHist8bit(A, B); });
       P("CreateXRLHist8bit " + Str(A) + "," + Str(B), [=](TDIB& D) { D.CreateXRLHist8bit(A, B); });
     }
   }},
  {"Histograms", [](TProbe& P) {
     for (const TRect& R : Rects) {
       // A histogram over the rectangle's corners given as plain ints, with an undefined
       // conversion mode.
       P("CalcHisto " + Str(R), [=](TDIB& D) { D.CalcHisto(R.Left, R.Top, R.Right, R.Bottom, TGrayConversionMode(15)); });
       P("CalcHistoOnPixels " + Str(R), [=](TDIB& D) { D.CalcHistoOnPixels(R, gcWeighed); });
       P("CalcHistoOnPalette " + Str(R), [=](TDIB& D) { D.CalcHistoOnPalette(R); });
     }
     // HSL histograms of every starting state.
     P("CalcHSLHisto", [](TDIB& D) { THistoValues H, S, L; D.CalcHSLHisto(H, S, L); });
   }},
  {"Projections and moments", [](TProbe& P) {
     // Every extreme scale, with the flag C both false and true.
     for (double S : Reals) for (bool C : {false, true}) {
       P("CalcHorzProjectionsIntoBuffer " + Str(S), [=](TDIB& D) { PInt64Array A; D.CalcHorzProjectionsIntoBuffer(S, C, A); });
       P("CalcVertProjectionsIntoBuffer " + Str(S), [=](TDIB& D) { PInt64Array A; D.CalcVertProjectionsIntoBuffer(S, C, A); });
       // CalcProjections hands back two blocks, which are freed after it returns.
       P("CalcProjections " + Str(S), [=](TDIB& D) {
         HGLOBAL H = 0, V = 0;
         D.CalcProjections(H, V, S, 1.0, C);
         GlobalFree(H);
         GlobalFree(V);
       });
     }
     // Geometric moments of every order pair taken from the extreme ints.
     for (int32_t A : Ints) for (int32_t B : Ints)
       P("CalcGeometricMoment " + Str(A) + "," + Str(B), [=](TDIB& D) { D.CalcGeometricMoment(A, B); });
     // Black-pixel searches along each extreme row.
     for (int32_t Y : Ints) {
       P("FindBlackLeftPixel " + Str(Y), [=](TDIB& D) { D.FindBlackLeftPixel(Y); });
       P("FindBlackRightPixel " + Str(Y), [=](TDIB& D) { D.FindBlackRightPixel(Y); });
     }
     // The top and bottom black-line searches on every state.
     P("FindBlackTopLine and BottomLine", [](TDIB& D) { D.FindBlackTopLine(); D.FindBlackBottomLine(); });
     // Each pair of extreme ints is used once as the first and third arguments and once as the
     // second and fourth.
     for (int32_t S : Ints) for (int32_t I : Ints)
       P("CountBlackPixelsLine " + Str(S) + "," + Str(I), [=](TDIB& D) { D.CountBlackPixelsLine(S, 1, I, 1); D.CountBlackPixelsLine(0, S, 0, I); });
     // Shear on every starting state.
     P("Shear", [](TDIB& D) { D.Shear(); });
   }},
  // ---- Drawing ----
  {"Row writers and lines", [](TProbe& P) {
     // 8 is the last column: a byte a pixel would leave the rows of the narrow formats.
     for (int32_t A : {Lo, -1, 0, 1, 8, Hi}) for (int32_t B : {Lo, -1, 0, 1, 8, Hi}) for (int32_t Y : {0, -1, Hi}) {
       // In the column writer, Y is passed as the column and A and B as the rows.
       const std::string S = Str(A) + "," + Str(Y) + "," + Str(B);
       // Each span end and row from the list is tried with the 1-bit writers and the 8-bit writer.
       P("DrawHorzLine1Bit " + S, [=](TDIB& D) { D.DrawHorzLine1Bit(A, Y, B, 1); });
       P("DrawVertLine1Bit " + S, [=](TDIB& D) { D.DrawVertLine1Bit(Y, A, B, 1); });
       P("DrawHorzLine8Bit " + S, [=](TDIB& D) { D.DrawHorzLine8Bit(A, Y, B, 0); });
     }
     // Every pair of extreme points, used as the ends of the line calls.
     for (const TPoint& A : Points) for (const TPoint& B : Points) {
       const std::string S = Str(A) + "-" + Str(B);
       P("DrawLine " + S, [=](TDIB& D) { D.DrawLine(A.X, A.Y, B.X, B.Y, Hi); });
       P("DrawLineSafe " + S, [=](TDIB& D) { D.DrawLineSafe(A.X, A.Y, B.X, B.Y, Lo); });
       // The ends are cast to unsigned, so negative coordinates arrive as very large values.
       P("InvertLine " + S, [=](TDIB& D) { D.InvertLine(uint32_t(A.X), uint32_t(A.Y), uint32_t(B.X), uint32_t(B.Y)); });
     }
   }},
  {"Rectangles, fills and ellipses", [](TProbe& P) {
     for (const TRect& R : Rects) {
       // Each test rectangle outlined, filled with an all-ones value, and inverted.
       P("DrawRect " + Str(R), [=](TDIB& D) { D.DrawRect(R, 1); });
       P("FillRect " + Str(R), [=](TDIB& D) { D.FillRect(R, 0xFFFFFFFFu); });
       P("InvertRect " + Str(R), [=](TDIB& D) { D.InvertRect(R); });
     }
     for (const TPoint& C : Points) {
       // Flood fill started from every test point.
       P("FloodFill " + Str(C), [=](TDIB& D) { D.FloodFill(C, 1); });
       // Every ray with a normal, zero, negative and NaN step, given as the first radius of the
       // outline and the second radius of the fill.
       for (int32_t Ray : Ints) for (double Step : {0.1, 0.0, -1.0, std::nan("")}) {
         const std::string S = Str(C) + " " + Str(Ray) + " " + Str(Step);
         P("DrawEllipse " + S, [=](TDIB& D) { D.DrawEllipse(C, Ray, 2, Step, 1); });
         P("FillEllipse " + S, [=](TDIB& D) { D.FillEllipse(C, 2, Ray, Step, 1); });
       }
     }
     // Histogram bars drawn with no blocks at all.
     P("DrawHisto without blocks", [](TDIB& D) { D.DrawHisto(0, 0); });
     P("DrawHisto short blocks", [](TDIB& D) {
       // Blocks of a single int32, shorter than the rows and columns of most states; they are
       // freed on both paths, and the refusal is rethrown so the probe still sees it.
       const HGLOBAL H = GlobalAlloc(GHND, 4), V = GlobalAlloc(GHND, 4);
       try {
         D.DrawHisto(H, V);
       } catch (...) {
         GlobalFree(H);
         GlobalFree(V);
         throw;
       }
       GlobalFree(H);
       GlobalFree(V);
     });
   }},
  {"Lists drawn and cut out", [](TProbe& P) {
     for (const TRect& R : Rects) {
       // A list holding just the test rectangle, drawn and filled.
       P("DrawRectList " + Str(R), [=](TDIB& D) {
         TBlobList L;
         L.Add(R.Left, R.Top, R.Right, R.Bottom);
         D.DrawRectList(L, 1);
       });
       P("FillRectList " + Str(R), [=](TDIB& D) {
         TBlobList L;
         L.Add(R.Left, R.Top, R.Right, R.Bottom);
         D.FillRectList(L, Lo);
       });
       // A sub-image cut out by a blob's rectangle alone.
       P("GetSubImage of a blob " + Str(R), [=](TDIB& D) {
         TBlobItem B;
         B.Rect = R;
         D.GetSubImage(B);
       });
     }
     for (const TPoint& A : Points) {
       // One point inside, followed by the extreme one.
       P("DrawBlob " + Str(A), [=](TDIB& D) {
         TBlobItem B;
         B.Points.Add(1, 1, false);
         B.Points.Add(A.X, A.Y, false);
         D.DrawBlob(B, 1);
       });
       // Each ray with a normal step and a NaN step.
       for (int32_t Ray : {Lo, -1, 0, 3}) for (double Step : {0.5, std::nan("")})
         P("FindPixelInEllipse " + Str(A) + " " + Str(Ray), [=](TDIB& D) {
           TPointList L;
           D.FindPixelInEllipse(A, Ray, 2, L, Step);
         });
     }
   }},
  // ---- Files ----
  {"Writers and readers", [](TProbe& P) {
     // Saves the image and loads the same bytes back into it; this row allows a release because
     // loading releases first.
     P("BMP round trip", [](TDIB& D) { rtl::TMemoryStream S; D.SaveBMPToStream(S); S.SetPosition(0); D.LoadFromStream(S); });
     P("PNG", [](TDIB& D) { rtl::TMemoryStream S; D.SavePNGToStream(S); });
     P("GIF", [](TDIB& D) { rtl::TMemoryStream S; D.SaveGIFToStream(S); });
     // JPEG at quality 0 and 255, with the flag true only for 0.
     for (uint8_t Q : {0, 255}) P("JPEG", [=](TDIB& D) { rtl::TMemoryStream S; D.SaveJPEGToStream(S, Q == 0, Q); });
   }},
  {"Loaders", [](TProbe& P) {
     // A directory given as a file to load.
     P("LoadFromFile of a directory", [](TDIB& D) { D.LoadFromFile(::testing::TempDir()); });
     P("LoadFromStream of nothing", [](TDIB& D) { rtl::TMemoryStream S; D.LoadFromStream(S); });
     // Counting pages is static, so it runs the same for every state.
     P("CountPagesFromFile of a directory", [](TDIB&) { TDIB::CountPagesFromFile(::testing::TempDir()); });
     // A file of each format cut short or with a byte changed in the middle of its data.
     using TSave = void (*)(const TDIB&, rtl::TStream&);
     using TLoad = void (*)(TDIB&, rtl::TStream&);
     // Pairs each saver with the loader for its own format.
     const struct {
       const char* Name;
       TSave Save;
       TLoad Load;
     } Formats[] = {
         {"BMP", [](const TDIB& D, rtl::TStream& S) { D.SaveBMPToStream(S); }, [](TDIB& D, rtl::TStream& S) { D.LoadFromStream(S); }},
         {"PNG", [](const TDIB& D, rtl::TStream& S) { D.SavePNGToStream(S); }, [](TDIB& D, rtl::TStream& S) { D.LoadPNGFromStream(S); }},
         {"GIF", [](const TDIB& D, rtl::TStream& S) { D.SaveGIFToStream(S); }, [](TDIB& D, rtl::TStream& S) { D.LoadGIFFromStream(S); }},
         {"JPEG", [](const TDIB& D, rtl::TStream& S) { D.SaveJPEGToStream(S, false, 90); }, [](TDIB& D, rtl::TStream& S) { D.LoadJPEGFromStream(S); }},
     };
     // One 8-bit pattern is saved per format. P runs each call before returning, so capturing
     // Whole and F by reference stays within their lifetime.
     for (const auto& F : Formats) {
       TDIB Picture;
       Patterned(Picture, pf8bit);
       rtl::TMemoryStream Whole;
       F.Save(Picture, Whole);
       const int64_t N = Whole.Size();
       // Prefixes of 0, 1, 14, half, and all but the last byte; a negative value keeps the whole
       // file and flips the byte at N/2.
       for (const int64_t Kept : {int64_t(0), int64_t(1), int64_t(14), N / 2, N - 1, -N / 2})
         P(std::string(F.Name) + " kept " + std::to_string(Kept), [&, Kept](TDIB& D) {
           rtl::TMemoryStream Damaged;
           Damaged.WriteBuffer(Whole.Memory(), Kept >= 0 ? Kept : N);
           if (Kept < 0) Damaged.Memory()[-Kept] ^= 0xFF;  // a byte changed in the middle
           // Rewinds the stream so that the loader reads from its first byte.
           Damaged.SetPosition(0);
           F.Load(D, Damaged);
         });
     }
   }, Releases},
  // ---- Device contexts ----
  {"Device contexts", [](TProbe& P) {
     // The image is deallocated while its DC is still held.
     P("GetDC, Deallocate, ReleaseDC", [](TDIB& D) { D.GetDC(); D.Deallocate(); D.ReleaseDC(); });
     // Shown at every extreme offset onto the DC of a 10 x 10 24-bit target.
     for (int32_t X : Ints) for (int32_t Y : Ints)
       P("Show " + Str(X) + "," + Str(Y), [=](TDIB& D) { TDIB T; T.New(10, 10, pf24bit, 96, 96); D.Show(T.GetDC(), X, Y); T.ReleaseDC(); });
     // Export to a DDB and import back from it, then delete both objects.
     P("ExportToDDB and back", [](TDIB& D) {
       HBITMAP B = 0;
       HPALETTE Pal = 0;
       D.ExportToDDB(B, Pal);
       D.ImportFromDDB(B, Pal);
       DeleteObject(B);
       DeleteObject(Pal);
     });
     // An import from a bitmap handle that was never made.
     P("ImportFromDDB of an unknown bitmap", [](TDIB& D) { D.ImportFromDDB(HBITMAP(0x7FFFFFF0), 0); });
   }},
  {"Stretch", [](TProbe& P) {  // Stretch, StretchDIBits and SetDIBitsToDevice: the clipping mends
     // Stretched to every extreme width, with heights of 1, 10 and MAX, into a 10 x 10 target.
     for (int32_t W : Ints) for (int32_t H : {1, 10, Hi})
       P("Stretch " + Str(W) + "x" + Str(H), [=](TDIB& D) {
         TDIB T;
         T.New(10, 10, pf24bit, 96, 96);
         D.Stretch(T.GetDC(), 0, 0, W, H, smHalfTones);
         T.ReleaseDC();
       });
     P("SetDIBitsToDevice 0xFFFFFFFF wide", [](TDIB& D) {
       // States without pixels are refused here by the library, before the raw call reads Bits or
       // Header.
       D.RequireImage();
       TDIB T;
       T.New(10, 10, pf24bit, 96, 96);
       // A width of 0xFFFFFFFF passed straight to the platform call.
       SetDIBitsToDevice(T.GetDC(), 0, 0, 0xFFFFFFFFu, 3, 0, 0, 0, D.Height(), D.Bits(),
                         reinterpret_cast<const BITMAPINFO*>(D.Header()), DIB_RGB_COLORS);
       T.ReleaseDC();
     });
     P("StretchDIBits from INT_MAX wide", [](TDIB& D) {
       D.RequireImage();
       TDIB T;
       T.New(1, 1, pf24bit, 96, 96);
       // Copies from a source INT_MAX pixels wide into a single pixel.
       StretchDIBits(T.GetDC(), 0, 0, 1, 1, 0, 0, Hi, 1, D.Bits(), reinterpret_cast<const BITMAPINFO*>(D.Header()),
                     DIB_RGB_COLORS, SRCCOPY);
       T.ReleaseDC();
     });
   }},
  {"Platform memory and bitmaps", [](TProbe& P) {
     // Sizes of 0, SIZE_MAX and one past the largest block, used both for a new block and for
     // resizing an 8-byte one.
     for (size_t N : {size_t(0), SIZE_MAX, size_t(GlobalMaxBlockSize) + 1})
       P("GlobalAlloc and GlobalReAlloc " + std::to_string(N), [=](TDIB&) {
         const HGLOBAL H = GlobalAlloc(GHND, N);
         // Zero means the allocation was refused, and there is nothing to free.
         if (H != 0) GlobalFree(H);
         const HGLOBAL G = GlobalAlloc(GHND, 8);
         GlobalReAlloc(G, N, GMEM_MOVEABLE);
         GlobalFree(G);
       });
     // Every block call made on a handle that was never allocated, and GlobalHandle on null.
     P("Unknown handles", [](TDIB&) {
       GlobalLock(HGLOBAL(0x7FFFFFF0));
       GlobalUnlock(HGLOBAL(0x7FFFFFF0));
       GlobalSize(HGLOBAL(0x7FFFFFF0));
       GlobalFree(HGLOBAL(0x7FFFFFF0));
       GlobalHandle(nullptr);
     });
     for (int32_t W : Ints) for (int32_t H : Ints)
       P("CreateBitmap " + Str(W) + "x" + Str(H), [=](TDIB&) {
         // A null result means the bitmap was refused, and there is nothing to delete.
         if (const HBITMAP B = CreateBitmap(W, H, 1, 24, nullptr)) DeleteObject(B);
       });
     for (int32_t X : Ints) for (int32_t Y : Ints)
       P("SetPixel and GetPixel " + Str(X) + "," + Str(Y), [=](TDIB& D) {
         // Pixel calls on the image's own DC at every extreme coordinate pair.
         const HDC DC = D.GetDC();
         SetPixel(DC, X, Y, RGB(1, 2, 3));
         GetPixel(DC, X, Y);
         D.ReleaseDC();
       });
     P("CreateDIBSection with a header past its buffer", [](TDIB&) {  // the header-size mend
       // The header claims 100000 bytes, far more than the 1064-byte buffer it lives in.
       std::vector<uint8_t> Buffer(1064, 0);
       BITMAPINFOHEADER H{};
       H.biSize = 100000;
       H.biWidth = 4;
       H.biHeight = 4;
       H.biPlanes = 1;
       H.biBitCount = 8;
       std::memcpy(Buffer.data(), &H, sizeof(H));
       void* Bits = nullptr;
       const HDC DC = CreateCompatibleDC(0);
       if (const HBITMAP B = CreateDIBSection(DC, reinterpret_cast<const BITMAPINFO*>(Buffer.data()), DIB_RGB_COLORS, &Bits, 0, 0))
         DeleteObject(B);
       DeleteDC(DC);
     });
   }},
};
// clang-format on

// Seconds of processor time a row may take: the longest, the ellipses with their million angle
// steps at INT_MAX rays, takes a few, so only a walk without end comes near.
constexpr unsigned WatchSeconds = 150;
// The memory limit for each row's child, in MiB.
constexpr long WatchMiB = 1500;

// Turns a child's exit status into a message. 0 is held, 3 and 4 are read as runaway memory and as
// calls that broke the rule, and 128 + SIGALRM is the time limit; any other status is reported
// with the call last named in shared memory.
std::string Outcome(int Exit) {
  switch (Exit) {
    case 0: return "held";
    case 3: return "memory ran away in: " + std::string(Current());
    case 4: return "calls broke the rule (listed above)";
    case 128 + SIGALRM: return "did not end in: " + std::string(Current());
    default: return "ended with status " + std::to_string(Exit) + " (a sanitizer report above?) in: " + Current();
  }
}

}  // namespace

TEST(ExtremeArguments, EveryCallDoesItsJobOrRefusesWithTheImageAsItWas) {
  for (const TRow& Row : Table) {
    // Clears the shared name, so a child that ends before its first call does not report the last
    // row's call.
    Current()[0] = 0;
    std::fflush(nullptr);  // nothing buffered is written twice
    const int Exit = memory_watch::ExitOfChild(
        WatchMiB,
        [&Row] {
          // The probe and its states are built inside the child, so each row starts from fresh
          // images.
          TProbe Probe(Row.Name, Row.Refusal);
          Row.Calls(Probe);
          // Flushes the child's failure lines before it exits, so they appear above the parent's
          // result.
          std::fflush(nullptr);
          // The row holds only when no call broke the rule.
          return Probe.Failures() == 0;
        },
        WatchSeconds);
    // Names the row and how its child ended.
    EXPECT_EQ(Exit, 0) << Row.Name << ": " << Outcome(Exit);
  }
}
