// The template recogniser's read: a working copy at most MaxResolution dots per inch, deskewed;
// the code line located; the fourteen glyph templates correlated over its band on the grey
// image and the colour channels; one peak per area of equal best class; characters chosen
// greedily from the strongest peak down; then the ink test, the count or pattern, and the way
// back to the host's image.
#include "engine/template_recognizer.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/HalvenmoricE13B.h"
#include "engine/band_correlation.h"
#include "engine/codeline_geometry.h"
#include "engine/glyph_template_cache.h"
#include "image/blob_list.h"
#include "image/dibunit.h"
#include "image/image_limits.h"
#include "image/point_lists.h"
#include "platform/resources.h"
#include "rtl/rounding.h"

namespace {

constexpr int32_t ClassCount = 14;
constexpr uint8_t NoClass = 255;
constexpr long double kPiL = 3.141592653589793238462643383279502884L;

// The factors of a template at ScaleX by ScaleY percent, kept as doubles.
void TemplateFactors(int32_t ScaleX, int32_t ScaleY, int32_t DpiY, double& FX, double& FY) {
  const double L = double(static_cast<long double>(DpiY) / 307.69L);
  FX = double(static_cast<long double>(ScaleX) / 100 * L);
  FY = double(static_cast<long double>(ScaleY) / 100 * L);
}

}  // namespace

TPoint GlyphTemplateSize(int32_t ScaleX, int32_t ScaleY, int32_t DpiY) {
  double FX, FY;
  TemplateFactors(ScaleX, ScaleY, DpiY, FX, FY);
  return TPoint{int32_t(rtl::Round(36 * static_cast<long double>(FX))),
                int32_t(rtl::Round(44 * static_cast<long double>(FY)))};
}

std::unique_ptr<TDIB> MakeGlyphTemplate(int32_t ClassIndex, int32_t ScaleX, int32_t ScaleY, int32_t DpiY) {
  platform::TResourceStream Stream("e13b_" + std::to_string(ClassIndex), "USERDATA");
  auto T = std::make_unique<TDIB>();
  const TOwnImagesScope Own;
  T->LoadFromStream(Stream, 0, 300, nullptr, true, nullptr, nullptr);
  T->TrueColorToGray256(gcWeighed, true, true, true);
  const TPoint Size = GlyphTemplateSize(ScaleX, ScaleY, DpiY);
  T->Scale(Size.X, Size.Y, true);
  return T;
}

void KeepBestRun(TRecognizerResult& Result, int32_t N) {
  if (N <= 0 || Result.Count() < N) return;
  int64_t Best = 0;
  int32_t BestStart = 0;
  for (int32_t j = 0; j <= Result.Count() - N; ++j) {
    int64_t Sum = 0;
    for (int32_t k = j; k < j + N; ++k) Sum += rtl::Round(static_cast<long double>(Result.GetItem(k).Confidence) * 100);
    if (Sum > Best) {
      Best = Sum;
      BestStart = j;
    }
  }
  for (int32_t k = 0; k < BestStart; ++k) Result.Delete(0);
  while (Result.Count() > N) Result.Delete(Result.Count() - 1);
}

namespace {

using TCompiledPattern = std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)>;

TCompiledPattern CompilePattern(const std::string& Pattern) {
  int ErrorCode = 0;
  PCRE2_SIZE ErrorOffset = 0;
  TCompiledPattern Code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern.data()), Pattern.size(), 0, &ErrorCode, &ErrorOffset, nullptr),
      &pcre2_code_free);
  if (!Code) {
    PCRE2_UCHAR Text[256];
    pcre2_get_error_message(ErrorCode, Text, sizeof Text);
    throw EHalvenmoricException("Invalid code-line pattern at " + std::to_string(ErrorOffset) + ": " +
                                reinterpret_cast<const char*>(Text));
  }
  return Code;
}

}  // namespace

void CheckCodelinePattern(const std::string& Pattern) {
  if (!Pattern.empty()) CompilePattern(Pattern);
}

void KeepPatternMatch(TRecognizerResult& Result, const std::string& Pattern) {
  if (Pattern.empty()) return;
  const TCompiledPattern Code = CompilePattern(Pattern);
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> Match(
      pcre2_match_data_create_from_pattern(Code.get(), nullptr), &pcre2_match_data_free);
  if (!Match) throw rtl::EOutOfMemory();
  const std::string Subject = Result.AsString();
  const int Rc = pcre2_match(Code.get(), reinterpret_cast<PCRE2_SPTR>(Subject.data()), Subject.size(), 0, 0,
                             Match.get(), nullptr);
  // No match, a limit reached or any other failure of the engine keeps the results whole.
  if (Rc < 0) return;
  const PCRE2_SIZE* Ovector = pcre2_get_ovector_pointer(Match.get());
  const size_t Start = Ovector[0], Length = Ovector[1] - Ovector[0];
  if (Length == 0) return;
  for (size_t k = 0; k < Start; ++k) Result.Delete(0);
  while (size_t(Result.Count()) > Length) Result.Delete(Result.Count() - 1);
}

void PointBeforeDeskew(double Angle, int32_t Width, int32_t Height, double& X, double& Y) {
  const long double A = static_cast<long double>(Angle) * kPiL / 180;
  const int64_t DH = rtl::Round(std::cos(A - kPiL / 2) * static_cast<long double>(Height));
  const int64_t DV = rtl::Round(std::sin(A) * static_cast<long double>(Width));
  if ((DH == 0 && DV == 0) || Width <= 0 || Height <= 0) return;
  const double TH = std::fabs(double(DH) / double(Height));
  const double TV = std::fabs(double(DV) / double(Width));
  // A line travels its rate times its index less one pixel, once that product reaches 1.
  auto Travel = [](double T) { return T >= 1 ? T - 1 : 0.0; };
  if (Angle < 0) {  // rows moved right, then columns up
    Y += Travel(X * TV);
    X -= Travel(Y * TH);
  } else {  // rows moved left, then columns down
    Y -= Travel(X * TV);
    X += Travel(Y * TH);
  }
}

// ---- The read ------------------------------------------------------------------------------------

namespace {

// An 8-bit grey image of a palette image: indices mean nothing by themselves, so each pixel
// takes its palette entry's grey.
std::unique_ptr<TDIB> PaletteGreys(const TDIB& D) {
  std::array<uint8_t, 256> Lut{};
  for (int32_t i = 0; i < D.Colors(); ++i) {
    const tagRGBQUAD E = D.GetPaletteEntry(i);
    const bool Plain = E.rgbRed == E.rgbGreen && E.rgbGreen == E.rgbBlue;
    Lut[size_t(i)] = Plain ? E.rgbRed : WeighedGray(E.rgbBlue, E.rgbGreen, E.rgbRed);
  }
  const int32_t W = int32_t(D.Width()), H = int32_t(D.Height());
  auto Grey = std::make_unique<TDIB>();
  Grey->New(W, H, pf8bit, D.XResolution(), D.YResolution());
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* Row = Grey->ScanLine(y);
    for (int32_t x = 0; x < W; ++x) Row[x] = Lut[size_t(D.GetPixelValue(x, y))];
  }
  return Grey;
}

// Skew detection and correction take 1-, 8- and 24-bit images only: a copy of any other format
// in one they take, colour in 24 bits and a 16-entry palette through its greys; none when the
// image's own format will do.
std::unique_ptr<TDIB> StraightenableCopy(const TDIB& D) {
  switch (D.PixelFormat()) {
    case pf4bit:
      return PaletteGreys(D);
    case pf15bit:
    case pf16bit:
    case pf32bit: {
      auto Colour = D.Duplicate();
      Colour->SetPixelFormat(pf24bit);
      return Colour;
    }
    default:
      return nullptr;
  }
}

}  // namespace

void TE13BNewRecognizer::Execute(TDIB& DIB) {
  // 1, 2. A working copy; each axis above the maximum resolution is brought down to it, the
  // copy scaled straight from the host's image, or from its copy in a format that can be
  // straightened.
  DIB.RequireImage();
  const std::unique_ptr<TDIB> Converted = StraightenableCopy(DIB);
  const TDIB& Source = Converted ? *Converted : DIB;
  std::unique_ptr<TDIB> Work;
  const int32_t dpiX0 = DIB.XResolution(), dpiY0 = DIB.YResolution();
  double FX = 1.0, FY = 1.0;
  if (dpiX0 > FMaxResolution || dpiY0 > FMaxResolution) {
    double SX = 1.0, SY = 1.0;
    if (dpiX0 > FMaxResolution) {
      FX = double(dpiX0) / FMaxResolution;
      SX = double(FMaxResolution) / dpiX0;
    }
    if (dpiY0 > FMaxResolution) {
      FY = double(dpiY0) / FMaxResolution;
      SY = double(FMaxResolution) / dpiY0;
    }
    Work = Source.ScaledCopy(int32_t(rtl::Round(static_cast<long double>(Source.Width()) * SX)),
                             int32_t(rtl::Round(static_cast<long double>(Source.Height()) * SY)));
    if (dpiX0 > FMaxResolution) Work->SetXResolution(FMaxResolution);
    if (dpiY0 > FMaxResolution) Work->SetYResolution(FMaxResolution);
  } else {
    Work = Source.Duplicate();
  }

  // 3. Deskew; the angle maps the characters back to the host's image at the end. The skew is
  // measured on a copy whose dark scan border is painted white: the border's edges and the dark
  // corners of a turned page would outweigh the text lines and give no skew at all. It is
  // measured where the line is looked for, the bottom 5/8 inch, with the rise of a line turned
  // by 5 degrees across the width: signatures, printed lines and text above mislead it.
  const double SkewAngle = [&] {
    auto Probe = Work->Duplicate();
    const TPixelFormat Format = Probe->PixelFormat();
    if (HasBorderGreys(Format)) {
      TPointList Seams;
      Probe->PaintEdgeRuns(1.0, -1, Format == pf24bit ? 0xFFFFFF : Probe->GetWhiteValue(), Seams);
    }
    const int64_t PW = Probe->Width(), PH = Probe->Height();
    const int64_t Rows = rtl::RoundRatio(int64_t(Probe->YResolution()) * 5, 8) +
                         rtl::Round(static_cast<long double>(PW) * std::tan(5.0L * kPiL / 180));
    if (Rows > 0 && Rows < PH) Probe->Crop(TRect{0, int32_t(PH - Rows), int32_t(PW - 1), int32_t(PH - 1)});
    return Probe->DetectSkew(5.0, 0.0, 0, 0);
  }();
  Work->CorrectSkew(SkewAngle, SkewAngle, -1, true, false);
  const int32_t W = int32_t(Work->Width()), H = int32_t(Work->Height());

  // 4. The grey image takes each pixel's grey through its palette; 24-bit images add channels.
  std::unique_ptr<TDIB> Grey;
  if (Work->IsPalettized() && !(Work->PixelFormat() == pf8bit && Work->IsPaletteGrayNormalized())) {
    Grey = PaletteGreys(*Work);
  } else {
    Grey = Work->PixelFormat() == pf24bit ? Work->TrueColorToGray256Copy(gcWeighed, true, true, true) : Work->Duplicate();
    Grey->SetPixelFormat(pf8bit);
  }
  std::vector<std::unique_ptr<TDIB>> Channels;
  if (Work->PixelFormat() == pf24bit && FMultiSpectralAnalysis)
    for (TGrayConversionMode Mode : {gcRedComponent, gcGreenComponent, gcBlueComponent}) {
      Channels.push_back(Work->TrueColorToGray256Copy(Mode, true, true, true));
    }

  // 5. The code line.
  TCodelineLocation Location;
  LocateCodeline(*Grey, Location);
  FDIBResolution = Location.Resolution;
  FCodelineRect = Location.CodelineRect;
  FColonnaSpazio = Location.ColonnaSpazio;
  const TRect Band = FCodelineRect;
  const int32_t BW = Band.Right - Band.Left + 1, BH = Band.Bottom - Band.Top + 1;
  FResult->Clear();
  if (BW > 0 && BH > 0) {
    // 6, 7. Score maps over the band: the best of every scale pair and channel, 255 for a
    // perfect match. Pairs whose template repeats a size already tried give the same scores.
    std::vector<uint8_t> Maps(size_t(ClassCount) * size_t(BW) * size_t(BH), 0);
    const int32_t DpiY = Work->YResolution();
    std::vector<std::pair<TPoint, TPoint>> Pairs;  // (scale pair, size) of each distinct size
    for (int32_t sx = FStartScale; sx <= FEndScale; ++sx)
      for (int32_t sy = FStartScale; sy <= FEndScale; ++sy) {
        if (std::abs(sx - sy) > 5) continue;
        const TPoint S = GlyphTemplateSize(sx, sy, DpiY);
        if (std::none_of(Pairs.begin(), Pairs.end(),
                         [&](const auto& P) { return P.second.X == S.X && P.second.Y == S.Y; }))
          Pairs.push_back({TPoint{sx, sy}, S});
      }
    int32_t MaxH = 0;
    for (const auto& P : Pairs) MaxH = std::max(MaxH, P.second.Y);
    const int32_t m = int32_t(rtl::Round(static_cast<long double>(BH) * 0.33L));
    // Windows stay inside the band's columns and within half a template of its middle rows.
    const TRect Reach{Band.Left, std::max(0, Band.Top + m - MaxH / 2), Band.Right,
                      std::min(H - 1, Band.Bottom - m + MaxH / 2)};
    std::vector<const TDIB*> ChannelList{Grey.get()};
    for (const auto& C : Channels) ChannelList.push_back(C.get());
    TBandCorrelator Correlator(ChannelList, Reach);

    // A map keeps the best score in any order, so each size serves all classes at once.
    for (const auto& P : Pairs) {
      std::vector<std::shared_ptr<const TDIB>> Templates;
      std::vector<const TDIB*> ClassTemplates;
      std::vector<uint8_t*> ClassMaps;
      for (int32_t i = 0; i < ClassCount; ++i) {
        Templates.push_back(CachedGlyphTemplate(i, P.first.X, P.first.Y, DpiY));
        ClassTemplates.push_back(Templates.back().get());
        ClassMaps.push_back(Maps.data() + size_t(i) * size_t(BW) * size_t(BH));
      }
      const int32_t hw = int32_t(Templates[0]->Width()) / 2, hh = int32_t(Templates[0]->Height()) / 2;
      // Windows reaching above the first row or below the last are not tried.
      const int32_t Y0 = std::max(Band.Top + m, hh);
      const int32_t Y1 = std::min(Band.Bottom - m, H - 1 - hh);
      const int32_t X1 = std::min(Band.Right - hw, W - 1 - hw);
      Correlator.RaiseScores(ClassTemplates, TRect{Band.Left + hw, Y0, X1, Y1}, FColonnaSpazio, ClassMaps, Band);
    }

    // 8. The best class of every band pixel; the lowest class wins a tie.
    std::vector<uint8_t> S(size_t(BW) * size_t(BH), 0);
    TDIB C;
    C.New(BW, BH, pf8bit, 0, 0);
    BestOfMaps(Maps.data(), ClassCount, BW, BH, NoClass, S.data(), C);

    // 9. One peak per 8-connected area of equal class.
    TBlobList Areas;
    C.SegmentColorBlobs(&Areas, C.ImageRect());
    for (int32_t a = 0; a < Areas.Count(); ++a) {
      const TPointElementsList& Points = Areas.GetItem(a)->Points;
      if (Points.Count() == 0) continue;
      const TPointItem First = Points.GetPoint(0);
      const uint8_t Class = C.ScanLine(First.Y)[First.X];
      TPointItem BestPoint = First;
      uint8_t Best = 0;
      for (int32_t k = 0; k < Points.Count(); ++k) {
        const TPointItem P = Points.GetPoint(k);
        const uint8_t v = S[size_t(P.Y) * size_t(BW) + size_t(P.X)];
        if (v > Best) {
          Best = v;
          BestPoint = P;
        }
      }
      for (int32_t k = 0; k < Points.Count(); ++k) {
        const TPointItem P = Points.GetPoint(k);
        S[size_t(P.Y) * size_t(BW) + size_t(P.X)] = 0;
        C.ScanLine(P.Y)[P.X] = NoClass;
      }
      S[size_t(BestPoint.Y) * size_t(BW) + size_t(BestPoint.X)] = Best;
      C.ScanLine(BestPoint.Y)[BestPoint.X] = Class;
    }

    // 11. Greedy selection from the strongest peak down, columns before rows on equal scores.
    // Scores only fall, so the peaks in that order, skipping those that fell to 0, are the
    // successive maxima.
    struct TPeak {
      uint8_t Score;
      int32_t X, Y;
    };
    std::vector<TPeak> Peaks;
    for (int32_t x = 0; x < BW; ++x)
      for (int32_t y = 0; y < BH; ++y)
        if (const uint8_t v = S[size_t(y) * size_t(BW) + size_t(x)]; v > 0) Peaks.push_back({v, x, y});
    std::stable_sort(Peaks.begin(), Peaks.end(), [](const TPeak& A, const TPeak& B) { return A.Score > B.Score; });
    for (const TPeak& P : Peaks) {
      uint8_t& Score = S[size_t(P.Y) * size_t(BW) + size_t(P.X)];
      if (Score == 0) continue;
      const int32_t bx = P.X + Band.Left, by = P.Y + Band.Top;
      const char Code = E13BClassCodes[C.ScanLine(P.Y)[P.X]];
      const TRect Window = CharWindowAt(FDIBResolution, TPoint{bx, by});
      bool Overlaps = false;
      for (int32_t r = 0; r < FResult->Count() && !Overlaps; ++r)
        Overlaps = RectOverlapPercent(Window, FResult->GetItem(r).Rect) > 10;
      if (Overlaps) {
        Score = 0;
        continue;
      }
      const int32_t n = CharacterColumns(FColonnaSpazio, Window.Left, Window.Right);
      if (n < 0.8L * E13BCharWidth(FDIBResolution, Code)) {
        Score = 0;
        continue;
      }
      FResult->Add(std::string(1, Code), Window, double(static_cast<long double>(Score) / 255 * 100));
      for (int32_t y = std::max(Window.Top, Band.Top); y <= std::min(Window.Bottom, Band.Bottom); ++y)
        for (int32_t x = std::max(Window.Left, Band.Left); x <= std::min(Window.Right, Band.Right); ++x)
          S[size_t(y - Band.Top) * size_t(BW) + size_t(x - Band.Left)] = 0;
    }
  }

  // 12, 13. Left to right; characters with too little ink go.
  FResult->SortByX();
  Grey->DynamicThresholdAverage(5, 5, -1, -1, true, 0, 255, false);
  const TRect Whole = Grey->ImageRect();
  for (int32_t r = FResult->Count() - 1; r >= 0; --r) {
    const TRect& R = FResult->GetItem(r).Rect;
    const TRect Clipped{std::max(R.Left, 0), std::max(R.Top, 0), std::min(R.Right, Whole.Right),
                        std::min(R.Bottom, Whole.Bottom)};
    if (Clipped.Left > Clipped.Right || Clipped.Top > Clipped.Bottom ||
        Grey->CountBlackPixelsPercentage(Clipped) <= 15)
      FResult->Delete(r);
  }

  // 14. The expected count, or the pattern.
  if (FExpectedCharacters > 0)
    KeepBestRun(*FResult, FExpectedCharacters);
  else
    KeepPatternMatch(*FResult, FRegExp);

  // 15. Back to the host's image: each rectangle keeps its size around its centre as it lay
  // before the deskew, then each axis takes its own scale.
  for (int32_t r = 0; r < FResult->Count(); ++r) {
    TRect& R = FResult->GetItem(r).Rect;
    double CX = (R.Left + R.Right) / 2.0, CY = (R.Top + R.Bottom) / 2.0;
    const double OX = CX, OY = CY;
    PointBeforeDeskew(SkewAngle, W, H, CX, CY);
    const int32_t DX = int32_t(rtl::Round(static_cast<long double>(CX - OX)));
    const int32_t DY = int32_t(rtl::Round(static_cast<long double>(CY - OY)));
    R = TRect{R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY};
    if (FX != 1.0 || FY != 1.0) {
      auto Scale = [](int32_t V, double F) { return int32_t(rtl::Round(static_cast<long double>(V) * F)); };
      R = TRect{Scale(R.Left, FX), Scale(R.Top, FY), Scale(R.Right, FX), Scale(R.Bottom, FY)};
    }
  }

  // 16. The session's characters for the four symbols.
  for (int32_t r = 0; r < FResult->Count(); ++r) {
    TResultItem& Item = FResult->GetItem(r);
    Item.Code = OutputCode(Item.Code);
  }
}
