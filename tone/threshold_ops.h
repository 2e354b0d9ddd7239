// The global thresholds, applying thresholds, page type and channels operations of TDIB.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "image/dib_group.h"
#include "image/dib_types.h"

// Automatic levels of a 256-bin histogram. A level L splits the histogram into the dark class
// 0..L and the light class L + 1..255. None of them changes the histogram.

// Otsu's maximum between-class variance over the levels Round(255 x Margin)..255 - that;
// 128 for an empty histogram, 127 when no level splits it.
int32_t CalcThresholdOtsu(const THistoValues& Histo, double Margin);
// Lloyd's two-class iteration; 127 for an empty histogram or a final level of 0 or 255.
int32_t CalcThresholdLloyd(const THistoValues& Histo);
// Ridler and Calvard's intermeans iteration; 127 for an empty histogram or a final 0 or 255.
int32_t CalcThresholdRidlerCalvard(const THistoValues& Histo);
// Trunc(mean + X x standard deviation), not limited to 0..255; 127 for an empty histogram.
int32_t CalcThresholdSigma(const THistoValues& Histo, double X);
// Intermeans iteration with rounded class means that stops on a repeated level; LowMean and
// HighMean (either may be null) receive the final class means.
int32_t CalcThresholdFBC(const THistoValues& Histo, uint8_t* LowMean, uint8_t* HighMean);
// Midpoint of the lowest and highest occupied levels, which Min and Max (may be null) receive.
int32_t CalcThresholdMinMax(const THistoValues& Histo, uint8_t* Min, uint8_t* Max);
// Kittler and Illingworth's minimum error; 128 when no level qualifies (also when empty).
int32_t CalcThresholdMinimumError(const THistoValues& Histo);
// The knee of a falling histogram; 0 for an empty histogram.
int32_t FindHistoCorner(const THistoValues& Histo);

// The low eight bits of Level limited to MinT..MaxT, MinT tested first.
uint8_t ClampLevel(int32_t Level, uint8_t MinT, uint8_t MaxT);

class TDIB;

class ThresholdOps : public DibGroup<ThresholdOps> {
public:
  // ---- Global automatic thresholds ---------------------------------------------------------

  // The level of Method on the whole image, limited to MinT..MaxT (MinT tested first). A 1-bit
  // image gives 127; any other format but 8-bit is converted to 8-bit in place first.
  uint8_t CalcAutoThreshold(TThresholdMethod Method, uint8_t MinT, uint8_t MaxT);

  // ---- Neighbour-difference histograms ---------------------------------------------------------

  // Bin d counts the neighbour pairs of inner pixels whose grey levels differ by d; each pair of
  // inner pixels is counted from both sides.
  THistoValues CalcDeltaHisto(TConnectionType ConnectionType);
  // Four neighbours; 8-bit bytes or the weighed grey of 24-bit pixels.
  THistoValues CalcDeltaHistoStrong();
  // Eight neighbours; 8-bit only.
  THistoValues CalcDeltaHistoFull();

  // ---- Applying thresholds -------------------------------------------------------------------

  // Bytes above Value become HiVal, the others LoVal; other formats than 8-bit are brought to
  // 8-bit grey first, 1-bit images are left alone. Convert1Bit ends in 1-bit (128 and up white).
  void Threshold(uint8_t Value, bool Convert1Bit, uint8_t LoVal, uint8_t HiVal);
  // A 24-bit pixel with any channel above Value becomes HiVal, else LoVal; the image ends 8-bit
  // (or 1-bit). Other formats as Threshold.
  void ThresholdRGB(uint8_t Value, bool Convert1Bit, uint8_t LoVal, uint8_t HiVal);
  // Rewrites the palette only, the other way round: an entry whose blue is above Value becomes
  // the grey LoVal, any other the grey HiVal.
  void ThresholdPalette(uint8_t Value, uint8_t LoVal, uint8_t HiVal);
  // Threshold at CalcAutoThreshold's level, which it returns.
  int32_t AutoThreshold(TThresholdMethod Method, uint8_t MinT, uint8_t MaxT, bool Convert1Bit,
                        uint8_t LoVal, uint8_t HiVal);
  // Binarises an image against a level interpolated between the levels of Columns x Rows tiles,
  // each widened by OverlapPercentage of its size.
  void MultiThreshold(TThresholdMethod Method, int32_t Columns, int32_t Rows,
                      double OverlapPercentage, uint8_t MinT, uint8_t MaxT, bool Convert1Bit,
                      uint8_t LoVal, uint8_t HiVal);

  // ---- Page type and colour channels ---------------------------------------------------------

  TPageType GetPageType(double MinColorNotGraySaturation, double MinColorsCoveragePercent);
  // 24-bit only: every channel becomes the largest of the three.
  void Desaturate();
  // 24-bit only: full HSL saturation, keeping hue and luminosity.
  void Saturate();
  // 24-bit only: the saturation of every XStep-th column of every YStep-th row.
  std::unique_ptr<TDIB> GetSaturation(int32_t XStep, int32_t YStep);
  // 24-bit only: every pixel takes the luminosity Luminosity's pixel value / 255 at its place;
  // Luminosity must be at least as large as the image.
  void SetLuminosity(const TDIB& Luminosity);
  // 24-bit only: re-creates the three images as 8-bit hue, saturation and luminosity.
  void GetHSLChannels(TDIB& Hue, TDIB& Saturation, TDIB& Luminosity);
  std::unique_ptr<TDIB> GetLuminosity();
  std::unique_ptr<TDIB> GetHue();
  std::unique_ptr<TDIB> GetHueByte();
  // 24-bit only: writes the channels into three 8-bit images at least as large as this one,
  // keeping their sizes and palettes.
  void GetRGBChannels(TDIB& Red, TDIB& Green, TDIB& Blue);
  std::unique_ptr<TDIB> GetRedChannel();
  std::unique_ptr<TDIB> GetGreenChannel();
  std::unique_ptr<TDIB> GetBlueChannel();

  // ---- Automatic colour equalisation and white balance ----
  // 8- and 24-bit, channel by channel: each channel's occupied range is stretched and centred.
  void AutoWhiteBalance();
  // 8- and 24-bit, channel by channel: each pixel takes the distance-weighted sum of its slope-
  // scaled differences to the other pixels of its neighbourhood (Method 0 all pixels, 1 a square
  // window, any other its row, column and diagonals), scaled to the channel's largest sum.
  void AutoColorEqualization(int32_t Method, double Slope);

  // ---- Form and colour dropout ----
  // Both 1-bit: whitens a square of one millimetre around every black pixel of Master shifted
  // by (DeltaX, DeltaY).
  void RemoveForm(const TDIB& Master, int32_t DeltaX, int32_t DeltaY);
  // Adds C channel-wise, saturating at 255: the pixels of 24-bit images, the palette of 8-bit
  // images; other formats stay.
  void AddColor(const tagRGBQUAD& C);
  // 24-bit: pixels whose hue, saturation and luminosity lie in the closed ranges take the colour
  // (NewHue, NewSat, NewLum); other formats stay.
  void DropColors(double HueStart, double HueEnd, double SatStart, double SatEnd, double LumStart,
                  double LumEnd, double NewHue, double NewSat, double NewLum);
  // 24-bit: pixels in which the selected channels exceed the others by more than 255 - T take
  // the grey of the 9 by 9 local maximum; other formats stay.
  void DropColoredInkChannel(bool r, bool G, bool B, uint8_t T);
  // Greys every colour by its brightest channel (24-bit pixels, 8-bit palettes); returns black.
  tagRGBQUAD DropColoredInk();
  // ---- Adaptive, min-max, stroke, FBC, statistical, tracking and edge-zone thresholds ----
  // All binarise in place on 8-bit grey (other formats are brought to it first): LoVal for
  // pixels judged dark, HiVal for light ones. A negative Brightness asks for Otsu's level.

  // A pixel darker by more than Contrast than the AreaW x AreaH means of all eight neighbours
  // becomes LoVal; then Threshold at Brightness (both Otsu levels when negative).
  void AdaptiveThreshold(int32_t AreaW, int32_t AreaH, int32_t Contrast, int32_t Brightness,
                         bool Convert1Bit, uint8_t LoVal, uint8_t HiVal);
  // The contrast limit per pixel from the local mean, minimum and maximum; where the mean lies
  // midway, the windows grow (up to the image's size). Ends in 1-bit. Threshold is not used.
  void AdaptiveThresholdAuto(int32_t AreaW, int32_t AreaH, uint8_t Threshold, uint8_t LoVal,
                             uint8_t HiVal);
  // Where the local range reaches the contrast limit, the local mid-range decides, elsewhere
  // the global level. "Bad AreaW or AreaH value" unless 1 <= AreaW <= width, 1 <= AreaH <= height.
  void DynamicThresholdMinMax(int32_t AreaW, int32_t AreaH, int32_t Contrast, int32_t Brightness,
                              bool Convert1Bit, uint8_t LoVal, uint8_t HiVal);
  void DynamicThresholdMinMaxNew(int32_t AreaW, int32_t AreaH, int32_t Contrast, int32_t Brightness,
                                 bool Convert1Bit, uint8_t LoVal, uint8_t HiVal);
  // Blanks the image and draws bin i of H as a black bar on row i, the largest bin full width;
  // an all-zero histogram leaves the image blank.
  void DrawHistoNormalized(const THistoValues& H);
  // The two-class level of H refined per pixel inside its window; returns the global level.
  int32_t ThresholdFBC(int32_t AreaW, int32_t AreaH, bool Convert1Bit, uint8_t LoVal, uint8_t HiVal);
  // Compares each pixel with the local means one stroke width away in eight directions; SW 0 or
  // less measures the stroke width from the black runs of an Otsu binarisation.
  void StrokeThreshold(int32_t SW, double Alfa, bool Convert1Bit, uint8_t LoVal, uint8_t HiVal);
  // Pixel against local mean and standard deviation, with a dead zone decided by the global
  // level. "Bad AreaW or AreaH value" for AreaW < 0 or a window of no rows.
  void AdvancedThresholdStdDev(int32_t AreaW, int32_t AreaH, int32_t Contrast, int32_t Brightness,
                               bool Convert1Bit, uint8_t LoVal, uint8_t HiVal);
  void AdvancedThresholdVariance(int32_t AreaW, int32_t AreaH, int32_t Contrast, int32_t Brightness,
                                 bool Convert1Bit, uint8_t LoVal, uint8_t HiVal);
  // The band midpoint blended by Contribute (0..1) with the local mean (or mid-range); a band
  // end of -1 is placed symmetrically round Otsu's level.
  void BackTrackThresholdAverage(int32_t AreaW, int32_t AreaH, int32_t MinThreshold, int32_t MaxThreshold,
                                 double Contribute, bool Convert1Bit, uint8_t LoVal, uint8_t HiVal);
  void BackTrackThresholdMinMax(int32_t AreaW, int32_t AreaH, int32_t MinThreshold, int32_t MaxThreshold,
                                double Contribute, bool Convert1Bit, uint8_t LoVal, uint8_t HiVal);
  // Two-class levels swept down, up, right and left, blended per pixel, offset by 128 - Brightness.
  void BackAndForeTrackThreshold(int32_t AreaW, int32_t AreaH, int32_t Brightness, bool Convert1Bit,
                                 uint8_t LoVal, uint8_t HiVal);
  // Decide locally only where the mean Sobel strength reaches the contrast limit, the rest at
  // the global level, which they return.
  int32_t ATPMinMax(int32_t AreaW, int32_t AreaH, int32_t Contrast, int32_t Brightness, bool Convert1Bit,
                    uint8_t LoVal, uint8_t HiVal);
  int32_t ATPAverage(int32_t AreaW, int32_t AreaH, int32_t Contrast, int32_t Brightness, bool Convert1Bit,
                     uint8_t LoVal, uint8_t HiVal);
  int32_t ATPTracked(int32_t AreaW, int32_t AreaH, int32_t Contrast, int32_t Brightness, bool Convert1Bit,
                     uint8_t LoVal, uint8_t HiVal);
  // ---- Error-spreading thresholds ----
  // Pixels visited from the extreme levels inwards pass their error over a window, weighed by
  // inverse distance, to the pixels not yet done; then a threshold at Value.
  void ThresholdSpreadingError(uint8_t Value, int32_t SpreadWindowSize, bool Convert1Bit, uint8_t LoVal,
                               uint8_t HiVal);
  // The same spreading applied to the grey levels for a later threshold at T; the sum of the
  // corrections.
  int64_t SpreadThresholdError(uint8_t T, int32_t SpreadWindowSizeW, int32_t SpreadWindowSizeH,
                               bool UseMeanValueNotMeanError, bool CorrectMeanWithVariance);

  // ---- Dithering and speck removal ----
  // 8-bit only: the 8 by 8 ordered dither.
  void DitherBayer(bool Convert1Bit, uint8_t LoVal, uint8_t HiVal);
  // Floyd-Steinberg weights towards the lowest and highest levels present.
  void DitherErrorDiffusion(bool Convert1Bit, uint8_t LoVal, uint8_t HiVal);
  // Up to six passes spreading to all eight neighbours while the total error falls.
  void DitherErrorDiffusion2(bool Convert1Bit, uint8_t LoVal, uint8_t HiVal);
  // 1-bit only: inner white pixels enclosed by four black ones turn black, and the reverse.
  void RemoveSalt();
  void RemovePepper();
  // 1-bit only: inner pixels of bit ColorToRemove with fewer than MinStrongConnections direct
  // neighbours alike are inverted; the count of changes.
  int32_t RemoveEdgeDots(int32_t MinStrongConnections, int32_t ColorToRemove);
  // 1-bit only: inner pixels without a direct neighbour alike and at most MinLowConnections
  // diagonal ones are inverted; the count of changes.
  int32_t RemoveSaltAndPepper(int32_t MinLowConnections);

private:
  // The uniform-error level of the complete 2 x 2 blocks of Area in an 8-bit image.
  int32_t CalcThresholdUniformError(const TRect& Area);
  // The level of Method on Area of an 8-bit image; nothing for a method outside the enumeration.
  std::optional<int32_t> LevelOf(TThresholdMethod Method, const TRect& Area);
  // A new 8-bit image of this 24-bit image's size and resolution whose pixels Pick makes.
  template <class F>
  std::unique_ptr<TDIB> MapToGray(F Pick);
};
